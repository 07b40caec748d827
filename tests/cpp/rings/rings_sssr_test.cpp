/*
 * Checks the smallest-ring search three ways: against hand-written rows, against an independent
 * walk of each ring's edges, and against the shorter route that reads the rings from a record of
 * ring families. The `sssr` helper runs the general path and serves as the reference for the other
 * two. Rows are compared exactly, so the tests fix the order of the rings and the direction of
 * each one as well as their atoms. The last three tests use molecules parsed from SMILES, two of
 * them also files of real molecules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "rings/ring_families.hpp"
#include "rings/rings_sssr.hpp"
#include "ring_test_molecules.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::rings {
namespace {

using testing::molecule;

// On failure the test is marked failed and an empty record is returned, so callers can go on
// reading it.
RingInfo sssr(const model::TopologyBlock& m) {
  auto info = rings::ring_info_with_sssr(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
  EXPECT_TRUE(info.has_value()) << info.error().message();
  return info ? *info : RingInfo{};
}

// A ring starts at its smallest atom and heads for the smaller of that atom's two ring neighbours;
// rings are sorted by size, then by atoms. In the ring 4-2-0-3-1, atom 0 has neighbours 2 and 3,
// so the row is 0, 2, 4, 1, 3. Its bonds follow as 0-2 (bond 1), 2-4 (0), 4-1 (4), 1-3 (3) and 3-0
// (2). In the last case the three-ring leads although its smallest atom is 4.
TEST(Sssr, RingsAreSortedAndCanonicallyOriented) {
  struct Case {
    const char* name;
    model::TopologyBlock molecule;
    IndexTable atom_rings;
    IndexTable bond_rings;
  };
  const Case cases[] = {
      {"cyclohexane", testing::cycle(6), {{0, 1, 2, 3, 4, 5}}, {{0, 1, 2, 3, 4, 5}}},
      // Never the ten-membered perimeter.
      {"naphthalene",
       testing::naphthalene(),
       {{0, 1, 2, 3, 8, 9}, {3, 4, 5, 6, 7, 8}},
       {{0, 1, 2, 8, 9, 10}, {3, 4, 5, 6, 7, 8}}},
      {"ring running towards the smaller neighbour",
       molecule(5, {{4, 2}, {2, 0}, {0, 3}, {3, 1}, {1, 4}}),
       {{0, 2, 4, 1, 3}},
       {{1, 0, 4, 3, 2}}},
      {"smaller ring first",
       molecule(7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {5, 6}, {6, 4}}),
       {{4, 5, 6}, {0, 1, 2, 3, 4, 5}},
       {{4, 6, 7}, {0, 1, 2, 3, 4, 5}}},
  };
  for (const Case& c : cases) {
    const RingInfo info = sssr(c.molecule);
    EXPECT_EQ(info.find_type, RingFindType::Sssr) << c.name;
    EXPECT_EQ(info.atom_rings, c.atom_rings) << c.name;
    EXPECT_EQ(info.bond_rings, c.bond_rings) << c.name;
  }
}

TEST(Sssr, CagesKeepOneRingPerIndependentCycle) {
  // The three numbers differ by shape. Bicyclo[2.2.2]octane has three six-rings, each the sum of
  // the other two: two are kept, all three are relevant. In norbornane the six-ring is the sum of
  // the two five-rings, both shorter, so it is not relevant. In bicyclo[3.1.1]heptane the two
  // six-rings differ by the four-ring and share a family, which gives three relevant cycles in two
  // families.
  const struct {
    const char* name;
    model::TopologyBlock molecule;
    std::vector<size_t> sizes;
    uint32_t relevant_cycles;
    size_t families;
  } cases[] = {
      // Five faces of six; the sixth is their sum.
      {"cubane", testing::cubane(), {4, 4, 4, 4, 4}, 6, 6},
      {"bicyclo[2.2.2]octane", testing::bicyclooctane(), {6, 6}, 3, 3},
      {"norbornane", testing::norbornane(), {5, 5}, 2, 2},
      {"bicyclo[3.1.1]heptane", testing::bicycloheptane(), {4, 6}, 3, 2},
      {"spiro[4.4]nonane", testing::spirononane(), {5, 5}, 2, 2},
  };
  for (const auto& c : cases) {
    const RingInfo info = sssr(c.molecule);
    std::vector<size_t> sizes;
    // The sizes are collected in record order, so {4, 6} also checks that the smaller ring comes
    // first.
    for (const auto& ring : info.atom_rings) sizes.push_back(ring.size());
    EXPECT_EQ(sizes, c.sizes) << c.name;
    EXPECT_EQ(info.relevant_cycle_count, c.relevant_cycles) << c.name;
    EXPECT_EQ(info.atom_ring_families.size(), c.families) << c.name;
    EXPECT_EQ(info.bond_ring_families.size(), c.families) << c.name;
    ASSERT_NE(info.decomposition, nullptr) << c.name;
    // Every bond of these cages lies in a smallest ring.
    for (size_t b = 0; b < c.molecule.bond_count(); ++b) EXPECT_GT(info.num_bond_rings(b), 0u) << c.name;
  }
}

TEST(Sssr, GraphsWithoutRingsGiveAnInitializedEmptyRecord) {
  const model::TopologyBlock cases[] = {model::TopologyBlock::empty(), molecule(3, {{0, 1}, {1, 2}})};
  for (const auto& m : cases) {
    const RingInfo info = sssr(m);
    EXPECT_TRUE(info.initialized);
    EXPECT_EQ(info.find_type, RingFindType::Sssr);
    EXPECT_EQ(info.num_rings(), 0u);
    EXPECT_TRUE(info.atom_ring_families.empty());
    // The count must be present and zero; an optional without a value would not compare equal to
    // 0.
    EXPECT_EQ(info.relevant_cycle_count, 0u);
  }
}

TEST(Sssr, OnlyCovalentBondsCloseRings) {
  using model::BondOrder;
  const struct {
    BondOrder order;
    size_t rings;
  } cases[] = {{BondOrder::Dative, 0}, {BondOrder::DativeLeft, 0}, {BondOrder::Hydrogen, 0},
               {BondOrder::Zero, 0},   {BondOrder::Ionic, 1},      {BondOrder::Aromatic, 1}};
  for (const auto& c : cases) {
    // Atoms 0, 1 and 2 form a triangle in which only the bond 2-0 changes its order. When that
    // bond takes no part, a tree remains and no ring can be found.
    const model::TopologyBlock m = molecule(4, {{0, 1}, {1, 2}, {2, 0, c.order}, {2, 3}});
    const RingInfo info = sssr(m);
    EXPECT_EQ(info.num_rings(), c.rings) << enum_name(c.order);
    EXPECT_EQ(info.num_atom_rings(0), c.rings) << enum_name(c.order);
  }
}

TEST(Sssr, AssigningAgainResetsTheRecordAndFillsTheRingList) {
  const model::TopologyBlock m = testing::naphthalene();
  const RingGraphView view = RingGraphView::of_topology(m);
  // The record starts with tables for two atoms and two bonds and a ring of its own, and the ring
  // list holds an unrelated row. Anything that survived the call would show in the sizes or the
  // rows.
  RingInfo info = RingInfo::new_(RingFindType::Fast, 2, 2);
  ASSERT_TRUE(info.add_ring(std::vector<size_t>{0, 1}, std::vector<size_t>{0, 1}).has_value());
  IndexTable rings{{7}};
  // The second run starts from the first run's output, so rings that were appended rather than
  // replaced would give four.
  for (int run = 0; run < 2; ++run) {
    auto count = rings::assign_sssr(view, info, rings);
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(*count, 2u);
    EXPECT_EQ(rings, info.atom_rings);
    EXPECT_EQ(info.atom_members.size(), 10u);
    EXPECT_EQ(info.bond_members.size(), 11u);
    // Atom 3 is a fusion atom, so it belongs to both rings.
    EXPECT_EQ(info.atom_members[3], (IndexList{0, 1}));
  }
}

TEST(Sssr, DecomposerGraphErrorsOfAnUncheckedWorkingGraph) {
  const struct {
    const char* name;
    std::vector<WorkingBond> bonds;
    const char* message;
  } cases[] = {
      {"repeated atom pair",
       {{BondId(0), AtomId(0), AtomId(1)},
        {BondId(1), AtomId(1), AtomId(2)},
        {BondId(2), AtomId(1), AtomId(0)}},
       "duplicate edge between 1 and 0"},
      {"atom past the graph",
       {{BondId(0), AtomId(0), AtomId(5)}},
       "node index 5 out of range for graph with 3 nodes"},
  };
  for (const auto& c : cases) {
    // The adjacency rows stay empty: both errors arise from the bonds alone, when they are entered
    // as edges of the decomposer's graph.
    const WorkingAdjacency rows(3);
    RingInfo info;
    IndexTable out;
    auto count = rings::assign_sssr(RingGraphView::of_working_graph(3, c.bonds, rows), info, out);
    ASSERT_FALSE(count.has_value()) << c.name;
    EXPECT_TRUE(count.error().is<RingFindingError::RingDecomposer>()) << c.name;
    EXPECT_EQ(count.error().message(), c.message) << c.name;
  }
}

TEST(Sssr, CycleEdgesBecomeACanonicalAtomRing) {
  ringdecomposer::RingGraph graph(8);
  // A hexagon 2-7-3-6-0-5 entered out of order.
  const std::pair<size_t, size_t> edges[] = {{6, 0}, {2, 7}, {5, 2}, {3, 6}, {7, 3}, {0, 5}};
  // The edge list below refers to edges by position, so the order in which they are added gives
  // the indices 0 to 5.
  for (const auto& [a, b] : edges) ASSERT_TRUE(graph.add_edge(a, b).has_value());
  const std::vector<size_t> all{0, 1, 2, 3, 4, 5};
  EXPECT_EQ(rings::cycle_edges_to_atom_ring(graph.edges(), all), (IndexList{0, 5, 2, 7, 3, 6}));
  // The same six edges in another order must give the same ring: from atom 0, whose neighbours are
  // 5 and 6, towards 5.
  const std::vector<size_t> rotated{4, 2, 0, 5, 1, 3};
  EXPECT_EQ(rings::cycle_edges_to_atom_ring(graph.edges(), rotated), (IndexList{0, 5, 2, 7, 3, 6}));
}

// Each ring is walked in its component's graph; over real molecules every
// ring is the one the general walk of the ring's edges gives (the graph of a
// molecule has its bonds as edges).
TEST(Sssr, WalkedRingsAreThoseOfTheGeneralEdgeWalk) {
  // Counts the comparisons made, so that the test cannot pass by having parsed nothing or met no
  // rings.
  size_t rings_seen = 0;
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t n = 0; n < 3000 && std::getline(in, line); ++n) {
      // Only the text before the first blank or tab is parsed. Where there is none, the search
      // returns npos and the whole text is taken.
      smiles::SmilesParser parser;
      auto parsed =
          parser.parse(line.substr(0, line.find_first_of(" \t")), smiles::SmilesParseParams{}, false);
      if (!parsed) continue;
      const model::TopologyBlock& m = parsed->topology;
      const RingInfo info = sssr(m);
      ASSERT_TRUE(info.decomposition) << line;
      // One edge per bond, in bond order, so that the bond indices of a ring can be used directly
      // as edge indices.
      std::vector<ringdecomposer::RingEdge> bond_edges;
      for (const model::Bond& b : m.bonds()) {
        bond_edges.push_back(ringdecomposer::RingEdge::of(std::min(b.begin.value, b.end.value),
                                                          std::max(b.begin.value, b.end.value)));
      }
      for (size_t r = 0; r < info.num_rings(); ++r) {
        std::vector<size_t> edges(info.bond_rings[r].begin(), info.bond_rings[r].end());
        // Sorting takes away the ring's own walking order, so the general walk has to find the
        // path again from the edges.
        std::ranges::sort(edges);
        const IndexList atoms(info.atom_rings[r].begin(), info.atom_rings[r].end());
        EXPECT_EQ(atoms, rings::cycle_edges_to_atom_ring(bond_edges, edges)) << line;
        ++rings_seen;
      }
    }
  }
  EXPECT_GT(rings_seen, 10000u);
}

// Reading the smallest rings from the symmetrized rings of the same graph
// gives the record the general path gives, whether the relevant cycles are
// taken as they stand (one minimum cycle basis) or chosen from (cages,
// where they outnumber the independent cycles), into a new record or one
// that holds another record's rows.
TEST(Sssr, SmallestRingsReadFromFamiliesAreThoseOfTheGeneralPath) {
  // Decalin's record is the one already holding rows: two fused rings that have to disappear when
  // another molecule's rings are written over them.
  smiles::SmilesParser decalin_parser;
  auto decalin = decalin_parser.parse("C1CCC2CCCCC2C1", smiles::SmilesParseParams{}, false);
  ASSERT_TRUE(decalin.has_value());
  auto held = rings::ring_info_with_families(decalin->topology, false);
  ASSERT_TRUE(held.has_value());
  // A failed ASSERT in here leaves only this lambda, so the remaining molecules are still checked.
  const auto check = [&held](const model::TopologyBlock& m, const std::string& name) {
    auto families = rings::ring_info_with_families(m, false);
    ASSERT_TRUE(families.has_value()) << name;
    // Each start is a copy: an empty record, one sized for a single atom and bond, and decalin's.
    // `held` itself stays as it was for the next molecule.
    for (RingInfo info : {RingInfo(), RingInfo::new_(RingFindType::Fast, 1, 1), *held}) {
      auto count = rings::assign_sssr_from_families(RingGraphView::of_topology(m), *families, info);
      ASSERT_TRUE(count.has_value()) << name;
      const RingInfo general = sssr(m);
      EXPECT_EQ(*count, general.num_rings()) << name;
      EXPECT_EQ(info.find_type, RingFindType::Sssr) << name;
      EXPECT_EQ(info.atom_rings, general.atom_rings) << name;
      EXPECT_EQ(info.bond_rings, general.bond_rings) << name;
      EXPECT_EQ(info.atom_members, general.atom_members) << name;
      EXPECT_EQ(info.bond_members, general.bond_members) << name;
      // The decomposition is carried over from the families record. The family tables and the
      // relevant cycle count are left empty, unlike on the general path, which fills them.
      EXPECT_EQ(info.decomposition, families->decomposition) << name;
      EXPECT_TRUE(info.atom_ring_families.empty()) << name;
      EXPECT_TRUE(info.bond_ring_families.empty()) << name;
      EXPECT_FALSE(info.relevant_cycle_count.has_value()) << name;
    }
  };
  // Ring closure 2 joins the ends of a stretch of 74 atoms and closure 1 completes a five-membered
  // ring on the same bond, so a very large ring is fused to a small one.
  const std::string macrocycle = "C1CC2CC" + std::string(70, 'C') + "C2C1";
  // Makes 301 separate rings, 151 of four atoms and 150 of three. They alternate in size, so
  // sorting by size has to move them.
  std::string many_rings = "C1CCC1";
  for (size_t k = 0; k < 300; ++k) many_rings += k % 2 == 0 ? ".C1CC1" : ".C1CCC1";
  const struct {
    const char* name;
    std::string smiles;
  } cases[] = {
      {"acyclic", "CCO"},
      {"lone ring, already in ring order", "c1ccccc1O"},
      {"fused rings met smallest first, already in ring order", "c1ccc2[nH]ccc2c1"},
      {"fused and spiro", "c1ccc2c(c1)CC1(CC2)CCCC1"},
      {"bridged", "C1CC2CCC1C2"},
      {"bridged with three equal paths, relevant cycles chosen from", "C1CC2CCC1CC2"},
      {"spiro alone, rings of two sizes met largest first", "C1CCC2(CC1)CCC2"},
      {"cubane, more relevant cycles than independent ones", "C12C3C4C1C5C2C3C45"},
      {"adamantane, a cage of four six-rings", "C1C2CC3CC1CC(C2)C3"},
      {"isolated rings of one size, the later one closed first", "C1CCC(CC1)CCC1CCCCC1"},
      {"two components", "C1CC1.c1ccncc1"},
      {"larger ring found first, so the rings change places", "C1CC1c1ccccc1"},
      {"fused rings found largest first, atoms in two rings", "C1CCC2C(C1)CC1CC12"},
      {"ring too long to walk", macrocycle},
      {"rings of one size through their smallest atom", "C12CCCCC1CCCC2"},
      {"three rings of one size through their smallest atom", "C123CCCCC1CCCC2CCCC3"},
      {"more rings than the packed order holds", many_rings},
  };
  for (const auto& c : cases) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(c.smiles, smiles::SmilesParseParams{}, false);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    check(parsed->topology, c.name);
  }
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    // `n` counts the entries read, not those parsed, so an unreadable one uses up a place.
    for (size_t n = 0; n < 2000 && std::getline(in, line); ++n) {
      smiles::SmilesParser parser;
      auto parsed =
          parser.parse(line.substr(0, line.find_first_of(" \t")), smiles::SmilesParseParams{}, false);
      if (parsed) check(parsed->topology, line);
    }
  }
}

// Membership rows restored in another order than perception enters them
// come out ascending, also where the rings stand in ring order already.
TEST(Sssr, SmallestRingsReadFromRestoredFamilyRowsHoldAscendingRows) {
  smiles::SmilesParser parser;
  auto parsed = parser.parse("c1ccc2[nH]ccc2c1", smiles::SmilesParseParams{}, false);
  ASSERT_TRUE(parsed.has_value());
  const model::TopologyBlock& m = parsed->topology;
  auto families = rings::ring_info_with_families(m, false);
  ASSERT_TRUE(families.has_value());
  // The tables are copied out, changed, and put back below through `apply_persisted_state`.
  IndexTable atoms = families->atom_members.to_table();
  IndexTable bonds = families->bond_members.to_table();
  size_t reversed = 0;
  for (IndexTable* table : {&atoms, &bonds}) {
    for (IndexList& row : *table) {
      // A row with one entry reads the same both ways. Here only the two fusion atoms and the bond
      // between them lie in two rings, so three rows turn from {0, 1} into {1, 0}.
      if (row.size() > 1) {
        std::ranges::reverse(row);
        ++reversed;
      }
    }
  }
  // Without a reversed row the comparison at the end would show nothing about ordering.
  ASSERT_GT(reversed, 0u);
  ASSERT_TRUE(
      families->apply_persisted_state(atoms, bonds, std::nullopt, rings::orders_left_out(false, false))
          .has_value());
  RingInfo info;
  ASSERT_TRUE(rings::assign_sssr_from_families(RingGraphView::of_topology(m), *families, info).has_value());
  // The general path never sees the reversed rows, so equal membership tables mean that the other
  // route put them in ascending order.
  const RingInfo general = sssr(m);
  EXPECT_EQ(info.atom_rings, general.atom_rings);
  EXPECT_EQ(info.atom_members, general.atom_members);
  EXPECT_EQ(info.bond_members, general.bond_members);
}

}  // namespace
}  // namespace brevantis::rings
