#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/debug.hpp"
#include "model/topology_field_rows.hpp"
#include "ring_test_molecules.hpp"
#include "ringdecomposer/compute.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/kept_decomposition.hpp"
#include "rings/rdl_state.hpp"
#include "rings/ring_families.hpp"
#include "rings/rings_sssr.hpp"

namespace brevantis::rings {
namespace {

using testing::molecule;

// The bond orders ring families leave out of their graph.
const uint32_t kFamilyGraph = rings::orders_left_out(false, false);

RingInfo families(const model::TopologyBlock& m, bool include_dative = false) {
  auto info = rings::ring_info_with_families(m, include_dative);
  EXPECT_TRUE(info.has_value()) << info.error().message();
  return info ? *info : RingInfo{};
}

IndexTable sorted(IndexTable rings) {
  std::ranges::sort(rings);
  return rings;
}

IndexTable sorted_each(IndexTable lists) {
  for (auto& list : lists) std::ranges::sort(list);
  return sorted(std::move(lists));
}

TEST(RingFamilies, EveryRelevantCycleIsStoredOnce) {
  struct Case {
    const char* name;
    model::TopologyBlock molecule;
    IndexTable atom_rings;  // in any order
    IndexTable family_atoms;
    uint32_t relevant_cycles;
  };
  const Case cases[] = {
      {"naphthalene",
       testing::naphthalene(),
       {{0, 1, 2, 3, 8, 9}, {3, 4, 5, 6, 7, 8}},
       {{0, 1, 2, 3, 8, 9}, {3, 4, 5, 6, 7, 8}},
       2},
      // One face more than the smallest set.
      {"cubane",
       testing::cubane(),
       {{0, 1, 2, 3}, {0, 1, 5, 4}, {0, 3, 7, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {4, 5, 6, 7}},
       {{0, 1, 2, 3}, {0, 1, 4, 5}, {0, 3, 4, 7}, {1, 2, 5, 6}, {2, 3, 6, 7}, {4, 5, 6, 7}},
       6},
      {"bicyclo[2.2.2]octane",
       testing::bicyclooctane(),
       {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 7, 6}, {0, 5, 4, 3, 7, 6}},
       {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 6, 7}, {0, 3, 4, 5, 6, 7}},
       3},
      // Two six-membered rings that differ by the four-membered one form one
      // family: two families, three relevant cycles.
      {"bicyclo[3.1.1]heptane",
       testing::bicycloheptane(),
       {{0, 1, 2, 3}, {0, 1, 2, 4, 5, 6}, {0, 3, 2, 4, 5, 6}},
       {{0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6}},
       3},
      {"norbornane",
       testing::norbornane(),
       {{0, 1, 2, 3, 6}, {0, 5, 4, 3, 6}},
       {{0, 1, 2, 3, 6}, {0, 3, 4, 5, 6}},
       2},
  };
  for (const Case& c : cases) {
    const RingInfo info = families(c.molecule);
    EXPECT_EQ(info.find_type, RingFindType::SymmetrizedSssr) << c.name;
    EXPECT_EQ(sorted(info.atom_rings.to_table()), sorted(c.atom_rings)) << c.name;
    EXPECT_EQ(sorted_each(info.atom_ring_families.to_table()), c.family_atoms) << c.name;
    EXPECT_EQ(info.relevant_cycle_count, c.relevant_cycles) << c.name;
    EXPECT_EQ(info.num_rings(), c.relevant_cycles) << c.name;
    // Every stored ring is closed by its bonds in ring order.
    for (size_t r = 0; r < info.num_rings(); ++r) {
      const rings::RingRow atoms = info.atom_rings[r];
      for (size_t k = 0; k < atoms.size(); ++k) {
        const model::Bond& bond = c.molecule.bonds()[info.bond_rings[r][k]];
        const size_t next = atoms[(k + 1) % atoms.size()];
        EXPECT_TRUE((bond.begin.value == atoms[k] && bond.end.value == next) ||
                    (bond.end.value == atoms[k] && bond.begin.value == next))
            << c.name;
      }
    }
  }
}

TEST(RingFamilies, FamilyBondsAreTheMoleculesBonds) {
  // The family of the six-membered rings holds every bond of the bicycle.
  const RingInfo info = families(testing::bicycloheptane());
  ASSERT_EQ(info.bond_ring_families.size(), 2u);
  EXPECT_EQ(sorted_each(info.bond_ring_families.to_table()),
            (IndexTable{{0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7}}));
}

// Rows for every atom and bond, none holding storage.
TEST(RingFamilies, GraphsWithoutRingsGiveAnInitializedEmptyRecord) {
  const model::TopologyBlock cases[] = {model::TopologyBlock::empty(), molecule(2, {{0, 1}}),
                                        molecule(6, {{0, 1}, {1, 2}, {1, 3}, {4, 5}})};
  for (const auto& m : cases) {
    const RingInfo info = families(m);
    EXPECT_TRUE(info.initialized);
    EXPECT_EQ(info.find_type, RingFindType::SymmetrizedSssr);
    EXPECT_EQ(info.num_rings(), 0u);
    EXPECT_TRUE(info.atom_ring_families.empty());
    EXPECT_EQ(info.relevant_cycle_count, 0u);
    EXPECT_EQ(info.atom_members.size(), m.atom_count());
    EXPECT_EQ(info.bond_members.size(), m.bond_count());
    EXPECT_EQ(info.atom_members.storage_bytes() + info.bond_members.storage_bytes(), 0u);
  }
}

TEST(RingFamilies, DativeBondsCloseRingsOnlyWhenAsked) {
  const model::TopologyBlock m = molecule(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0, model::BondOrder::Dative}});
  EXPECT_EQ(families(m, false).num_rings(), 0u);
  const RingInfo with = families(m, true);
  EXPECT_EQ(with.atom_rings, (IndexTable{{0, 1, 2, 3}}));
  EXPECT_EQ(with.bond_rings, (IndexTable{{0, 1, 2, 3}}));
}

TEST(RingFamilies, RunningTwiceGivesTheSameRingsAndCopiesShareTheDecomposition) {
  const model::TopologyBlock m = testing::cubane();
  const RingGraphView view = RingGraphView::of_topology(m);
  RingInfo info = RingInfo::new_(RingFindType::Other, m.atom_count(), m.bond_count());
  ASSERT_TRUE(rings::find_ring_families(view, info, true, false).has_value());
  const RingInfo first = info;
  EXPECT_EQ(first.decomposition, info.decomposition);
  ASSERT_TRUE(rings::find_ring_families(view, info, true, false).has_value());
  EXPECT_EQ(info.atom_rings, first.atom_rings);
  EXPECT_EQ(info.bond_rings, first.bond_rings);
  EXPECT_EQ(info.atom_members, first.atom_members);
  EXPECT_EQ(info.atom_ring_families, first.atom_ring_families);

  auto raw = rings::ring_info_with_families_raw(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->atom_rings, first.atom_rings);

  auto bundle = rings::ring_info_with_families_bundle(m, std::string("context"));
  ASSERT_TRUE(bundle.has_value());
  EXPECT_EQ(bundle->first.atom_rings, first.atom_rings);
  EXPECT_EQ(bundle->second, "context");
}

TEST(RingFamilies, DecompositionsStillHeldAreNeverRefilled) {
  // Decompositions are refilled from a per-thread stock once nothing else
  // holds them. Records kept alive, here more than the stock holds, and one
  // handed to another thread, must keep their own while others are computed
  // and dropped around them.
  const model::TopologyBlock molecules[] = {testing::naphthalene(),    testing::cubane(),
                                            testing::cycle(7),         testing::spirononane(),
                                            testing::bicycloheptane(), testing::bicyclooctane()};
  std::vector<RingInfo> held;
  std::vector<std::string> texts;
  for (const auto& m : molecules) {
    held.push_back(families(m));
    texts.push_back(debug_string(held.back()));
    for (const auto& other : molecules) (void)families(other);
  }
  RingInfo moved_away = held[0];
  std::thread([&] { moved_away = RingInfo{}; }).join();
  for (const auto& m : molecules) (void)families(m);
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(debug_string(held[i]), texts[i]) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(held[i].decomposition, held[j].decomposition) << i << " " << j;
  }
}

// A ladder of k four-rings: rails 0-2-4-... and 1-3-5-..., rungs 2i-(2i+1).
model::TopologyBlock ladder(size_t k) {
  std::vector<testing::Edge> edges;
  for (size_t i = 0; i < k; ++i) edges.insert(edges.end(), {{2 * i, 2 * i + 2}, {2 * i + 1, 2 * i + 3}});
  for (size_t i = 0; i <= k; ++i) edges.push_back({2 * i, 2 * i + 1});
  return molecule(2 * (k + 1), edges);
}

// Two k-rings joined rung by rung: k four-rings and the two rims.
model::TopologyBlock prism(size_t k) {
  std::vector<testing::Edge> edges;
  for (size_t i = 0; i < k; ++i) {
    edges.insert(edges.end(), {{i, (i + 1) % k}, {k + i, k + (i + 1) % k}, {i, k + i}});
  }
  return molecule(2 * k, edges);
}

TEST(RingFamilies, LargeRingSystemsGoWithTheirMolecule) {
  // The thread keeps a decomposition for the next molecule to refill, which
  // drops what it held. A prism's graph and ring lists are small, but the
  // results of its component (whose long rims take a search far from each
  // root: a family per run of rings, shortest-path lists over most pairs of
  // atoms) are not: kept, they would be freed inside the next molecule's
  // ring finding. The molecule alone must hold such a one. A long ladder's
  // results stay small, its four-rings being found near each root.
  const RingInfo small = families(testing::naphthalene());
  EXPECT_EQ(small.decomposition.use_count(), 2);
  const RingInfo ladder_info = families(ladder(400));
  EXPECT_EQ(ladder_info.decomposition.use_count(), 2);
  EXPECT_EQ(ladder_info.atom_ring_families.size(), 400u);
  const RingInfo large = families(prism(400));
  EXPECT_EQ(large.decomposition.use_count(), 1);
}

TEST(RingFamilies, RingsOfAFreshDecompositionMatchAWalkOfAKeptOne) {
  // A fresh decomposition lists its rings from what the decomposer remembers
  // of each ring system's shape; running again on the kept decomposition
  // walks its cycles instead. Both must give the same rings in the same
  // order. The last molecules hold one ring system twice, one copy with its
  // atoms numbered in ascending order and one in another order, each copy
  // first once: rings remembered from either copy serve the other.
  std::vector<testing::Edge> twice = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0},
                                      {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}};
  const size_t relabel[] = {10, 11, 12, 13, 14, 16, 15, 17, 19, 18};
  for (size_t k = 0; k < 11; ++k) twice.push_back({relabel[twice[k].begin], relabel[twice[k].end]});
  // The same with the copies' atom numbers exchanged: the copy met first is
  // the one out of order.
  std::vector<testing::Edge> swapped;
  for (const testing::Edge& e : twice) swapped.push_back({(e.begin + 10) % 20, (e.end + 10) % 20});
  twice.push_back({9, 20});
  swapped.push_back({9, 20});
  const model::TopologyBlock molecules[] = {
      testing::naphthalene(), testing::cubane(),           testing::bicycloheptane(),
      testing::spirononane(), testing::cycle(7),           testing::molecule(21, swapped),
      testing::molecule(21, twice)};
  // A fresh thread remembers nothing yet, so each shape is first listed
  // from the copy met first.
  std::thread([&] {
    for (size_t i = 0; i < std::size(molecules); ++i) {
      const model::TopologyBlock& m = molecules[i];
      const RingGraphView view = RingGraphView::of_topology(m);
      for (int round = 0; round < 2; ++round) {
        RingInfo info = RingInfo::new_(RingFindType::Other, m.atom_count(), m.bond_count());
        ASSERT_TRUE(rings::find_ring_families(view, info, true, false).has_value()) << i;
        RingInfo walked = info;
        ASSERT_TRUE(rings::find_ring_families(view, walked, false, false).has_value()) << i;
        EXPECT_EQ(walked.decomposition, info.decomposition) << i;
        EXPECT_EQ(info.atom_rings, walked.atom_rings) << i << " round " << round;
        EXPECT_EQ(info.bond_rings, walked.bond_rings) << i << " round " << round;
      }
    }
  }).join();
}

TEST(RingFamilies, ManyRingShapesInOneMoleculeOutgrowTheRememberedShapes) {
  // Separate rings of 20 to 32 atoms, each with its closing bond at another
  // place in the bond list, give more distinct ring-system shapes than are
  // remembered at once, so older shapes are let go while the molecule is
  // still being decomposed. Every ring must still come out as a walk of the
  // kept decomposition gives it.
  std::vector<testing::Edge> edges;
  size_t atoms = 0;
  size_t rings = 0;
  for (size_t size = 20; size <= 32; ++size) {
    for (size_t closing = 0; closing < 16; ++closing) {
      for (size_t i = 0; i + 1 < size; ++i) {
        if (i == closing) edges.push_back({atoms, atoms + size - 1});
        edges.push_back({atoms + i, atoms + i + 1});
      }
      atoms += size;
      ++rings;
    }
  }
  const model::TopologyBlock m = testing::molecule(atoms, edges);
  const RingGraphView view = RingGraphView::of_topology(m);
  std::thread([&] {
    RingInfo info = RingInfo::new_(RingFindType::Other, m.atom_count(), m.bond_count());
    ASSERT_TRUE(rings::find_ring_families(view, info, true, false).has_value());
    EXPECT_EQ(info.num_rings(), rings);
    RingInfo walked = info;
    ASSERT_TRUE(rings::find_ring_families(view, walked, false, false).has_value());
    EXPECT_EQ(info.atom_rings, walked.atom_rings);
    EXPECT_EQ(info.bond_rings, walked.bond_rings);
  }).join();
}

// Random molecules built from the ring systems molecules are made of (lone
// rings, fused and bridged bicycles, spiro pairs, fused tricycles) joined by
// chains and decorated with side atoms, with atoms and bonds numbered at
// random. Now and then a zero-order bond joins two atoms, which the ring
// graph leaves out.
std::vector<testing::Edge> random_ring_molecule(std::mt19937& random, size_t& atom_count) {
  const auto pick = [&](size_t low, size_t high) { return low + random() % (high - low + 1); };
  std::vector<testing::Edge> edges;
  size_t n = 0;
  // A path of `inner` new atoms from a to b (a bond when inner is zero).
  const auto path = [&](size_t a, size_t b, size_t inner) {
    size_t last = a;
    for (size_t i = 0; i < inner; ++i) {
      edges.push_back({last, n});
      last = n++;
    }
    edges.push_back({last, b});
  };
  const auto ring = [&](size_t size) {
    const size_t first = n++;
    path(first, first, size - 1);
    return first;
  };
  std::vector<size_t> anchors;
  const size_t systems = pick(1, 4);
  for (size_t k = 0; k < systems; ++k) {
    size_t at = 0;
    switch (random() % 5) {
      case 0:
        at = ring(pick(3, 8));
        break;
      case 1: {  // two rings sharing a bond, or a longer path
        const size_t a = n++;
        const size_t b = n++;
        const size_t shared = pick(0, 2);
        path(a, b, shared);
        path(a, b, pick(2, 5));
        path(a, b, pick(2, 5));
        at = a;
        break;
      }
      case 2: {  // two bridgeheads joined by three paths
        const size_t a = n++;
        const size_t b = n++;
        path(a, b, pick(1, 3));
        path(a, b, pick(1, 3));
        path(a, b, pick(1, 3));
        at = b;
        break;
      }
      case 3: {  // spiro
        at = ring(pick(3, 7));
        path(at, at, pick(2, 6));
        break;
      }
      default: {  // three rings in a row, sharing two bonds
        const size_t a = n++;
        const size_t b = n++;
        const size_t c = n++;
        const size_t d = n++;
        edges.push_back({a, b});
        edges.push_back({c, d});
        path(a, b, pick(2, 4));
        path(a, c, pick(0, 2));
        path(b, d, pick(0, 2));
        path(c, d, pick(2, 4));
        at = c;
        break;
      }
    }
    if (!anchors.empty()) path(anchors[random() % anchors.size()], at, pick(0, 3));
    anchors.push_back(at);
  }
  const size_t ring_atoms = n;
  for (size_t side = pick(0, 6); side > 0; --side) {
    edges.push_back({random() % ring_atoms, n});
    ++n;
  }
  if (random() % 5 == 0) {
    const size_t a = random() % n;
    const size_t b = random() % n;
    const bool joined = std::ranges::any_of(edges, [&](const testing::Edge& e) {
      return (e.begin == a && e.end == b) || (e.begin == b && e.end == a);
    });
    if (a != b && !joined) edges.push_back({a, b, model::BondOrder::Zero});
  }
  std::vector<size_t> relabel(n);
  std::iota(relabel.begin(), relabel.end(), size_t{0});
  std::ranges::shuffle(relabel, random);
  for (testing::Edge& e : edges) {
    e.begin = relabel[e.begin];
    e.end = relabel[e.end];
    if (random() % 2 != 0) std::swap(e.begin, e.end);
  }
  std::ranges::shuffle(edges, random);
  atom_count = n;
  return edges;
}

TEST(RingFamilies, AKeptDecompositionMissingABondLeavesTheRingsStoredBeforeIt) {
  // Rings walked from a kept decomposition take their bonds from the graph
  // given. A ring whose last bond that graph lacks ends the run with an
  // error, and no part of it stays: the record holds the rings before it,
  // whole and entered in the membership rows.
  const model::TopologyBlock both = molecule(6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}});
  const model::TopologyBlock open = molecule(6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}});
  RingInfo info = families(both);
  ASSERT_EQ(info.num_rings(), 2u);
  const auto result = rings::find_ring_families(RingGraphView::of_topology(open), info, false, false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), RingFindingError(RingFindingError::ExpectedBondNotFound{AtomId(5), AtomId(3)}));
  EXPECT_EQ(info.atom_rings, (IndexTable{{0, 1, 2}}));
  EXPECT_EQ(info.bond_rings, (IndexTable{{0, 1, 2}}));
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(info.num_atom_rings(i), i < 3 ? 1u : 0u) << "atom " << i;
    EXPECT_EQ(info.num_bond_rings(i), i < 3 ? 1u : 0u) << "bond " << i;
  }
}

// `n` five-rings in a chain, each sharing one atom with the next.
model::TopologyBlock spiro_chain(size_t n) {
  std::vector<testing::Edge> edges;
  size_t atoms = 1;
  size_t shared = 0;
  for (size_t k = 0; k < n; ++k) {
    const size_t first = atoms;
    atoms += 4;
    edges.push_back({shared, first});
    for (size_t i = 0; i < 3; ++i) edges.push_back({first + i, first + i + 1});
    edges.push_back({first + 3, shared});
    shared = first + 1;
  }
  return molecule(atoms, edges);
}

// `n` hexagons fused in a row, each sharing a bond with the next.
model::TopologyBlock fused_hexagons(size_t n) {
  std::vector<testing::Edge> edges;
  for (size_t i = 0; i < 2 * n + 1; ++i) {
    edges.push_back({i, i + 1});
    edges.push_back({2 * n + 2 + i, 2 * n + 3 + i});
  }
  for (size_t i = 0; i <= n; ++i) edges.push_back({2 * i, 2 * n + 2 + 2 * i});
  return molecule(4 * n + 4, edges);
}

// What a record keeps of its decomposition (the components, the extent of
// its graph and the number of its families), with the graph read from the
// molecule's bonds and the families from the record, answers as the
// decomposition computed on that graph does: the same graph, families and
// components, the same description of the record's families, and the same
// atom rings from a component's cycles.
TEST(RingFamilies, KeptDecompositionAnswersAsTheComputedOne) {
  std::vector<model::TopologyBlock> shapes;
  for (size_t n : {1, 4, 30}) shapes.push_back(ladder(n));
  for (size_t n : {2, 6}) shapes.push_back(spiro_chain(n));
  for (size_t n : {2, 3, 12}) shapes.push_back(fused_hexagons(n));
  shapes.push_back(testing::cubane());
  shapes.push_back(prism(7));
  shapes.push_back(testing::bicyclooctane());
  shapes.push_back(molecule(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0, model::BondOrder::Dative}}));
  std::mt19937 random(71);
  for (int round = 0; round < 150; ++round) {
    size_t atoms = 0;
    std::vector<testing::Edge> edges = random_ring_molecule(random, atoms);
    if (round % 3 == 0) edges[random() % edges.size()].order = model::BondOrder::Dative;
    shapes.push_back(molecule(atoms, edges));
  }
  for (size_t k = 0; k < shapes.size(); ++k) {
    const model::TopologyBlock& m = shapes[k];
    for (const bool dative : {false, true}) {
      const RingInfo info = families(m, dative);
      ASSERT_TRUE(info.decomposition) << k;
      const ringdecomposer::KeptDecomposition& kept = *info.decomposition;
      ringdecomposer::RingGraph graph(std::max<size_t>(m.atom_count(), 1));
      std::vector<size_t> edge_bonds;
      for (const model::Bond& b : m.bonds()) {
        if (!rings::bond_takes_part(b.order, dative, false)) continue;
        ASSERT_TRUE(graph.add_edge(b.begin.value, b.end.value));
        edge_bonds.push_back(b.id.value);
      }
      auto computed = ringdecomposer::compute(graph);
      ASSERT_TRUE(computed) << k;
      EXPECT_EQ(rings::graph_edge_bonds(m.bonds(), kept.left_out_orders), edge_bonds) << k;
      // Sets that give the same graph are named by the first of them.
      const bool any_dative = std::ranges::any_of(
          m.bonds(), [](const model::Bond& b) { return !rings::bond_takes_part(b.order, false, false); });
      if (!any_dative) {
        EXPECT_EQ(kept.left_out_orders, rings::orders_left_out(false, false)) << k;
      }
      const auto full = rings::rdl_state::full_decomposition(kept, info, m.bonds());
      ASSERT_TRUE(full) << k;
      EXPECT_EQ(*full, *computed) << k << " dative " << dative;
      EXPECT_EQ(info.describes_families(kept), info.describes_families(*computed)) << k;
      EXPECT_TRUE(info.describes_families(kept)) << k;
      for (const ringdecomposer::RingComponent& c : kept.components) {
        for (const auto& urf : c.urfs()) {
          rings::rdl_state::RelevantCycles cycles(c, urf);
          std::span<const size_t> local;
          while (cycles.next_local(local)) {
            std::vector<size_t> through_graph;
            for (size_t e : local) through_graph.push_back(c.original_edges[e]);
            IndexList want;
            IndexList got;
            rings::rdl_state::cycle_atoms(computed->graph.edges(), through_graph, want);
            rings::rdl_state::component_cycle_atoms(c, local, got);
            EXPECT_EQ(got, want) << k;
          }
        }
      }
    }
  }
}

TEST(RingFamilies, MoleculeRowsGiveWhatTheGeneralPathGives) {
  // A molecule whose every bond is a ring-graph edge is laid out from its own
  // rows and its rings take their bonds from the remembered ring systems; a
  // working-graph view of the same bonds takes the general way. A block's
  // view lays its rows out checking only the bond orders, a view of the bare
  // rows checks every bond against them. All must give the same record,
  // decomposition included, on a fresh thread and again once every shape is
  // remembered; also with a bond whose ends traded places since the rows
  // were built, and with a dative bond, which is no edge.
  std::thread([] {
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
      size_t atoms = 0;
      std::vector<testing::Edge> edges = random_ring_molecule(random, atoms);
      if (round % 3 == 2) edges[random() % edges.size()].order = model::BondOrder::Dative;
      model::TopologyBlock m = testing::molecule(atoms, edges);
      if (round % 3 == 1) {
        model::TopologyFieldRows open(std::move(m));
        model::Bond& turned = open.bonds()[random() % edges.size()];
        std::swap(turned.begin, turned.end);
        auto closed = std::move(open).close();
        ASSERT_TRUE(closed.has_value());
        m = std::move(*closed);
      }
      std::vector<WorkingBond> bonds;
      WorkingAdjacency rows(m.atom_count());
      for (const model::Bond& b : m.bonds()) {
        bonds.push_back({b.id, b.begin, b.end, b.order});
        rows[b.begin.value].push_back({b.end, b.id});
        rows[b.end.value].push_back({b.begin, b.id});
      }
      const RingGraphView general = RingGraphView::of_working_graph(m.atom_count(), bonds, rows);
      for (int pass = 0; pass < 2; ++pass) {
        RingInfo fast = RingInfo::new_(RingFindType::Other, m.atom_count(), m.bond_count());
        RingInfo checked = fast;
        RingInfo slow = fast;
        ASSERT_TRUE(rings::find_ring_families(RingGraphView::of_topology(m), fast, true, false).has_value());
        const RingGraphView bare = RingGraphView::of_molecule(m.atom_count(), m.bonds(), m.adjacency());
        ASSERT_TRUE(rings::find_ring_families(bare, checked, true, false).has_value());
        ASSERT_TRUE(rings::find_ring_families(general, slow, true, false).has_value());
        EXPECT_EQ(debug_string(fast), debug_string(slow)) << "round " << round << " pass " << pass;
        EXPECT_EQ(debug_string(checked), debug_string(slow)) << "round " << round << " pass " << pass;
      }
    }
  }).join();
}

// A large molecule without cycles keeps the decomposition its laid-out
// graph gets from the decomposer, which a working-graph view of the same
// bonds still takes: the same record, decomposition included, for chains,
// trees among lone atoms, graphs whose only cycles run through bonds that
// are no edges, and graphs that only look like forests to a count (fewer
// bonds than atoms) or have an atom of many neighbours. Each shape stands
// among enough lone atoms to be read off its rows.
TEST(RingFamilies, ForestsKeepWhatTheDecomposerMakesOfTheirGraph) {
  constexpr size_t kLoneAtoms = 70'000;
  using model::BondOrder;
  std::vector<testing::Edge> star;
  for (size_t leaf = 1; leaf <= 100; ++leaf) star.push_back({0, leaf});
  const struct {
    const char* name;
    model::TopologyBlock molecule;
    bool include_dative;
  } cases[] = {
      {"lone atom", molecule(1, {}), false},
      {"chain", molecule(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}), false},
      {"branched, bonds out of atom order", molecule(6, {{3, 1}, {1, 0}, {1, 2}, {5, 2}, {2, 4}}), false},
      {"trees among lone atoms", molecule(8, {{1, 2}, {2, 3}, {5, 6}}), false},
      {"cycle closed by a dative bond, left out",
       molecule(5, {{0, 1}, {1, 2}, {2, 3}, {3, 0, BondOrder::Dative}, {3, 4}}), false},
      {"cycle closed by a dative bond, taken in",
       molecule(5, {{0, 1}, {1, 2}, {2, 3}, {3, 0, BondOrder::Dative}, {3, 4}}), true},
      {"cycle closed by a zero-order bond", molecule(4, {{0, 1}, {1, 2}, {2, 0, BondOrder::Zero}, {2, 3}}),
       true},
      {"cycle closed by a hydrogen bond", molecule(3, {{0, 1}, {1, 2}, {2, 0, BondOrder::Hydrogen}}), false},
      {"dative tree, taken in", molecule(3, {{0, 1, BondOrder::Dative}, {1, 2}}), true},
      {"zero-order bond to a lone atom", molecule(4, {{0, 1}, {1, 2, BondOrder::Zero}}), false},
      {"ring among lone atoms", molecule(9, {{0, 1}, {1, 2}, {2, 0}}), false},
      {"ring with a tail among lone atoms", molecule(8, {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {3, 4}}), false},
      {"hub of many neighbours", molecule(101, star), false},
  };
  for (const auto& c : cases) {
    std::vector<testing::Edge> edges;
    for (const model::Bond& b : c.molecule.bonds()) edges.push_back({b.begin.value, b.end.value, b.order});
    const model::TopologyBlock m = molecule(c.molecule.atom_count() + kLoneAtoms, edges);
    std::vector<WorkingBond> bonds;
    WorkingAdjacency rows(m.atom_count());
    for (const model::Bond& b : m.bonds()) {
      bonds.push_back({b.id, b.begin, b.end, b.order});
      rows[b.begin.value].push_back({b.end, b.id});
      rows[b.end.value].push_back({b.begin, b.id});
    }
    RingInfo from_rows;
    RingInfo from_graph;
    ASSERT_TRUE(rings::find_ring_families(RingGraphView::of_topology(m), from_rows, true, c.include_dative))
        << c.name;
    ASSERT_TRUE(rings::find_ring_families(RingGraphView::of_working_graph(m.atom_count(), bonds, rows),
                                          from_graph, true, c.include_dative))
        << c.name;
    ASSERT_TRUE(from_rows.decomposition && from_graph.decomposition) << c.name;
    EXPECT_EQ(*from_rows.decomposition, *from_graph.decomposition) << c.name;
    EXPECT_EQ(debug_string(from_rows), debug_string(from_graph)) << c.name;
  }
}

// Bonds edited after their rows were built are never read through the old
// rows as if they still held: a view of the old rows either fails or gives
// what a working graph of the edited bonds gives.
TEST(RingFamilies, RowsOfOtherBondsAreNotReadAsTheirs) {
  const struct {
    const char* name;
    std::function<void(std::vector<model::Bond>&)> edit;
  } cases[] = {
      {"a bond moved to close a smaller ring", [](auto& b) { b[5].begin = AtomId(3); }},
      {"a bond moved onto an existing pair",
       [](auto& b) { b[5] = model::Bond::new_(BondId(5), AtomId(1), AtomId(2), model::BondOrder::Single); }},
      {"a bond made a self loop", [](auto& b) { b[2].end = AtomId(2); }},
      {"a bond's end past the atoms", [](auto& b) { b[1].end = AtomId(6); }},
      {"two bonds trading places", [](auto& b) { std::swap(b[1], b[4]); }},
  };
  const model::TopologyBlock ring = testing::cycle(6);
  for (const auto& c : cases) {
    std::vector<model::Bond> edited = ring.bonds();
    c.edit(edited);
    std::vector<WorkingBond> bonds;
    WorkingAdjacency rows(ring.atom_count());
    for (const model::Bond& b : edited) {
      bonds.push_back({b.id, b.begin, b.end, b.order});
      if (b.begin.value < rows.size()) rows[b.begin.value].push_back({b.end, b.id});
      if (b.end.value < rows.size() && b.end != b.begin) rows[b.end.value].push_back({b.begin, b.id});
    }
    RingInfo stale = RingInfo::new_(RingFindType::Other, ring.atom_count(), edited.size());
    RingInfo general = stale;
    const auto from_stale = rings::find_ring_families(
        RingGraphView::of_molecule(ring.atom_count(), edited, ring.adjacency()), stale, true, false);
    const auto from_general = rings::find_ring_families(
        RingGraphView::of_working_graph(ring.atom_count(), bonds, rows), general, true, false);
    if (!from_stale) continue;
    ASSERT_TRUE(from_general.has_value()) << c.name;
    EXPECT_EQ(debug_string(stale), debug_string(general)) << c.name;
  }
}

// Bicyclo[k.k.k]: bridgeheads 0 and 1 joined by three bridges of k atoms.
model::TopologyBlock large_bicycle(size_t k) {
  std::vector<testing::Edge> edges;
  size_t next = 2;
  for (int bridge = 0; bridge < 3; ++bridge) {
    size_t previous = 0;
    for (size_t i = 0; i < k; ++i, ++next) {
      edges.push_back({previous, next});
      previous = next;
    }
    edges.push_back({previous, 1});
  }
  return testing::molecule(next, edges);
}

TEST(RingFamilies, BridgeheadAtoms) {
  std::vector<bool> large_bridgeheads(32, false);
  large_bridgeheads[0] = large_bridgeheads[1] = true;
  const struct {
    const char* name;
    model::TopologyBlock molecule;
    std::vector<bool> bridgeheads;
  } cases[] = {
      {"norbornane", testing::norbornane(), {true, false, false, true, false, false, false}},
      // Four ring bonds, but the two rings share none.
      {"spiro[4.4]nonane", testing::spirononane(), std::vector<bool>(9, false)},
      // Three ring bonds; the two rings share only one.
      {"naphthalene", testing::naphthalene(), std::vector<bool>(10, false)},
      {"bicyclo[2.2.2]octane",
       testing::bicyclooctane(),
       {true, false, false, true, false, false, false, false}},
      // Rings of 22 atoms sharing bridges of ten bonds.
      {"bicyclo[10.10.10]dotriacontane", large_bicycle(10), large_bridgeheads},
      // Three faces at every corner, any two sharing one bond.
      {"cubane", testing::cubane(), std::vector<bool>(8, false)},
      // A three-membered ring joined at bridgehead 0 shares no bond with the
      // two rings there, which share two: 0 is held back by its last ring.
      {"norbornane with a spiro three-membered ring",
       testing::molecule(
           9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 3}, {0, 7}, {7, 8}, {8, 0}}),
       {false, false, false, true, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    const RingInfo info = families(c.molecule);
    for (size_t a = 0; a < c.bridgeheads.size(); ++a) {
      EXPECT_EQ(rings::is_bridgehead_atom(c.molecule, a, info), c.bridgeheads[a]) << c.name << " atom " << a;
    }
    EXPECT_FALSE(rings::is_bridgehead_atom(c.molecule, c.bridgeheads.size(), info)) << c.name;
  }
  EXPECT_FALSE(rings::is_bridgehead_atom(testing::norbornane(), 0, RingInfo{}));
}

// The bridgehead rule read straight off the ring lists: at least three of
// the atom's bonds lie in rings, and every ring holding one of them shares
// at least two bonds with another such ring.
bool bridgehead_by_every_ring(const model::TopologyBlock& m, size_t atom, const RingInfo& info) {
  std::vector<size_t> ring_bonds;
  for (const model::Bond& b : m.bonds()) {
    const size_t bond = static_cast<size_t>(&b - m.bonds().data());
    if ((b.begin.value == atom || b.end.value == atom) && info.num_bond_rings(bond) != 0)
      ring_bonds.push_back(bond);
  }
  if (ring_bonds.size() < 3) return false;
  std::vector<size_t> through;
  for (size_t r = 0; r < info.num_rings(); ++r) {
    const auto is_ring_bond = [&](size_t bond) { return std::ranges::count(ring_bonds, bond) != 0; };
    if (std::ranges::any_of(info.bond_rings[r], is_ring_bond)) through.push_back(r);
  }
  const auto shared = [&](size_t a, size_t b) {
    const auto in_b = [&](size_t bond) { return std::ranges::count(info.bond_rings[b], bond) != 0; };
    return std::ranges::count_if(info.bond_rings[a], in_b);
  };
  return std::ranges::all_of(through, [&](size_t a) {
    return std::ranges::any_of(through, [&](size_t b) { return a != b && shared(a, b) >= 2; });
  });
}

TEST(RingFamilies, BridgeheadAtomsFollowTheRuleReadOffEveryRing) {
  // The test reads only the rings through the atom's ring bonds, from the
  // membership rows; it must answer as the rule over every ring does, also
  // when restored memberships list a bond's rings out of order.
  std::mt19937 random(19);
  for (int round = 0; round < 300; ++round) {
    size_t atoms = 0;
    const std::vector<testing::Edge> edges = random_ring_molecule(random, atoms);
    const model::TopologyBlock m = testing::molecule(atoms, edges);
    const RingInfo info = families(m);
    IndexTable reversed = info.bond_members.to_table();
    for (IndexList& row : reversed) std::ranges::reverse(row);
    RingInfo restored = info;
    ASSERT_TRUE(
        restored.apply_persisted_state(std::nullopt, reversed, std::nullopt, kFamilyGraph).has_value());
    for (size_t a = 0; a < atoms; ++a) {
      const bool expected = bridgehead_by_every_ring(m, a, info);
      EXPECT_EQ(rings::is_bridgehead_atom(m, a, info), expected) << "round " << round << " atom " << a;
      EXPECT_EQ(rings::is_bridgehead_atom(m, a, restored), expected) << "round " << round << " atom " << a;
    }
  }
}

ringdecomposer::RingDecomposition decomposition_of(const model::TopologyBlock& m) {
  ringdecomposer::RingGraph graph(std::max<size_t>(m.atom_count(), 1));
  for (const model::Bond& b : m.bonds()) EXPECT_TRUE(graph.add_edge(b.begin.value, b.end.value).has_value());
  auto computed = ringdecomposer::compute(std::move(graph));
  EXPECT_TRUE(computed.has_value());
  return std::move(*computed);
}

TEST(RingFamilies, PersistedStateIsCheckedBeforeItIsInstalled) {
  const model::TopologyBlock m = testing::naphthalene();
  const RingInfo info = families(m);

  // Memberships holding the same rings in another order pass and replace.
  RingInfo restored = info;
  IndexTable atoms = info.atom_members.to_table();
  std::ranges::reverse(atoms[3]);
  ASSERT_EQ(atoms[3].size(), 2u);
  ringdecomposer::RingDecomposition state = decomposition_of(m);
  const auto* before = restored.decomposition.get();
  ASSERT_TRUE(
      restored.apply_persisted_state(atoms, info.bond_members.to_table(), state, kFamilyGraph).has_value());
  EXPECT_EQ(restored.atom_members[3], atoms[3]);
  EXPECT_NE(restored.decomposition.get(), before);
  EXPECT_EQ(restored.decomposition->components, state.components);
  EXPECT_EQ(restored.decomposition->family_count, state.urfs.size());
  EXPECT_EQ(restored.decomposition->left_out_orders, kFamilyGraph);

  struct Case {
    const char* name;
    std::optional<IndexTable> atoms;
    std::optional<IndexTable> bonds;
    std::optional<ringdecomposer::RingDecomposition> state;
    const char* message;
  };
  IndexTable missing_ring = info.atom_members.to_table();
  missing_ring[0].clear();
  IndexTable extra_row = info.bond_members.to_table();
  extra_row.emplace_back();
  ringdecomposer::RingDecomposition fewer_families = state;
  fewer_families.urfs.pop_back();
  ringdecomposer::RingDecomposition other_nodes = state;
  std::ranges::reverse(other_nodes.urfs.nodes_mut(0));
  ringdecomposer::RingDecomposition other_count = state;
  other_count.relevant_cycle_count = 3;
  ringdecomposer::RingDecomposition bad_count = state;
  bad_count.relevant_cycle_count = 2.5;
  const Case cases[] = {
      {"atom row lost a ring", missing_ring, std::nullopt, std::nullopt,
       "persisted ring memberships do not match ring rows"},
      {"extra bond row", std::nullopt, extra_row, std::nullopt,
       "persisted ring memberships do not match ring rows"},
      {"family count", std::nullopt, std::nullopt, fewer_families,
       "persisted RDL state does not match ring-family results"},
      {"family nodes reordered", std::nullopt, std::nullopt, other_nodes,
       "persisted RDL state does not match ring-family results"},
      {"relevant-cycle count", std::nullopt, std::nullopt, other_count,
       "persisted RDL state does not match ring-family results"},
      {"count not integral", std::nullopt, std::nullopt, bad_count,
       "persisted RDL state does not match ring-family results"},
      {"graph smaller than the record", std::nullopt, std::nullopt, decomposition_of(testing::cycle(6)),
       "persisted RDL state does not match ring-family results"},
  };
  for (const Case& c : cases) {
    RingInfo target = info;
    auto applied = target.apply_persisted_state(c.atoms, c.bonds, c.state, kFamilyGraph);
    ASSERT_FALSE(applied.has_value()) << c.name;
    EXPECT_EQ(applied.error(), c.message) << c.name;
    EXPECT_EQ(target.atom_members, info.atom_members) << c.name;
    EXPECT_EQ(target.decomposition, info.decomposition) << c.name;
  }
  RingInfo uninitialized;
  EXPECT_EQ(uninitialized.apply_persisted_state(std::nullopt, std::nullopt, state, kFamilyGraph).error(),
            "persisted RDL state does not match ring-family results");
}

// A molecule's families record and smallest-ring copy, tables and
// memberships, as text.
std::string perceived_records(const model::TopologyBlock& m) {
  const RingGraphView view = RingGraphView::of_topology(m);
  RingInfo families;
  EXPECT_TRUE(rings::find_ring_families(view, families, true, false).has_value());
  RingInfo smallest;
  EXPECT_TRUE(rings::assign_sssr_from_families(view, families, smallest).has_value());
  std::string text;
  for (const RingInfo* info : {&families, &smallest}) {
    text += debug_string(*info) + "\n" + debug_string(info->atom_members.to_table()) + "\n" +
            debug_string(info->bond_members.to_table()) + "\n";
  }
  return text;
}

TEST(RingFamilies, RecordsFilledInTablesADroppedRecordLeftReadAsFreshOnes) {
  // A dropped record leaves its tables' buffers, emptied, for the next
  // records perceived on its thread. Records filled in them, larger or smaller than
  // the molecules the tables last held, must read as records filled in
  // fresh storage, which the first records on a new thread are.
  std::thread([] {
    {
      const RingInfo dropped = families(testing::cubane());
    }
    std::mt19937 random(77);
    for (int round = 0; round < 150; ++round) {
      size_t atoms = 0;
      std::vector<testing::Edge> edges;
      if (round % 4 == 0) {
        const model::TopologyBlock big = large_bicycle(3 + static_cast<size_t>(round % 9));
        atoms = big.atom_count();
        for (const model::Bond& b : big.bonds()) edges.push_back({b.begin.value, b.end.value});
      } else {
        edges = random_ring_molecule(random, atoms);
      }
      const model::TopologyBlock m = testing::molecule(atoms, edges);
      std::string fresh;
      std::thread([&] { fresh = perceived_records(m); }).join();
      EXPECT_EQ(perceived_records(m), fresh) << "round " << round;
    }
  }).join();
}

TEST(RingFamilies, RelevantCycleCountsKeptOnlyWhenWholeAndInRange) {
  // Only a finite, non-negative, whole count of at most 4294967295 is kept;
  // the edges of that range, fractions and the special values are not.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double count;
    std::optional<uint32_t> kept;
  } cases[] = {
      {0.0, 0u},
      {-0.0, 0u},
      {7.0, 7u},
      {4294967295.0, 4294967295u},
      {4294967296.0, std::nullopt},
      {4294967294.5, std::nullopt},
      {0.5, std::nullopt},
      {std::numeric_limits<double>::denorm_min(), std::nullopt},
      {-1.0, std::nullopt},
      {1e300, std::nullopt},
      {kInf, std::nullopt},
      {-kInf, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rings::rdl_state::relevant_cycle_count_u32(c.count), c.kept) << c.count;
}

}  // namespace
}  // namespace brevantis::rings
