/*
 * Runs the fast ring search on small fixed molecules and compares atom rows and bond rows exactly,
 * so ring order, starting atom and direction are all pinned. Most tests go through one helper that
 * wraps a topology in a graph view; one builds the same view from loose bonds and adjacency rows
 * and expects the same rings. The last two tests skip the search and hand atom rings to the
 * storing functions, which look up the bond between neighbouring atoms and stop at the first pair
 * without one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rings/rings_fast.hpp"
#include "ring_test_molecules.hpp"

namespace brevantis::rings {
namespace {

using testing::Edge;
using testing::molecule;

RingInfo fast(const model::TopologyBlock& m) {
  auto info = rings::find_rings_fast(RingGraphView::of_topology(m));
  EXPECT_TRUE(info.has_value()) << info.error().message();
  return *info;
}

// A ring starts at its last-reached atom and walks back to the one where it closes. In benzene
// that is 5, 4, 3, 2, 1, 0, and bond k joins atoms k and k+1 of the row: 5-4 is bond 4, and the
// closing 0-5 is bond 5, hence {4, 3, 2, 1, 0, 5}.
TEST(FastRings, RingsComeFromTheDeeperEndOfEachClosingBond) {
  struct Case {
    const char* name;
    model::TopologyBlock molecule;
    IndexTable atom_rings;
    IndexTable bond_rings;
  };
  // The perimeter row of naphthalene lacks bond 8, the fusion bond 3-8. In the case of two
  // separate rings the bonds of atoms 4 to 6 are entered first, yet the ring of atoms 0 to 3
  // leads, so the order follows atoms and not bonds.
  const Case cases[] = {
      {"benzene", testing::cycle(6), {{5, 4, 3, 2, 1, 0}}, {{4, 3, 2, 1, 0, 5}}},
      // The second ring found is the ten-membered perimeter, not a six-ring.
      {"naphthalene",
       testing::naphthalene(),
       {{8, 7, 6, 5, 4, 3}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
       {{7, 6, 5, 4, 3, 8}, {9, 7, 6, 5, 4, 3, 2, 1, 0, 10}}},
      {"two separate rings, lower atoms first",
       molecule(7, {{4, 5}, {5, 6}, {6, 4}, {0, 1}, {1, 2}, {2, 3}, {3, 0}}),
       {{3, 2, 1, 0}, {6, 5, 4}},
       {{5, 4, 3, 6}, {1, 0, 2}}},
      {"spiro atom in both rings",
       testing::spirononane(),
       {{4, 3, 2, 1, 0}, {8, 7, 6, 5, 0}},
       {{3, 2, 1, 0, 4}, {8, 7, 6, 5, 9}}},
      {"side chains stay out",
       molecule(6, {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {3, 4}, {4, 5}}),
       {{3, 2, 1}},
       {{2, 1, 3}}},
  };
  for (const Case& c : cases) {
    const RingInfo info = fast(c.molecule);
    EXPECT_EQ(info.find_type, RingFindType::Fast) << c.name;
    EXPECT_EQ(info.atom_rings, c.atom_rings) << c.name;
    EXPECT_EQ(info.bond_rings, c.bond_rings) << c.name;
  }
}

TEST(FastRings, RingCountIsTheCyclomaticNumber) {
  // Each of these is one component, so the count is bonds - atoms + 1: 12 - 8 + 1 = 5, 8 - 7 + 1 =
  // 2 and 9 - 8 + 1 = 2.
  const struct {
    const char* name;
    model::TopologyBlock molecule;
    size_t rings;
  } cases[] = {
      {"cubane", testing::cubane(), 5},
      {"norbornane", testing::norbornane(), 2},
      {"bicyclo[2.2.2]octane", testing::bicyclooctane(), 2},
  };
  for (const auto& c : cases) {
    const RingInfo info = fast(c.molecule);
    EXPECT_EQ(info.num_rings(), c.rings) << c.name;
    // Every ring atom of these cages is in some ring.
    for (size_t a = 0; a < c.molecule.atom_count(); ++a) EXPECT_GT(info.num_atom_rings(a), 0u) << c.name;
  }
  // The two rings of a bridged bicycle cover all three bridges.
  const RingInfo norbornane = fast(testing::norbornane());
  // Norbornane has eight bonds, each on some cycle, and a basis that missed one could not produce
  // the cycles through it.
  for (size_t b = 0; b < 8; ++b) EXPECT_GT(norbornane.num_bond_rings(b), 0u) << b;
}

TEST(FastRings, GraphsWithoutRingsGiveAnInitializedEmptyRecord) {
  const model::TopologyBlock cases[] = {model::TopologyBlock::empty(), molecule(1, {}),
                                        molecule(4, {{0, 1}, {1, 2}, {1, 3}})};
  for (const auto& m : cases) {
    const RingInfo info = fast(m);
    EXPECT_TRUE(info.initialized);
    EXPECT_EQ(info.find_type, RingFindType::Fast);
    EXPECT_EQ(info.num_rings(), 0u);
    // The membership tables have a row for every atom and bond even when no ring was found, so
    // lookups by index stay valid.
    EXPECT_EQ(info.atom_members.size(), m.atom_count());
    EXPECT_EQ(info.bond_members.size(), m.bond_count());
  }
}

TEST(FastRings, LongChainsAndLargeRingsDoNotExhaustTheStack) {
  // The search goes as deep as the ring is long, so one call frame per atom would mean 200000
  // nested calls.
  constexpr size_t n = 200000;
  const model::TopologyBlock ring = testing::cycle(n);
  const RingInfo info = fast(ring);
  ASSERT_EQ(info.num_rings(), 1u);
  EXPECT_EQ(info.atom_rings[0].size(), n);
  EXPECT_EQ(info.atom_rings[0].front(), n - 1);
}

TEST(FastRings, WorkingGraphViewGivesTheSameRings) {
  const model::TopologyBlock m = testing::naphthalene();
  std::vector<WorkingBond> bonds;
  WorkingAdjacency rows(m.atom_count());
  for (const model::Bond& b : m.bonds()) {
    bonds.push_back({b.id, b.begin, b.end, b.order});
    // Each bond is entered in the rows of both its atoms, as the neighbour and the bond's id.
    rows[b.begin.value].push_back({b.end, b.id});
    rows[b.end.value].push_back({b.begin, b.id});
  }
  const RingGraphView view = RingGraphView::of_working_graph(m.atom_count(), bonds, rows);
  EXPECT_EQ(view.bond_kind(), 1);
  EXPECT_EQ(view.adjacency_kind(), 1);
  auto info = rings::find_rings_fast(view);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->atom_rings, fast(m).atom_rings);
  EXPECT_EQ(info->bond_rings, fast(m).bond_rings);

  auto raw = rings::find_rings_fast(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->atom_rings, info->atom_rings);
}

TEST(FastRings, StoringARingWithoutItsBondFails) {
  const model::TopologyBlock m = testing::cycle(5);
  RingInfo info = RingInfo::new_(RingFindType::Other, 5, 5);
  // The first ring is the whole cycle, the second is empty, and the third fails at its first step
  // because 0 and 2 are not neighbours in a five-ring.
  auto stored =
      rings::store_atom_rings(RingGraphView::of_topology(m), {{0, 1, 2, 3, 4}, {}, {0, 2, 3}}, info);
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().message(), "expected bond not found between atom 0 and atom 2");
  // The rings before the failing one were stored, the empty one among them.
  EXPECT_EQ(info.num_rings(), 2u);
  EXPECT_EQ(info.bond_rings[0], (IndexList{0, 1, 2, 3, 4}));

  RingInfo closing = RingInfo::new_(RingFindType::Other, 5, 5);
  // Bonds 0-1 and 1-2 exist, so only the closing step fails; the error names the atoms in walking
  // order, 2 then 0.
  auto open = rings::store_atom_rings(RingGraphView::of_topology(m), {{0, 1, 2}}, closing);
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error(), RingFindingError(RingFindingError::ExpectedBondNotFound{AtomId(2), AtomId(0)}));
}

TEST(FastRings, RingsLaidBackToBackStoreAsListsDo) {
  const model::TopologyBlock m = testing::cycle(5);
  const IndexTable rows{{0, 1, 2, 3, 4}, {}, {0, 2, 3}};
  RingInfo from_lists = RingInfo::new_(RingFindType::Other, 5, 5);
  RingInfo from_rows = RingInfo::new_(RingFindType::Other, 5, 5);
  auto lists = rings::store_atom_rings(RingGraphView::of_topology(m), rows, from_lists);
  // The input holds a failing ring on purpose: the two forms must agree on the error and also on
  // the partly filled record.
  auto flat = rings::store_ring_rows(RingGraphView::of_topology(m), RingLists(rows), from_rows);
  ASSERT_FALSE(flat.has_value());
  EXPECT_EQ(flat.error(), lists.error());
  EXPECT_EQ(from_rows.atom_rings, from_lists.atom_rings);
  EXPECT_EQ(from_rows.bond_rings, from_lists.bond_rings);
  EXPECT_EQ(from_rows.atom_members, from_lists.atom_members);
  EXPECT_EQ(from_rows.bond_members, from_lists.bond_members);
}

}  // namespace
}  // namespace brevantis::rings
