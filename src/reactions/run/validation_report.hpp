/*
 * Stores findings in two lists split by severity, so the order between a warning and an error is
 * not kept. Whether a reaction is valid depends on the error list alone.
 */
#pragma once

// The findings of reaction validation: warnings and errors in the order
// they were found.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/error.hpp"
#include "ids/ids.hpp"
#include "reactions/role.hpp"
#include "reactions/validation_codes.hpp"

namespace brevantis::reactions::run {

using reactions::ReactionValidationIssueKind;
using reactions::ReactionValidationSeverity;

struct ReactionValidationIssue {
  ReactionValidationIssueKind kind = ReactionValidationIssueKind::MissingReactants;
  ReactionValidationSeverity severity = ReactionValidationSeverity::Warning;
  std::optional<ReactionRole> role;
  // Counts from 0 within the list of templates that role names. Stays empty for a finding about
  // the reaction as a whole, such as missing reactants.
  std::optional<uint64_t> template_index;
  std::optional<AtomId> atom;
  std::optional<int32_t> map;
  // Used when one finding covers several map numbers, as with reactant numbers no product claims;
  // map is then empty.
  std::vector<int32_t> maps;
  std::string detail;

  // Compares every member, the detail text included, so a change of wording makes two issues
  // unequal.
  bool operator==(const ReactionValidationIssue&) const = default;
};

struct ReactionValidationReport {
  std::vector<ReactionValidationIssue> warnings;
  std::vector<ReactionValidationIssue> errors;

  bool is_valid() const { return errors.empty(); }
  size_t num_warnings() const { return warnings.size(); }
  size_t num_errors() const { return errors.size(); }
  void clear() {
    warnings.clear();
    errors.clear();
  }
  bool operator==(const ReactionValidationReport&) const = default;
};

void debug_fmt(DebugWriter& w, const ReactionValidationIssue& issue);
void debug_fmt(DebugWriter& w, const ReactionValidationReport& report);
void display(std::string& out, const ReactionValidationReport& report);
// Two lists, warnings then errors, each issue a list of its eight fields.
FieldValue to_field(const ReactionValidationReport& report);

}  // namespace brevantis::reactions::run
