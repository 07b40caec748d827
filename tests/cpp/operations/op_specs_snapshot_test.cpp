/*
 * Turns every operation declaration into one line of text and compares it with a recorded table
 * compiled in from an include that supplies a string literal. The table is split into lines, its
 * header is checked first, and then declaration i is matched with recorded line i + 1. Order
 * therefore matters: a declaration inserted in the middle shifts all rows after it. A deliberate
 * change to a declaration needs the same change in the recorded table.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "operations/op_spec.hpp"

namespace brevantis::operations {
namespace {

// The recorded declarations: a header row, then one row per declaration.
constexpr std::string_view kRecorded =
#include "op_specs_snapshot.inc"
    ;

std::string hex(unsigned v) {
  char buf[16];
  // Prints lowercase digits without padding, so 0 gives 0x0 and 252 gives 0xfc; the recorded table
  // must use the same form.
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

std::string status_text(const FunctionStatus& s) {
  std::string out(s.kind());
  // Only the two parity kinds carry text, which is added in parentheses; any other status is just
  // its kind.
  if (const auto* p = std::get_if<FunctionStatus::Parity>(&s.var)) {
    out += "(" + std::string(p->reference) + ")";
  } else if (const auto* d = std::get_if<FunctionStatus::ParityWithDifferences>(&s.var)) {
    out += "(" + std::string(d->reference) + "; " + std::string(d->explanation) + ")";
  }
  return out;
}

// Every field of the declaration, in declared order, written independently of
// how the table spells it.
std::string row(const MoleculeOpSpec& s) {
  // The order here must match the header row checked in the test, since fields are compared by
  // position within the joined line.
  const std::vector<std::string> fields{std::string(s.method),
                                        std::string(s.impl_fn),
                                        std::string(enum_name(s.output)),
                                        std::string(s.result_type),
                                        std::string(enum_name(s.domain)),
                                        std::string(enum_name(s.kind)),
                                        hex(s.access.read.bits),
                                        hex(s.access.write.bits),
                                        hex(s.may_mutate.bits),
                                        hex(s.auto_remap.bits),
                                        hex(s.derived_effects.recompute.bits),
                                        hex(s.derived_effects.preserve.bits),
                                        hex(s.derived_effects.invalidate.bits),
                                        hex(s.derived_effects.operation_defined.bits),
                                        std::string(enum_name(s.cip_state)),
                                        hex(s.semantic_preconditions.bits),
                                        std::string(enum_name(s.requires_mapping)),
                                        status_text(s.status),
                                        std::string(enum_name(s.parity)),
                                        s.io_roundtrip ? "true" : "false"};
  std::string out;
  for (const std::string& f : fields) {
    if (!out.empty()) out += " | ";
    out += f;
  }
  return out;
}

// The views point into the given text, which must outlive them. A final newline adds no empty
// line: "a\nb\n" gives a and b, while an empty line in the middle is kept.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // When no newline is left, end is npos and substr takes the rest of the text.
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

TEST(OperationSpecSnapshot, EveryDeclarationEqualsTheRecordedTable) {
  const std::vector<std::string_view> recorded = lines(kRecorded);
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(
      recorded.front(),
      "method | impl_fn | output | result_type | domain | kind | read | write | may_mutate | auto_remap | "
      "recompute | preserve | invalidate | operation_defined | cip_state | semantic_preconditions | "
      "requires_mapping | status | parity | io_roundtrip");
  const auto specs = operation_specs();
  // The extra one is the header. This has to stop the test on a mismatch, because the loop indexes
  // recorded by the number of declarations.
  ASSERT_EQ(specs.size() + 1, recorded.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    EXPECT_EQ(row(specs[i]), recorded[i + 1]) << "declaration " << i;
  }
}

}  // namespace
}  // namespace brevantis::operations
