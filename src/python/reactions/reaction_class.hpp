#pragma once

// The reaction classes that more than one reaction source names: the
// Reaction class, its coordinate selection and enumerations, and the runs and
// validation added beside its own methods.

#include <cstddef>

#include "operations/reactions/ops_reactions.hpp"
#include "python/binding/binding.hpp"
#include "python/binding/enums.hpp"
#include "reactions/params.hpp"
#include "reactions/reaction.hpp"
#include "reactions/role.hpp"
#include "reactions/run/validation.hpp"
#include "reactions/validation_codes.hpp"

namespace brevantis::py {

template <>
struct EnumInfo<::brevantis::reactions::ReactionRole> {
  static constexpr const char* doc = "Source template role, retaining source vector order.";
  static constexpr EnumMember members[] = {
      {"Reactant", "reactant", 0}, {"Product", "product", 1}, {"Agent", "agent", 2}};
};
template <>
struct EnumInfo<::brevantis::reactions::ReactionValidationSeverity> {
  static constexpr const char* doc = "Severity of a reaction validation issue: warning or error.";
  static constexpr EnumMember members[] = {{"Warning", "warning", 0}, {"Error", "error", 1}};
};
template <>
struct EnumInfo<::brevantis::reactions::ReactionValidationIssueKind> {
  static constexpr const char* doc = "Typed category of reaction template or atom-map validation failure.";
  static constexpr EnumMember members[] = {
      {"MissingReactants", "missing_reactants", 0},
      {"MissingProducts", "missing_products", 1},
      {"DuplicateReactantMap", "duplicate_reactant_map", 2},
      {"UnmappedReactant", "unmapped_reactant", 3},
      {"DuplicateProductMap", "duplicate_product_map", 4},
      {"MissingProductMapReactant", "missing_product_map_reactant", 5},
      {"UnmappedProduct", "unmapped_product", 6},
      {"UnmappedReactantMaps", "unmapped_reactant_maps", 7},
      {"MultipleCharge", "multiple_charge", 8},
      {"MultipleHydrogenCount", "multiple_hydrogen_count", 9},
      {"MultipleMass", "multiple_mass", 10},
      {"MultipleIsotope", "multiple_isotope", 11},
  };
};

BV_PY_CLASS(::brevantis::reactions::ReactionRole, "ReactionRole", Plain);
BV_PY_CLASS(::brevantis::reactions::ReactionValidationSeverity, "ReactionValidationSeverity", Plain);
BV_PY_CLASS(::brevantis::reactions::ReactionValidationIssueKind, "ReactionValidationIssueKind", Plain);
BV_PY_CLASS(::brevantis::reactions::Reaction, "Reaction", Plain);
BV_PY_CLASS(::brevantis::reactions::ReactionCoordinateSelection, "ReactionCoordinateSelection", Plain);
BV_PY_CLASS(::brevantis::reactions::ReactionParseParams, "ReactionParseParams", WithDict);
BV_PY_CLASS(::brevantis::reactions::ReactionWriteParams, "ReactionWriteParams", WithDict);
BV_PY_CLASS(::brevantis::reactions::ReactionTemplateRemovalParams, "ReactionTemplateRemovalParams", WithDict);
BV_PY_CLASS(::brevantis::reactions::ReactionTemplateRemoval, "ReactionTemplateRemoval", Plain);
BV_PY_CLASS(::brevantis::reactions::ReactionRunParams, "ReactionRunParams", WithDict);
BV_PY_CLASS(::brevantis::reactions::ReactionSingleRunParams, "ReactionSingleRunParams", WithDict);
BV_PY_CLASS(::brevantis::reactions::ReactionApplyParams, "ReactionApplyParams", WithDict);
BV_PY_CLASS(::brevantis::reactions::ReactionValidationParams, "ReactionValidationParams", WithDict);
BV_PY_CLASS(operations::ReactionApplyResult, "ReactionApplyResult", Plain);
BV_PY_CLASS(::brevantis::reactions::run::ReactionValidationReport, "ReactionValidationReport", Plain);
BV_PY_CLASS(::brevantis::reactions::run::ReactionValidationIssue, "ReactionValidationIssue", Plain);

namespace reactions {
// Reaction.run, validate and with_initialized with their `_with_params` forms.
extern const MethodEntry kReactionRunMethods[];
extern const size_t kReactionRunMethodCount;
// The run, single-run, apply and validation options, the apply result and
// the validation report and issue classes, and the run error classes.
// What a ReactionCoordinateSelection reads back: its id and its kind.
extern const GetSetEntry kSelectionGetSet[];
extern const size_t kSelectionGetSetCount;
}  // namespace reactions

}  // namespace brevantis::py
