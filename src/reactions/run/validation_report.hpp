#pragma once

// The findings of reaction validation: warnings and errors in the order
// they were found.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reactions/role.hpp"
#include "support/error.hpp"
#include "support/ids.hpp"

namespace brevantis::reactions::run {

enum class ReactionValidationIssueKind : uint8_t {
  MissingReactants = 0,
  MissingProducts,
  DuplicateReactantMap,
  UnmappedReactant,
  DuplicateProductMap,
  MissingProductMapReactant,
  UnmappedProduct,
  UnmappedReactantMaps,
  MultipleCharge,
  MultipleHydrogenCount,
  MultipleMass,
  MultipleIsotope,
};
constexpr std::string_view enum_name(ReactionValidationIssueKind k) {
  constexpr std::array<std::string_view, 12> names{
      "MissingReactants",          "MissingProducts", "DuplicateReactantMap", "UnmappedReactant",
      "DuplicateProductMap",       "MissingProductMapReactant", "UnmappedProduct", "UnmappedReactantMaps",
      "MultipleCharge",            "MultipleHydrogenCount", "MultipleMass", "MultipleIsotope"};
  return names[static_cast<uint8_t>(k)];
}

enum class ReactionValidationSeverity : uint8_t { Warning = 0, Error };
constexpr std::string_view enum_name(ReactionValidationSeverity s) {
  return s == ReactionValidationSeverity::Warning ? "Warning" : "Error";
}

struct ReactionValidationIssue {
  ReactionValidationIssueKind kind = ReactionValidationIssueKind::MissingReactants;
  ReactionValidationSeverity severity = ReactionValidationSeverity::Warning;
  std::optional<ReactionRole> role;
  std::optional<uint64_t> template_index;
  std::optional<AtomId> atom;
  std::optional<int32_t> map;
  std::vector<int32_t> maps;
  std::string detail;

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
