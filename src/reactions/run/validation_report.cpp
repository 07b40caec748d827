/*
 * Turns validation findings into debug records, a short count line and nested field lists. The
 * field lists carry no names, so a reader can tell the values apart only by position, and the
 * order used here is part of the format. The text functions append to the caller's string and
 * leave what it already holds.
 */
#include "reactions/run/validation_report.hpp"

#include "reactions/run/run_errors.hpp"

namespace brevantis::reactions::run {

void debug_fmt(DebugWriter& w, const ReactionValidationIssue& issue) {
  debug_record(w, "ReactionValidationIssue", "kind", issue.kind, "severity", issue.severity, "role", issue.role,
               "template", issue.template_index, "atom", issue.atom, "map", issue.map, "maps", issue.maps,
               "detail", issue.detail);
}

void debug_fmt(DebugWriter& w, const ReactionValidationReport& report) {
  debug_record(w, "ReactionValidationReport", "warnings", report.warnings, "errors", report.errors);
}

// The wording does not change with the count: one warning and no errors reads "1 warnings, 0
// errors".
void display(std::string& out, const ReactionValidationReport& report) {
  out += std::to_string(report.warnings.size());
  out += " warnings, ";
  out += std::to_string(report.errors.size());
  out += " errors";
}

namespace {
// Follows the order in which the struct declares its members, the same as the debug record above.
// Inserting a value in the middle would shift the meaning of those after it.
FieldValue issue_field(const ReactionValidationIssue& i) {
  using brevantis::to_field;
  std::vector<FieldValue> items;
  items.push_back(to_field(i.kind));
  items.push_back(to_field(i.severity));
  items.push_back(to_field(i.role));
  items.push_back(to_field(i.template_index));
  items.push_back(to_field(i.atom));
  items.push_back(to_field(i.map));
  items.push_back(to_field(i.maps));
  items.push_back(to_field(i.detail));
  return {std::move(items)};
}
FieldValue issues_field(const std::vector<ReactionValidationIssue>& issues) {
  std::vector<FieldValue> items;
  for (const auto& i : issues) items.push_back(issue_field(i));
  return {std::move(items)};
}
}  // namespace

FieldValue to_field(const ReactionValidationReport& report) {
  std::vector<FieldValue> items;
  items.push_back(issues_field(report.warnings));
  items.push_back(issues_field(report.errors));
  return {std::move(items)};
}

// Counts errors only; warnings in the same report are not mentioned, as they do not make a
// reaction invalid.
void invalid_initialization_message(std::string& out, const ReactionInitializationError::Invalid& v) {
  out += "initialization failed with ";
  out += std::to_string(v.report.errors.size());
  out += " validation errors";
}

}  // namespace brevantis::reactions::run
