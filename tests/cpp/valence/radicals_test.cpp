/*
 * Tests assign_radicals, which returns one unpaired-electron count per atom or an error for the
 * whole molecule. The first test runs a table of small molecules and compares the count of one
 * chosen atom in each. The second takes errors from real calls and also builds error values
 * directly, to pin their messages, debug text and causes.
 */
#include <gtest/gtest.h>

#include "valence/radicals.hpp"
#include "valence_fixtures.hpp"

namespace brevantis::valence {
namespace {

using model::BondOrder;
using testing::A;
using testing::mol;
using testing::star;

// Stands in the fourth field of a fixture atom, no_implicit, so the hydrogens written are the only
// ones the atom has.
constexpr bool kBracket = true;

TEST(Radicals, UnpairedElectronsOfBracketAtoms) {
  struct Case {
    const char* what;
    model::TopologyBlock topology;
    size_t atom;
    uint8_t radicals;
  };
  // For carbon the count is what is left of four: the methylene case has two hydrogens and one
  // bond, so 4 - 3 = 1. Aromatic bonds add 1.5 each: three give 4.5, cut to 4, which leaves 0,
  // while two give 3 and leave 1. The last two rows start with a nonzero count, which must come
  // back unchanged.
  const Case cases[] = {
      {"methyl group on a carbon", mol({{6, 0, 3, kBracket}, {6}}, {{0, 1}}), 0, 0},
      {"methylene radical on a carbon", mol({{6, 0, 2, kBracket}, {6}}, {{0, 1}}), 0, 1},
      {"free methyl radical", mol({{6, 0, 3, kBracket}}), 0, 1},
      {"triplet oxygen atom", mol({{8, 0, 0, kBracket}}), 0, 2},
      {"sodium atom", mol({{11, 0, 0, kBracket}}), 0, 1},
      {"sodium cation", mol({{11, 1, 0, kBracket}}), 0, 0},
      {"iron atom", mol({{26, 0, 0, kBracket}}), 0, 0},
      {"copper atom", mol({{29, 0, 0, kBracket}}), 0, 1},
      {"bonded iron", mol({{26, 0, 0, kBracket}, {6}}, {{0, 1}}), 0, 0},
      {"quaternary ammonium", star({7, 1, 0, kBracket}, 4), 0, 0},
      {"hydrogen atom", mol({{1, 0, 0, kBracket}}), 0, 1},
      {"aromatic carbon with three aromatic bonds truncates to 4",
       star({6, 0, 0, kBracket, true}, 3, 6, BondOrder::Aromatic), 0, 0},
      {"aromatic carbon with two aromatic bonds", star({6, 0, 0, kBracket, true}, 2, 6, BondOrder::Aromatic),
       0, 1},
      {"nitroxide oxygen", mol({{8, 0, 0, kBracket}, {7}}, {{0, 1}}), 0, 1},
      {"atoms that take implicit hydrogens keep their count", mol({{6, 0, 0, false, false, 2}}), 0, 2},
      {"dummy atoms keep their count", mol({{0, 0, 0, kBracket, false, 1}}), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto radicals = assign_radicals(c.topology);
    ASSERT_TRUE(radicals.has_value()) << radicals.error().message();
    // Fatal on a mismatch, because the next line indexes the result by atom.
    ASSERT_EQ(radicals->size(), c.topology.atom_count());
    EXPECT_EQ((*radicals)[c.atom], c.radicals);
  }
  EXPECT_EQ(assign_radicals(model::TopologyBlock::empty()), std::vector<uint8_t>{});
}

TEST(Radicals, ErrorsEndTheAssignment) {
  // The second atom is an ordinary carbon, so the bond order alone causes the failure.
  auto bad_bond = assign_radicals(mol({{6, 0, 0, kBracket}, {6}}, {{0, 1, BondOrder::ThreeCenter}}));
  ASSERT_FALSE(bad_bond.has_value());
  EXPECT_EQ(bad_bond.error().kind(), "Valence");
  EXPECT_EQ(bad_bond.error().message(), "Bad bond type");
  EXPECT_EQ(bad_bond.error().cause(), nullptr);

  // There are no bonds here, so this error comes from the element lookup and not from summing bond
  // orders.
  auto beyond = assign_radicals(mol({{200, 0, 0, kBracket}}));
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().debug_text(), "PeriodicTableLookup { atomic_number: 200, field: \"valences\" }");
  EXPECT_EQ(beyond.error().message(), "periodic-table field valences is unavailable for atomic number 200");

  // These two errors are built by hand, so only their text and cause are tested, not how
  // assign_radicals would reach them.
  RadicalError range = RadicalError::RadicalCountOutOfRange{AtomId(1), -3};
  EXPECT_EQ(range.message(), "radical electron count out of range at atom 1: -3");
  RadicalError topology = RadicalError::InvalidTopology{model::TopologyError::AdjacencyMismatch{}};
  EXPECT_EQ(topology.message(), "invalid topology: adjacency does not match topology");
  EXPECT_EQ(topology.debug_text(), "InvalidTopology { source: AdjacencyMismatch }");
  // The wrapped topology error is exposed as the cause, unlike the bad bond above, which has none.
  ASSERT_NE(topology.cause(), nullptr);
}

}  // namespace
}  // namespace brevantis::valence
