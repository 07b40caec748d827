#pragma once

// Reactions run from molecules: a one-reactant, one-product reaction edits a
// molecule along its first match (copy and in-place forms), and a reaction
// run on one molecule or on an explicit reactant list gives product sets of
// new molecules.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "operations/context.hpp"
#include "reactions/reaction.hpp"
#include "reactions/run/apply.hpp"
#include "reactions/run/product_build.hpp"
#include "reactions/run/run_errors.hpp"
#include "reactions/run/run_params.hpp"

namespace brevantis::operations {

struct ReactionApplyResult {
  Molecule molecule;
  // Whether the edit changed any atom or bond or removed any atom.
  bool changed = false;
};

// One list per product set, each in product-template order.
using ReactionProductSets = std::vector<std::vector<Molecule>>;

namespace ops::reaction {
// Initializes the reaction when it needs it, so it is taken to be changed;
// an initialization stays even when a later step fails.
std::expected<bool, OperationError> apply_reaction_impl(OperationContext& context, reactions::Reaction& reaction,
                                                        bool remove_unmatched_atoms);
std::expected<ReactionProductSets, OperationError> reaction_products_impl(
    const Molecule& source, reactions::Reaction& reaction, size_t reactant_template,
    const reactions::run::ReactionCoordinateSelection& selection);
// `source` need not be among `reactants`; products are made as its outputs.
std::expected<ReactionProductSets, OperationError> reaction_products_from_inputs_impl(
    const Molecule& source, reactions::Reaction& reaction, std::span<const Molecule* const> reactants,
    const reactions::run::ReactionRunParams& params);
// Products take the blocks and perceived state the run built, unchecked.
std::expected<ReactionProductSets, OperationError> run_impl(reactions::Reaction& reaction,
                                                            std::span<const Molecule* const> reactants,
                                                            const reactions::run::ReactionRunParams& params);
}  // namespace ops::reaction

std::expected<ReactionApplyResult, OperationError> apply_reaction_with_params(
    const Molecule& source, reactions::Reaction& reaction, const reactions::run::ReactionApplyParams& params);
// The receiver takes the result only on success; returns the changed flag.
std::expected<bool, OperationError> apply_reaction_with_params_(Molecule& receiver, reactions::Reaction& reaction,
                                                                const reactions::run::ReactionApplyParams& params);
std::expected<ReactionProductSets, OperationError> reaction_products_with_params(
    const Molecule& source, reactions::Reaction& reaction, size_t reactant_template,
    const reactions::run::ReactionCoordinateSelection& selection);
std::expected<ReactionProductSets, OperationError> reaction_products_from_inputs(
    const Molecule& source, reactions::Reaction& reaction, std::span<const Molecule* const> reactants,
    const reactions::run::ReactionRunParams& params);
std::expected<ReactionProductSets, OperationError> run_reaction(reactions::Reaction& reaction,
                                                                std::span<const Molecule* const> reactants,
                                                                const reactions::run::ReactionRunParams& params);

// Fails on the first product atom, then bond, of the sets whose origin is
// a reactant other than `selected`.
std::expected<void, reactions::run::ReactionRunError> check_single_reactant_origins(
    const std::vector<reactions::run::ProductSet>& sets, size_t selected);

// Cuts the flat product list back into sets of the given lengths; the list
// must be consumed exactly.
std::expected<ReactionProductSets, OperationError> group_reaction_product_sets(std::vector<Molecule> products,
                                                                               std::span<const size_t> lengths);

}  // namespace brevantis::operations
