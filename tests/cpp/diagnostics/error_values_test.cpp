/*
 * Tests the common behaviour of error values, using the topology errors as samples. An error holds
 * one variant and derives its message, debug text, kind, fields and cause from it; a variant that
 * wraps another error exposes it through cause(). Copies own their nested error. The small
 * functions near the end return such errors through BV_TRY and BV_TRY_MAP to show how failures
 * travel up and change type on the way.
 */
#include <gtest/gtest.h>

#include "diagnostics/box.hpp"
#include "diagnostics/try.hpp"
#include "model/errors.hpp"

namespace brevantis::model {
namespace {

TEST(ErrorValues, TopologyMessagesAndDebugTexts) {
  struct Case {
    TopologyError error;
    const char* message;
    const char* debug;
  };
  // Messages print atom and bond ids as bare numbers, but substance group ids in debug form, as
  // SubstanceGroupId(1). A StereoGroup error passes on the message of the error it wraps and shows
  // it in parentheses in debug text, while TemplateAttachmentOrder puts its own prefix before the
  // inner message and names its fields.
  const Case cases[] = {
      {TopologyError::AtomIdMismatch{1, AtomId(2)}, "atom at position 1 has id 2, expected 1",
       "AtomIdMismatch { position: 1, id: AtomId(2) }"},
      {TopologyError::BondEndpointOutOfRange{BondId(0), "end", AtomId(5), 2},
       "invalid bond endpoint in bond 0: end atom 5 is out of range for 2 atoms",
       "BondEndpointOutOfRange { bond: BondId(0), endpoint: \"end\", atom: AtomId(5), atom_count: 2 }"},
      {TopologyError::StereoAtomsRequired{BondId(3), BondStereo::Cis},
       "bond 3 stereo Cis requires stereo atom references", "StereoAtomsRequired { bond: BondId(3), stereo: Cis }"},
      {TopologyError::SubstanceGroupIdMismatch{0, SubstanceGroupId(1)},
       "substance group at position 0 has id SubstanceGroupId(1), expected 0",
       "SubstanceGroupIdMismatch { position: 0, id: SubstanceGroupId(1) }"},
      {TopologyError::SubstanceGroupParentOutOfRange{SubstanceGroupId(1), SubstanceGroupId(9)},
       "substance group SubstanceGroupId(1) has parent SubstanceGroupId(9) out of range",
       "SubstanceGroupParentOutOfRange { sgroup: SubstanceGroupId(1), parent: SubstanceGroupId(9) }"},
      {TopologyError::StereoGroup{StereoGroupError::DuplicateAtom{}}, "Duplicate atom in StereoGroup",
       "StereoGroup(DuplicateAtom)"},
      {TopologyError::AdjacencyMismatch{}, "adjacency does not match topology", "AdjacencyMismatch"},
      {TopologyError::TemplateAttachmentOrder{AtomId(1),
                                              TemplateAttachmentOrderError::TargetOutOfRange{0, AtomId(7), 3}},
       "atom 1 has invalid template attachment order: template attachment entry 0 references atom 7, out of "
       "range for 3 atoms",
       "TemplateAttachmentOrder { atom: AtomId(1), source: TargetOutOfRange { position: 0, target: AtomId(7), "
       "atom_count: 3 } }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
  }
}

TEST(ErrorValues, QuotedLabelInMessageAndDebug) {
  TemplateAttachmentOrderError e = TemplateAttachmentOrderError::DuplicateLabel{0, 2, "x\"y"};
  // The label is escaped in the message as well as in the debug text, so a quote inside it cannot
  // be taken for its end.
  EXPECT_EQ(e.message(), "template attachment entry 2 repeats label \"x\\\"y\" from entry 0");
  EXPECT_EQ(e.debug_text(), "DuplicateLabel { first_position: 0, duplicate_position: 2, label: \"x\\\"y\" }");
}

TEST(ErrorValues, CausesKindsAndFields) {
  TopologyError group = TopologyError::StereoGroup{StereoGroupError::DuplicateBond{}};
  ASSERT_NE(group.cause(), nullptr);
  EXPECT_EQ(group.cause()->kind(), "DuplicateBond");
  EXPECT_EQ(group.cause()->type_name(), "StereoGroupError");
  // The chain ends here: the inner error wraps nothing.
  EXPECT_EQ(group.cause()->cause(), nullptr);

  TopologyError loop = TopologyError::SelfLoopBond{BondId(0), AtomId(3)};
  EXPECT_EQ(loop.cause(), nullptr);
  EXPECT_EQ(loop.kind(), "SelfLoopBond");
  // The index is the variant's position in variant_names and also selects its entry in
  // field_names, so inserting or reordering variants shifts the 5 and 15 used here.
  EXPECT_EQ(loop.variant_index(), 5u);
  EXPECT_EQ(TopologyError::variant_names[15], "AdjacencyMismatch");
  ASSERT_EQ(TopologyError::field_names(5).size(), 2u);
  EXPECT_EQ(TopologyError::field_names(5)[1], "atom");

  FieldList fields;
  loop.fields(fields);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].first, "bond");
  // An id arrives in the field list as a plain unsigned number, without its AtomId type.
  EXPECT_EQ(std::get<uint64_t>(fields[1].second.value), 3u);

  TopologyError attach =
      TopologyError::TemplateAttachmentOrder{AtomId(4), TemplateAttachmentOrderError::Empty{}};
  // The nested error is reachable as the cause even though the variant also carries an atom id
  // beside it.
  ASSERT_NE(attach.cause(), nullptr);
  EXPECT_EQ(attach.cause()->kind(), "Empty");
  EXPECT_EQ(attach.debug_text(), "TemplateAttachmentOrder { atom: AtomId(4), source: Empty }");
}

TEST(ErrorValues, PrettyDebugIndentsNestedRecords) {
  TopologyError e = TopologyError::TemplateAttachmentOrder{
      AtomId(1), TemplateAttachmentOrderError::TargetRemoved{0, AtomId(2)}};
  EXPECT_EQ(e.debug_text(true),
            "TemplateAttachmentOrder {\n"
            "    atom: AtomId(\n"
            "        1,\n"
            "    ),\n"
            "    source: TargetRemoved {\n"
            "        position: 0,\n"
            "        target: AtomId(\n"
            "            2,\n"
            "        ),\n"
            "    },\n"
            "}");
  // A variant without fields prints just its name, with no braces, in pretty mode too.
  TopologyError unit = TopologyError::AdjacencyMismatch{};
  EXPECT_EQ(unit.debug_text(true), "AdjacencyMismatch");
}

TEST(ErrorValues, CopiesAreDeepAndCompareByValue) {
  TopologyError a = TopologyError::StereoGroup{StereoGroupError::DuplicateAtom{}};
  TopologyError b = a;
  EXPECT_EQ(a, b);
  EXPECT_NE(a.cause(), b.cause());  // the boxed inner value is not shared
  // Assigning over b must leave a untouched, so the two now differ in their inner error alone.
  b = TopologyError::StereoGroup{StereoGroupError::DuplicateBond{}};
  EXPECT_FALSE(a == b);
}

std::expected<int, StereoGroupError> half(int v) {
  // Comparing with 0 instead of 1 also catches negative odd numbers, whose remainder is -1.
  if (v % 2 != 0) return std::unexpected(StereoGroupError::DuplicateAtom{});
  return v / 2;
}

// Halves twice. The two functions have different error types, so BV_TRY_MAP wraps a failure in a
// TopologyError before returning it early.
std::expected<int, TopologyError> quarter(int v) {
  int h = BV_TRY_MAP(half(v), [](StereoGroupError e) { return TopologyError::StereoGroup{std::move(e)}; });
  int q = BV_TRY_MAP(half(h), [](StereoGroupError e) { return TopologyError::StereoGroup{std::move(e)}; });
  return q;
}

// The error type matches that of half, so BV_TRY returns it unconverted. The macro yields a value
// and can stand inside a larger expression, as in the last line.
std::expected<int, StereoGroupError> eighth(int v) {
  int h = BV_TRY(half(v));
  return BV_TRY(half(h)) / 2;
}

TEST(ErrorValues, PropagationHelpers) {
  // 8 becomes 4 and then 2. With 6 the first step gives 3 and the second one fails, so the later
  // of the two propagation points is covered.
  EXPECT_EQ(quarter(8).value(), 2);
  ASSERT_FALSE(quarter(6).has_value());
  EXPECT_EQ(quarter(6).error().message(), "Duplicate atom in StereoGroup");
  // 16 becomes 8, then 4, and the plain division gives 2.
  EXPECT_EQ(eighth(16).value(), 2);
  EXPECT_FALSE(eighth(6).has_value());
}

}  // namespace
}  // namespace brevantis::model
