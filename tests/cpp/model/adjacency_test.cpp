/*
 * Checks the neighbour rows that Adjacency makes from a bond list: their layout, the errors for
 * bad bonds, and whether old rows still hold after an edit. The checked build returns either the
 * rows or an AdjacencyError, so tests of good input take the value and tests of bad input compare
 * the error's texts. The build from counted degrees and the check on edited bonds are both judged
 * against a fresh checked build, which makes the hand-written rows in the first tests the base for
 * the later ones.
 */
#include "model/adjacency.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "fixtures.hpp"
#include "model/topology.hpp"

namespace brevantis::model {
namespace {

using testing::bond;
using testing::bonds;

// Copies the span into a vector, because std::span has no equality operator for EXPECT_EQ to use.
std::vector<AdjacencyEntry> row(const Adjacency& adj, size_t atom) {
  auto span = adj.neighbors(atom);
  return {span.begin(), span.end()};
}

// An entry pairs the atom at the far end with the id of the bond that leads to it.
AdjacencyEntry entry(size_t neighbor, size_t bond_id) { return {AtomId(neighbor), BondId(bond_id)}; }

std::vector<AdjacencyOffset> offsets_of(const Adjacency& adj) { return {adj.offsets().begin(), adj.offsets().end()}; }

TEST(Adjacency, RowsFollowBondOrderBeginBeforeEnd) {
  // Bonds (0,1), (2,1), (1,3): row 1 lists them in bond order.
  auto adj = Adjacency::build(4, bonds({{0, 1}, {2, 1}, {1, 3}})).value();
  // The degrees are 1, 3, 1 and 1, and each offset is the sum of the degrees before its row. Row 1
  // therefore covers entries 1 to 3, and the last offset, 6, is twice the number of bonds.
  EXPECT_EQ(offsets_of(adj), (std::vector<AdjacencyOffset>{0, 1, 4, 5, 6}));
  EXPECT_EQ(row(adj, 0), (std::vector{entry(1, 0)}));
  EXPECT_EQ(row(adj, 1), (std::vector{entry(0, 0), entry(2, 1), entry(3, 2)}));
  EXPECT_EQ(row(adj, 2), (std::vector{entry(1, 1)}));
  EXPECT_EQ(row(adj, 3), (std::vector{entry(1, 2)}));
  EXPECT_EQ(adj.degree(AtomId(1)), 3u);
  EXPECT_TRUE(adj.neighbors(4).empty());  // one past the last atom
  EXPECT_TRUE(adj.neighbors(100).empty());
}

TEST(Adjacency, EmptyAndBondlessGraphs) {
  auto none = Adjacency::build(0, {}).value();
  // N atoms give N + 1 offsets, so even a graph without atoms keeps one closing zero.
  EXPECT_EQ(offsets_of(none), std::vector<AdjacencyOffset>{0});
  EXPECT_TRUE(none.entries().empty());
  EXPECT_TRUE(none.neighbors(0).empty());
  // The empty adjacency a block starts with reads and compares as a built one.
  EXPECT_EQ(TopologyBlock::empty().adjacency(), none);
  EXPECT_EQ(offsets_of(TopologyBlock::empty().adjacency()), std::vector<AdjacencyOffset>{0});
  // Neither side has entries, but one atom gives offsets {0, 0} against {0}, so equality also
  // tells graphs apart by atom count.
  EXPECT_NE(TopologyBlock::empty().adjacency(), Adjacency::build(1, {}).value());

  auto lonely = Adjacency::build(3, {}).value();
  EXPECT_EQ(offsets_of(lonely), (std::vector<AdjacencyOffset>{0, 0, 0, 0}));
}

TEST(Adjacency, StoresGivenIdsAndSelfLoops) {
  // The ids run against the positions: the bond at position 0 has id 1. Row 1 must follow the list
  // order yet carry the stored ids, which gives (0, 1) before (2, 0).
  std::vector<Bond> swapped{bond(1, 0, 1), bond(0, 1, 2)};
  auto adj = Adjacency::build(3, swapped).value();
  EXPECT_EQ(row(adj, 1), (std::vector{entry(0, 1), entry(2, 0)}));

  auto loop = Adjacency::build(3, bonds({{2, 2}})).value();
  // A self loop still makes two entries, one for each end, and both land in the same row.
  EXPECT_EQ(row(loop, 2), (std::vector{entry(2, 0), entry(2, 0)}));
}

TEST(Adjacency, Errors) {
  struct Case {
    const char* name;
    size_t atom_count;
    std::vector<Bond> bonds;
    const char* message;
    const char* debug;
  };
  // The cases also fix the order of the checks: bond {5, 9} has both ends out of range for 2
  // atoms, yet the error names the begin atom. An edge repeats whichever way round its ends are
  // given, and the message puts the smaller atom first, so {3, 2} and {2, 3} are reported as 2-3.
  const Case cases[] = {
      {"end out of range", 3, bonds({{0, 7}}), "bond 0 end atom index 7 is out of range for 3 atoms",
       "BondAtomOutOfRange { bond: BondId(0), endpoint: \"end\", atom: AtomId(7), atom_count: 3 }"},
      {"begin checked before end", 2, bonds({{0, 1}, {5, 9}}),
       "bond 1 begin atom index 5 is out of range for 2 atoms",
       "BondAtomOutOfRange { bond: BondId(1), endpoint: \"begin\", atom: AtomId(5), atom_count: 2 }"},
      {"reversed repeat", 2, bonds({{0, 1}, {1, 0}}), "bonds 0 and 1 repeat edge 0-1",
       "DuplicateEdge { first_bond: BondId(0), second_bond: BondId(1), begin: AtomId(0), end: AtomId(1) }"},
      {"repeat ordered small-large", 4, bonds({{0, 1}, {3, 2}, {2, 3}}), "bonds 1 and 2 repeat edge 2-3",
       "DuplicateEdge { first_bond: BondId(1), second_bond: BondId(2), begin: AtomId(2), end: AtomId(3) }"},
      {"repeated id",
       3,
       {bond(5, 0, 1), bond(5, 1, 2)},
       "bond id 5 is repeated at positions 0 and 1",
       "DuplicateBondId { bond: BondId(5), first_position: 0, second_position: 1 }"},
  };
  for (const Case& c : cases) {
    auto result = Adjacency::build(c.atom_count, c.bonds);
    // ASSERT leaves the test on an unexpected success, so error() is not called on a result that
    // holds a value.
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
    EXPECT_EQ(result.error().debug_text(), c.debug) << c.name;
    EXPECT_EQ(result.error().cause(), nullptr) << c.name;
  }
  // The names are looked up by position, so moving this variant in the list breaks the check.
  EXPECT_EQ(AdjacencyError::variant_names[1], "DuplicateBondId");
}

// The build from counted degrees gives exactly the rows of the checked one
// for valid bonds, whatever the order of ends and atoms, and a larger
// molecule before a smaller one leaves nothing behind; the unchecked degree
// reads the same rows as the checked one.
TEST(Adjacency, CountedBuildMatchesCheckedBuild) {
  struct Case {
    const char* name;
    size_t atom_count;
    std::vector<Bond> bonds;
  };
  const Case cases[] = {
      {"ring with tail and a lone atom", 7, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}, {5, 1}})},
      {"no atoms", 0, {}},
      {"atoms without bonds", 3, {}},
      {"chain", 4, bonds({{0, 1}, {1, 2}, {2, 3}})},
      {"ends given high to low", 4, bonds({{3, 2}, {2, 0}, {1, 0}})},
  };
  for (const Case& c : cases) {
    // Counts both ends of every bond, as the counted build expects. The ring case gives 2, 3, 2,
    // 3, 1, 1, 0, which adds up to 12 for its 6 bonds. The indexing is unchecked, so a case may
    // only name atoms below its atom_count.
    std::vector<uint32_t> degrees(c.atom_count, 0);
    for (const Bond& b : c.bonds) {
      ++degrees[b.begin.value];
      ++degrees[b.end.value];
    }
    const Adjacency counted = Adjacency::build_counted(degrees, c.bonds).value();
    EXPECT_EQ(counted, Adjacency::build(c.atom_count, c.bonds).value()) << c.name;
  }
}

// Rows built for valid bonds hold for edited bonds exactly when building
// rows for the edited bonds gives them again (or could not build any).
TEST(Adjacency, RowsHoldForEditedBondsExactlyWhenRebuildingGivesThem) {
  struct Case {
    const char* name;
    size_t atom_count;
    std::vector<Bond> bonds;
  };
  // 0-1-2-3-0 with a tail 3-4, as edited.
  const Case cases[] = {
      {"unchanged", 5, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}})},
      {"a bond's ends swapped", 5, bonds({{0, 1}, {1, 2}, {2, 3}, {0, 3}, {3, 4}})},
      {"every bond's ends swapped", 5, bonds({{1, 0}, {2, 1}, {3, 2}, {0, 3}, {4, 3}})},
      {"a bond's far end moved", 5, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 1}})},
      {"a bond's near end moved", 5, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 4}})},
      {"two bonds trading places", 5, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {3, 0}})},
      {"a bond onto an existing pair", 5, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 1}})},
      {"a self loop", 5, bonds({{0, 1}, {1, 2}, {2, 2}, {3, 0}, {3, 4}})},
      {"an end past the atoms", 5, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 9}})},
      {"a bond removed", 5, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}})},
      {"a bond added", 5, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}, {4, 1}})},
      {"an atom added", 6, bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}})},
      {"ids swapped", 5, {bond(1, 0, 1), bond(0, 1, 2), bond(2, 2, 3), bond(3, 3, 0), bond(4, 3, 4)}},
      {"an id past the bonds",
       5,
       {bond(0, 0, 1), bond(1, 1, 2), bond(2, 2, 3), bond(3, 3, 0), bond(7, 3, 4)}},
  };
  // The rows under test come from the first case, so the unchanged bonds must stay at the head of
  // the table.
  const Adjacency built = Adjacency::build(5, cases[0].bonds).value();
  for (const Case& c : cases) {
    auto rebuilt = Adjacency::build(c.atom_count, c.bonds);
    bool ids_by_position = true;
    // The checked build accepts ids that differ from their positions, but the rows are expected to
    // hold only for bonds numbered by position.
    for (size_t j = 0; j < c.bonds.size(); ++j) ids_by_position &= c.bonds[j].id.value == j;
    // A failed rebuild, as with the end at atom 9 or the repeated pair 1-2, counts as rows that do
    // not hold. Testing has_value() first keeps the dereference away from such a result.
    const bool same = rebuilt.has_value() && ids_by_position && *rebuilt == built;
    EXPECT_EQ(built.rows_hold_for(c.atom_count, c.bonds), same) << c.name;
  }
  // Turning bond 3 from (3, 0) to (0, 3) changes no row, since an entry names just the other atom
  // and the bond. Unlike the loop, this line expects a fixed answer.
  EXPECT_TRUE(built.rows_hold_for(5, cases[1].bonds));
  EXPECT_TRUE(Adjacency::build(0, {}).value().rows_hold_for(0, {}));
  // There are no bonds on either side, but one atom needs a second offset.
  EXPECT_FALSE(Adjacency::build(0, {}).value().rows_hold_for(1, {}));
}

// Two entries per bond, and the offset past the last row must itself fit:
// one bond more than the largest count would wrap that offset to zero.
TEST(Adjacency, EntriesOfEveryBondFitTheirOffsets) {
  // The maximum is odd, so the division rounds down and 2 * largest is the maximum less one. One
  // more bond adds two entries and passes it.
  constexpr size_t largest = std::numeric_limits<AdjacencyOffset>::max() / 2;
  static_assert(2 * largest <= std::numeric_limits<AdjacencyOffset>::max());
  EXPECT_TRUE(Adjacency::holds_entries_of(largest));
  EXPECT_FALSE(Adjacency::holds_entries_of(largest + 1));
}

TEST(AdjacencyDeathTest, BuildValidStopsOnInvalidInput) {
  // The call ends the process instead of returning an error, so gtest runs it in a child process
  // and matches what that prints to stderr. The pattern is a regular expression, hence the escaped
  // braces and parentheses.
  EXPECT_DEATH(
      Adjacency::build_valid(2, bonds({{0, 1}, {1, 0}})),
      "topology must be valid before building adjacency: DuplicateEdge \\{ first_bond: BondId\\(0\\)");
}

}  // namespace
}  // namespace brevantis::model
