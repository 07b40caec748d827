/*
 * Checks how the list of endpoint atoms, stored as text in a bond property, follows the removal of
 * atoms. The text is a bracketed count followed by atom numbers that start at 1, whereas the
 * removed atom is passed as an index from 0. The first two tests call remap_molfile_endpoint_props
 * directly on one bond; the last goes through TopologyEditor and apply_edit, where several
 * removals act together.
 */
#include "model/properties/property_errors.hpp"
#include "model/topology/endpoint_lists.hpp"

#include <gtest/gtest.h>

#include "../fixtures.hpp"
#include "model/topology/editor.hpp"

namespace brevantis::model::topology {
namespace {

using topology::kBondAttachKey;
using topology::kBondEndPointsKey;
using topology::remap_molfile_endpoint_props;

// Adds the attach property next to the list, so a test can see whether the two disappear together.
Bond list_bond(size_t id, std::string_view text) {
  Bond b = testing::bond(id, 0, 1);
  EXPECT_TRUE(b.properties.insert(kBondEndPointsKey, properties::PropertyValue::from_str(text)).has_value());
  EXPECT_TRUE(b.properties.insert(kBondAttachKey, properties::PropertyValue::from_str("ALL")).has_value());
  return b;
}

// A missing property gives nullopt, which keeps it distinct from a list that is present but empty.
std::optional<std::string> list_text(const Bond& b) {
  const properties::PropertyValue* v = b.properties.get(kBondEndPointsKey);
  if (v == nullptr) return std::nullopt;
  return std::get<properties::PropertyText>(v->payload()).bytes;
}

TEST(EndpointLists, RemovingOneAtom) {
  struct Case {
    std::string_view text;
    size_t removed;
    std::optional<std::string> after;  // nullopt: both properties gone
  };
  // Removing index 4 takes out number 5, so (3 2 5 7) becomes (2 2 6): 2 stays, 7 drops by one and
  // the count is rewritten. Numbers are read by their leading part and cut to whole values, so
  // 3abc gives 3 and 2.9 gives 2. Text without both brackets is left alone.
  const Case cases[] = {
      {"(3 2 5 7)", 4, "(2 2 6)"},    {"(3 2 5 7)", 0, "(3 1 4 6)"},
      {"(1 3)", 2, std::nullopt},     {"(0)", 5, std::nullopt},
      {"(0 4)", 0, std::nullopt},     {"(2  3   4)", 9, "(2 3 4)"},
      {"(2 3abc 2.9)", 9, "(2 3 2)"}, {"(2 -0.5 4)", 9, "(2 0 4)"},
      {"2 3 4", 0, "2 3 4"},          {"(", 0, "("},
  };
  for (const Case& c : cases) {
    Bond b = list_bond(0, c.text);
    ASSERT_TRUE(remap_molfile_endpoint_props(b, c.removed, c.text).has_value()) << c.text;
    EXPECT_EQ(list_text(b), c.after) << c.text;
    EXPECT_EQ(b.properties.contains(kBondAttachKey), c.after.has_value()) << c.text;
  }
}

TEST(EndpointLists, UnreadableTokens) {
  struct Case {
    std::string_view text;
    size_t token_index;
    EndpointTokenErrorKind kind;
  };
  // Token 0 is the count, so the first atom number has index 1. Numbers that parse can still be
  // refused: -3 is negative, and 4294967296 is one more than 32 bits can hold.
  const Case cases[] = {
      {"()", 0, EndpointTokenErrorKind::InvalidArgument},
      {"(   )", 0, EndpointTokenErrorKind::InvalidArgument},
      {"(2 x 4)", 1, EndpointTokenErrorKind::InvalidArgument},
      {"(2 4 .)", 2, EndpointTokenErrorKind::InvalidArgument},
      {"(2 1e999 4)", 1, EndpointTokenErrorKind::OutOfRange},
      {"(2 -3 4)", 1, EndpointTokenErrorKind::UnrepresentableEndpoint},
      {"(2 4294967296 4)", 1, EndpointTokenErrorKind::UnrepresentableEndpoint},
  };
  for (const Case& c : cases) {
    Bond b = list_bond(7, c.text);
    // The copy shows that a failure leaves the bond untouched, even when earlier tokens were
    // readable, as in (2 4 .).
    const Bond before = b;
    auto r = remap_molfile_endpoint_props(b, 0, c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    const auto* parse = r.error().get<TopologyEditError::BondEndPointsParse>();
    ASSERT_NE(parse, nullptr) << c.text;
    EXPECT_EQ(parse->token_index, c.token_index) << c.text;
    EXPECT_EQ(parse->kind, c.kind) << c.text;
    EXPECT_EQ(b, before) << c.text;
  }
  Bond b = list_bond(7, "()");
  EXPECT_EQ(remap_molfile_endpoint_props(b, 0, "()").error().message(),
            "ENDPTS token 0 PropertyText([]) on bond 7 failed: no decimal prefix was found");
  // The token is printed as byte values; 120 is the letter x.
  EXPECT_EQ(remap_molfile_endpoint_props(b, 0, "(2 x)").error().debug_text(),
            "BondEndPointsParse { bond: BondId(7), token_index: 1, token: PropertyText([120]), kind: "
            "InvalidArgument }");
}

TEST(EndpointLists, FollowTheBatchRenumbering) {
  // Atoms 0..5; bond 0 (0-1) carries the list of atoms 3, 5 and 6 (1-based).
  auto t = TopologyBlock::from_parts(testing::atoms(6), testing::bonds({{0, 1}, {2, 3}}), {}, {}).value();
  std::vector<Bond> rows = t.bonds();
  ASSERT_TRUE(rows[0].properties.insert(kBondEndPointsKey, properties::PropertyValue::from_str("(3 3 5 6)")).has_value());
  TopologyEditor e =
      TopologyEditor::from_topology(TopologyBlock::from_parts(t.atoms(), rows, {}, {}).value());
  // The list names indices 2, 4 and 5. Index 4 is removed, 2 stays and 5 moves down by two to 3,
  // which written from 1 gives (2 3 4). Ids do not shift between the two calls.
  ASSERT_TRUE(e.remove_atom(AtomId(4)).has_value());
  ASSERT_TRUE(e.remove_atom(AtomId(3)).has_value());
  auto out = apply_edit(std::move(e)).value();
  EXPECT_EQ(list_text(out.first.bond(BondId(0))), "(2 3 4)");

  rows[0].properties = {};
  ASSERT_TRUE(rows[0].properties.insert(kBondEndPointsKey, properties::PropertyValue::from_str("(2 x 4)")).has_value());
  TopologyEditor bad =
      TopologyEditor::from_topology(TopologyBlock::from_parts(t.atoms(), rows, {}, {}).value());
  // The unreadable text does not stop the removal from being recorded; the error comes out of
  // apply_edit.
  ASSERT_TRUE(bad.remove_atom(AtomId(5)).has_value());
  EXPECT_EQ(apply_edit(std::move(bad)).error().kind(), "BondEndPointsParse");
}

}  // namespace
}  // namespace brevantis::model::topology
