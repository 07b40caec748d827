/*
 * Checks the graph that stands between the molecule model and the InChI code. Fixture graphs are
 * turned into model blocks by molecule_parts_from_graph, and AdapterGraph::from_molecule_blocks
 * builds a graph from those blocks, so most tests here cross both conversions. They look at
 * adjacency, the choice of coordinates, refreshing a graph in place and CIP ranks. The remaining
 * tests work on fixture graphs directly and pin the error texts for values out of range and for
 * hydrogen counts that are not ready.
 */
#include <gtest/gtest.h>

#include "graph_fixture.hpp"
#include "inchi/adapter_graph.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi/toolkit.hpp"
#include "model/codes.hpp"

namespace brevantis::inchi {
namespace {

using testing::graph_of;

TEST(AdapterGraph, AdjacencyFollowsBondOrderAndFirstBondWins) {
  auto parts = toolkit::molecule_parts_from_graph(graph_of({6, 6, 6}, {{0, 1, 1}, {1, 2, 1}, {0, 2, 1}}));
  ASSERT_TRUE(parts.has_value());
  auto g = AdapterGraph::from_molecule_blocks(parts->first, parts->second, nullptr);
  ASSERT_TRUE(g.has_value());
  using P = std::pair<uint32_t, uint32_t>;
  // Each entry is a pair of neighbour and bond index, in bond order. Atom 0 meets atom 1 through
  // bond 0 and atom 2 through bond 2.
  EXPECT_EQ(g->adjacency[0], (std::vector<P>{{1, 0}, {2, 2}}));
  EXPECT_EQ(g->adjacency[2], (std::vector<P>{{1, 1}, {0, 2}}));
  EXPECT_EQ(AdapterGraph::bond_between(g->adjacency, 2, 0), 2u);
  // An atom has no bond to itself here, so the lookup gives nullopt rather than an index.
  EXPECT_EQ(AdapterGraph::bond_between(g->adjacency, 0, 0), std::nullopt);
  EXPECT_TRUE(g->coordinates.empty());
  // Building the graph does not compute valences; the field stays unset.
  EXPECT_FALSE(g->atoms[0].explicit_valence.has_value());
}

TEST(AdapterGraph, ChoosesTheConformerTheInchiEngineSees) {
  auto parts = toolkit::molecule_parts_from_graph(graph_of({6, 8}, {{0, 1, 1}}));
  ASSERT_TRUE(parts.has_value());
  model::CoordinateBlock flat;
  flat.conformers_2d.push_back(model::Conformer2D{0, {{1.0, 2.0}, {3.0, 4.0}}, {}});
  auto g = AdapterGraph::from_molecule_blocks(parts->first, flat, nullptr);
  ASSERT_TRUE(g.has_value());
  ASSERT_EQ(g->coordinates.size(), 1u);
  // 2D points are widened with a zero z, so (3, 4) becomes (3, 4, 0).
  EXPECT_EQ(g->coordinates[0][1], (std::array<double, 3>{3.0, 4.0, 0.0}));

  model::CoordinateBlock mixed = flat;
  // Now there is one 2D and one 3D conformer, with nothing to say which was read first. The build
  // fails instead of picking one.
  mixed.conformers_3d.push_back(model::Conformer3D{1, true, {{0, 0, 0}, {1, 1, 1}}, {}});
  auto refused = AdapterGraph::from_molecule_blocks(parts->first, mixed, nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "mixed coordinate collections lack their source conformer order");

  // The first conformer read was 3D, but none is stored: no fallback to 2D.
  mixed.conformers_3d.clear();
  mixed.source_conformer_order = std::vector{model::CoordinateDimension::ThreeD};
  auto none = AdapterGraph::from_molecule_blocks(parts->first, mixed, nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->coordinates.empty());
}

// A graph refreshed in place must equal one built afresh, whichever of the
// two was larger: no adjacency entry, stereo atom or rank may survive from
// the lists it wrote over.
TEST(AdapterGraph, RefreshWritesOverTheGraphsListsAsAFreshBuildWould) {
  // The ring has four atoms, four bonds, stereo atoms and a rank. The chain has two atoms and one
  // bond, written from atom 1 to atom 0. Refreshing one into the other therefore both shrinks and
  // grows the lists.
  auto ring = graph_of({6, 6, 6, 8}, {{0, 1, 1}, {1, 2, 2}, {0, 2, 1}, {2, 3, 1}});
  ring.bonds[1].stereo_atoms = {0, 3};
  ring.bonds[1].stereo = static_cast<uint8_t>(model::BondStereo::Cis);
  ring.atoms[3].cip_rank = 7;
  auto chain = graph_of({7, 6}, {{1, 0, 1}});
  auto ring_parts = toolkit::molecule_parts_from_graph(ring);
  auto chain_parts = toolkit::molecule_parts_from_graph(chain);
  ASSERT_TRUE(ring_parts.has_value() && chain_parts.has_value());
  for (const auto* pair : {&*ring_parts, &*chain_parts}) {
    // All four pairings run, including each graph refreshed from its own topology.
    for (const auto* other : {&*ring_parts, &*chain_parts}) {
      auto fresh = AdapterGraph::from_molecule_blocks(pair->first, pair->second, nullptr);
      auto refreshed = AdapterGraph::from_molecule_blocks(other->first, other->second, nullptr);
      ASSERT_TRUE(fresh.has_value() && refreshed.has_value());
      ASSERT_TRUE(refreshed->refresh_from_topology(pair->first, nullptr).has_value());
      EXPECT_EQ(refreshed->atoms, fresh->atoms);
      EXPECT_EQ(refreshed->bonds, fresh->bonds);
      EXPECT_EQ(refreshed->adjacency, fresh->adjacency);
    }
  }
  auto with_ranks = AdapterGraph::from_molecule_blocks(ring_parts->first, ring_parts->second, nullptr);
  EXPECT_EQ(with_ranks->atoms[3].cip_rank, 7u);
  EXPECT_EQ(with_ranks->bonds[1].stereo_atoms, (std::vector<uint32_t>{0, 3}));
  // The topology still holds rank 7; with CipRanks::Ignore the graph leaves the field unset
  // instead of copying it.
  auto without = AdapterGraph::from_molecule_blocks(ring_parts->first, ring_parts->second, nullptr,
                                                    CipRanks::Ignore);
  EXPECT_EQ(without->atoms[3].cip_rank, std::nullopt);
}

TEST(AdapterGraph, ErrorTextNamesBondAtomAndCount) {
  // The fields are given as bond, count, atom, but the text prints the atom before the count: 5 is
  // the atom count and 7 the atom index.
  EXPECT_EQ((AdapterGraphError{3, 5, 7}.text()),
            "AdapterGraphError { bond_index: 3, atom_index: 7, atom_count: 5 }");
}

// One graph is used throughout. Each bad value is put right before the next is set, so every
// message belongs to the newest one. 200 lies above and -200 below what the model's charge can
// hold.
TEST(Toolkit, RefusesValuesTheModelCannotHold) {
  auto g = graph_of({119}, {});
  EXPECT_EQ(toolkit::molecule_parts_from_graph(g).error().message, "invalid atomic number: 119");
  g.atoms[0].atomic_number = 6;
  g.atoms[0].formal_charge = 200;
  EXPECT_EQ(toolkit::molecule_parts_from_graph(g).error().message, "number too large to fit in target type");
  g.atoms[0].formal_charge = -200;
  EXPECT_EQ(toolkit::molecule_parts_from_graph(g).error().message, "number too small to fit in target type");
  g.atoms[0].formal_charge = 0;
  // valence_facts fails until update_valences has filled in the valences, so the order of these
  // two calls matters.
  EXPECT_FALSE(toolkit::valence_facts(g.atoms).has_value());
  ASSERT_TRUE(toolkit::update_valences(g).has_value());
  EXPECT_TRUE(toolkit::valence_facts(g.atoms).has_value());
}

// The fixture sets no_implicit, so the first count is just the 2 explicit hydrogens. Once the flag
// is cleared, a missing implicit count is an error, not zero. With 1 implicit hydrogen the sum is
// 2 + 1 = 3.
TEST(TotalHydrogenCount, NeedsImplicitCountsUnlessNoImplicit) {
  auto g = graph_of({6}, {});
  g.atoms[0].explicit_hydrogens = 2;
  EXPECT_EQ(total_hydrogen_count(g.atoms, 0).value(), 2u);
  g.atoms[0].no_implicit = false;
  EXPECT_EQ(total_hydrogen_count(g.atoms, 0).error().message, "implicit valence is not initialized");
  g.atoms[0].implicit_hydrogens = 1;
  EXPECT_EQ(total_hydrogen_count(g.atoms, 0).value(), 3u);
  // The graph has one atom, so index 1 is the first one out of range.
  EXPECT_EQ(total_hydrogen_count(g.atoms, 1).error().message, "atom index out of range");
}

}  // namespace
}  // namespace brevantis::inchi
