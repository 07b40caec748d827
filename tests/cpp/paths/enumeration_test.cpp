/*
 * Checks the listing of linear paths and connected bond sets by length, as atom or bond indices,
 * under options for hydrogens, roots, ignored atoms and shortest paths. Small graphs pin exact
 * lists and their order. Larger fused, bridged and fully bonded graphs then compare the forms with
 * each other: nested lists, one flat buffer per size, and a visitor called with one span at a
 * time. A query graph built from a topology must give the same results as that topology.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "graph_fixtures.hpp"
#include "paths/enumeration.hpp"

namespace brevantis::paths {
namespace {

using graph_testing::graph;
using Lists = std::vector<std::vector<size_t>>;

// The paths of one length as plain index lists; the kind must match the mode.
Lists at(const PathsByLength& r, size_t length, GraphPath::Kind kind) {
  Lists out;
  const auto found = r.find(length);
  // A length without an entry reads as an empty list, so a check through this helper does not tell
  // an absent entry from an empty one.
  if (found == r.end()) return out;
  for (const GraphPath& p : found->second) {
    EXPECT_EQ(p.kind, kind);
    out.push_back(p.indices);
  }
  return out;
}

// Runs the enumeration and unwraps it. A failure is recorded with its message and an empty map is
// returned, so the calling test goes on to its own comparisons.
PathsByLength paths(const model::TopologyBlock& t, size_t lower, size_t upper,
                    PathEnumerationOptions o = {}) {
  auto r = find_paths_of_length(t, lower, upper, o);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return r.value_or(PathsByLength{});
}

constexpr auto kAtoms = GraphPath::Kind::Atoms;
constexpr auto kBonds = GraphPath::Kind::Bonds;

// Lengths count atoms in this mode and bonds otherwise: the chain 0-1-2 has length 3 here but
// length 2 as a bond path.
PathEnumerationOptions atom_mode() {
  PathEnumerationOptions o;
  o.atom_paths = true;
  return o;
}

TEST(PathEnumeration, ChainsAndRingsInLexicographicOrderWithoutReverses) {
  const model::TopologyBlock chain = graph(3, {{0, 1}, {1, 2}});
  const PathsByLength bonds = paths(chain, 1, 2);
  EXPECT_EQ(at(bonds, 1, kBonds), (Lists{{0}, {1}}));
  EXPECT_EQ(at(bonds, 2, kBonds), (Lists{{0, 1}}));
  EXPECT_EQ(paths(chain, 0, 2), bonds);  // no path has zero bonds
  EXPECT_TRUE(paths(chain, 0, 0).empty());
  EXPECT_EQ(at(paths(chain, 3, 3, atom_mode()), 3, kAtoms), (Lists{{0, 1, 2}}));

  const model::TopologyBlock triangle = graph(3, {{0, 1}, {1, 2}, {2, 0}});
  // The order follows the atoms walked, not the bond numbers: 0-1-2 gives {0, 1}, 0-2-1 gives {2,
  // 1} and 1-0-2 gives {0, 2}. The three reversed walks are left out.
  EXPECT_EQ(at(paths(triangle, 2, 2), 2, kBonds), (Lists{{0, 1}, {2, 1}, {0, 2}}));
  EXPECT_EQ(at(paths(triangle, 3, 3), 3, kBonds), (Lists{{0, 1, 2}}));
  // Only the largest length may close a ring.
  const PathsByLength closed = paths(triangle, 1, 4, atom_mode());
  // A closed ring repeats its first atom, so a triangle takes four entries in atom mode but three
  // in bond mode.
  EXPECT_EQ(at(closed, 4, kAtoms), (Lists{{0, 1, 2, 0}}));
  EXPECT_EQ(at(closed, 1, kAtoms), (Lists{{0}, {1}, {2}}));
  EXPECT_EQ(at(closed, 3, kAtoms).size(), 3u);

  // Star: no linear path of three bonds.
  EXPECT_TRUE(at(paths(graph(4, {{0, 1}, {0, 2}, {0, 3}}), 3, 3), 3, kBonds).empty());
}

TEST(PathEnumeration, ShortestRoutesHydrogensRootsAndIgnoredAtoms) {
  const model::TopologyBlock square = graph(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}});
  PathEnumerationOptions shortest = atom_mode();
  shortest.only_shortest_paths = true;
  // Four atoms in a row round the square span three bonds, yet their ends are bonded directly, so
  // no such path is a shortest one.
  EXPECT_TRUE(at(paths(square, 4, 4, shortest), 4, kAtoms).empty());
  // Opposite corners are two bonds apart either way round, and both of these equally short routes
  // are kept.
  EXPECT_EQ(at(paths(square, 3, 3, shortest), 3, kAtoms),
            (Lists{{0, 1, 2}, {0, 3, 2}, {1, 0, 3}, {1, 2, 3}}));

  // C-H: without hydrogens the hydrogen is a lone atom; shortest-path
  // filtering keeps its bond.
  const model::TopologyBlock ch = graph(2, {{0, 1}}, {6, 1});
  EXPECT_TRUE(at(paths(ch, 1, 1), 1, kBonds).empty());
  EXPECT_EQ(at(paths(ch, 1, 1, atom_mode()), 1, kAtoms), (Lists{{0}, {1}}));
  PathEnumerationOptions with_hs;
  with_hs.use_hs = true;
  EXPECT_EQ(at(paths(ch, 1, 1, with_hs), 1, kBonds), (Lists{{0}}));
  PathEnumerationOptions shortest_bonds;
  shortest_bonds.only_shortest_paths = true;
  EXPECT_EQ(at(paths(ch, 1, 1, shortest_bonds), 1, kBonds), (Lists{{0}}));

  const model::TopologyBlock chain = graph(3, {{0, 1}, {1, 2}});
  PathEnumerationOptions rooted = atom_mode();
  rooted.rooted_at_atom = 1;
  // A rooted path starts at the root, so {1, 0} keeps this direction although the unrooted listing
  // would start from atom 0.
  EXPECT_EQ(at(paths(chain, 2, 2, rooted), 2, kAtoms), (Lists{{1, 0}, {1, 2}}));
  // A root outside the graph gives an empty result, not an error.
  rooted.rooted_at_atom = 7;
  EXPECT_TRUE(at(paths(chain, 2, 2, rooted), 2, kAtoms).empty());
  PathEnumerationOptions ignoring;
  // Ignoring atom 2 takes bond 1 with it, which leaves bond 0 as the only path.
  ignoring.ignore_atoms = std::vector<bool>{false, false, true};
  EXPECT_EQ(at(paths(chain, 1, 2, ignoring), 1, kBonds), (Lists{{0}}));
  EXPECT_TRUE(at(paths(chain, 1, 2, ignoring), 2, kBonds).empty());

  // Asking for more bonds than the chain has succeeds with an empty list.
  auto none = find_all_paths_of_length(chain, 5, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(PathEnumeration, RangeAndMaskErrors) {
  const model::TopologyBlock chain = graph(3, {{0, 1}, {1, 2}});
  PathEnumerationOptions bad_mask;
  // One entry for three atoms. The same mask goes into both calls below, so only the range decides
  // which error is reported.
  bad_mask.ignore_atoms = std::vector<bool>{true};
  // The range is tested before the mask.
  EXPECT_EQ(find_paths_of_length(chain, 3, 2, bad_mask).error().message(),
            "path length range 3..=2 is invalid");
  EXPECT_EQ(find_paths_of_length(chain, 1, 2, bad_mask).error().message(),
            "bad ignoreAtoms size: 1 rows, expected 3");
  const size_t max = std::numeric_limits<size_t>::max();
  // The range max..=max is in order, so this error concerns the size of the length itself.
  EXPECT_EQ(find_paths_of_length(chain, max, max, {}).error().kind(), "LengthOverflow");
  EXPECT_EQ(find_subgraphs_of_length(chain, 2, 1, {}).error().kind(), "InvalidLengthRange");
}

// A bond set may branch, unlike a path: the star's three bonds form one subgraph here, though they
// hold no linear path of three bonds.
TEST(SubgraphEnumeration, EveryConnectedBondSetOnce) {
  const model::TopologyBlock triangle = graph(3, {{0, 1}, {1, 2}, {2, 0}});
  auto all = find_subgraphs_of_length(triangle, 1, 3, {});
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ((*all)[1], (Lists{{0}, {1}, {2}}));
  EXPECT_EQ((*all)[2], (Lists{{0, 1}, {0, 2}, {1, 2}}));
  EXPECT_EQ((*all)[3], (Lists{{0, 1, 2}}));

  const model::TopologyBlock star = graph(4, {{0, 1}, {0, 2}, {0, 3}});
  EXPECT_EQ(find_subgraphs_of_length(star, 3, 3, {})->at(3).size(), 1u);
  // Every size of the range has an entry.
  EXPECT_EQ(find_subgraphs_of_length(star, 4, 6, {})->size(), 3u);

  SubgraphEnumerationOptions rooted;
  rooted.rooted_at_atom = 3;
  // Lists begin with the bond at the root, bond 2, and are not sorted. The pair {0, 1} is absent
  // because it does not touch atom 3.
  EXPECT_EQ(find_subgraphs_of_length(star, 1, 2, rooted)->at(2), (Lists{{2, 1}, {2, 0}}));
  SubgraphEnumerationOptions ignoring;
  // Without atom 3 the star keeps bonds 0 and 1. Size 3 then cannot be filled but still has an
  // entry, which is why at(3) can be called below.
  ignoring.ignore_atoms = std::vector<bool>{false, false, false, true};
  EXPECT_EQ(find_subgraphs_of_length(star, 2, 3, ignoring)->at(2), (Lists{{0, 1}}));
  EXPECT_TRUE(find_subgraphs_of_length(star, 2, 3, ignoring)->at(3).empty());

  // Atom 1 is a hydrogen, so bond 0 is left out by default. The remaining bond keeps its index in
  // the source graph, hence {1} and not {0}.
  const model::TopologyBlock ch2 = graph(3, {{0, 1}, {0, 2}}, {6, 1, 6});
  EXPECT_EQ(find_subgraphs_of_length(ch2, 1, 2, {})->at(1), (Lists{{1}}));
}

// The one-buffer and visited forms hold the same lists in the same order as
// the list forms, under every option; a size without lists has no entry.
TEST(SubgraphEnumeration, OneBufferFormsListTheSame) {
  // A six-ring and a five-ring share the bond 3-4, with a tail at atom 8. Atom 10 is a hydrogen,
  // so 11 of the 12 bonds count unless hydrogens are used.
  const model::TopologyBlock fused =
      graph(11, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 3}, {8, 9}, {0, 10}},
            {6, 6, 6, 6, 6, 6, 6, 7, 6, 8, 1});
  // Joins the lists end to end, as the buffers store them. Nothing marks where one list stops, so
  // the buffer's size field is needed to cut it: with size 2, {0, 1, 0, 2} is two lists.
  const auto flat = [](const Lists& lists) {
    std::vector<uint32_t> out;
    for (const auto& l : lists) out.insert(out.end(), l.begin(), l.end());
    return out;
  };
  SubgraphEnumerationOptions rooted;
  rooted.rooted_at_atom = 8;
  rooted.use_hs = true;
  SubgraphEnumerationOptions ignoring;
  ignoring.ignore_atoms = std::vector<bool>(11, false);
  (*ignoring.ignore_atoms)[3] = true;
  for (const SubgraphEnumerationOptions& o : {SubgraphEnumerationOptions{}, rooted, ignoring}) {
    const SubgraphsBySize lists = find_subgraphs_of_length(fused, 2, 6, o).value();
    const BondListsBySize buffers = find_subgraph_lists(fused, 2, 6, o).value();
    size_t filled = 0;
    for (const auto& [size, list] : lists) {
      if (list.empty()) continue;
      ++filled;
      ASSERT_TRUE(buffers.contains(size)) << size;
      EXPECT_EQ(buffers.at(size).size, size);
      EXPECT_EQ(buffers.at(size).bonds, flat(list)) << size;
    }
    // Each filled size was found in the buffers above, so equal counts also rule out extra entries
    // there.
    EXPECT_EQ(buffers.size(), filled);
    // Visited one at a time, they come in the same order within each size.
    BondListsBySize visited;
    // Spans are sorted into buffers by their length, because the order is compared only within one
    // size. The contents are copied during the call, so nothing here depends on the span
    // afterwards.
    ASSERT_TRUE(visit_subgraphs(fused, 2, 6, o, [&](std::span<const uint32_t> s) {
                  BondLists& l = visited[s.size()];
                  l.size = s.size();
                  l.bonds.insert(l.bonds.end(), s.begin(), s.end());
                }).has_value());
    EXPECT_EQ(visited, buffers);
  }
  PathEnumerationOptions with_hs;
  with_hs.use_hs = true;
  for (const PathEnumerationOptions& o : {PathEnumerationOptions{}, with_hs}) {
    const PathsByLength lists = paths(fused, 1, 7, o);
    const BondListsBySize buffers = find_bond_path_lists(fused, 1, 7, o).value();
    // With equal counts and a lookup for each listed length, neither map can hold a length that
    // the other lacks.
    ASSERT_EQ(buffers.size(), lists.size());
    for (const auto& [length, list] : lists) EXPECT_EQ(buffers.at(length).bonds, flat(at(lists, length, kBonds)));
  }
  // A range far past the bond count costs nothing for the sizes it cannot fill.
  const size_t max = std::numeric_limits<size_t>::max() - 1;
  // The limit is one below the largest size_t, as that value itself is refused for path lengths.
  // Eleven bonds is all the graph can give without its hydrogen, so both calls must list the same
  // sets.
  EXPECT_EQ(find_subgraph_lists(fused, 1, max, {}).value(), find_subgraph_lists(fused, 1, 11, {}).value());
}

// Paths visited as they grow are those the levels list, in the same order
// within each length: the route of each bond set told from its own atoms
// matches the first of the routes the levels hold, on rings closed at the
// first atom or after a tail, fused and bridged rings, rooted or not.
TEST(PathEnumeration, VisitedPathsAreTheListedOnes) {
  const model::TopologyBlock fused = graph(
      11, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 3}, {8, 9}, {0, 10}},
      {6, 6, 6, 6, 6, 6, 6, 7, 6, 8, 1});
  // A cube with atoms numbered out of ring order and a tail on two corners.
  const model::TopologyBlock cube = graph(10, {{5, 2},
                                               {2, 7},
                                               {7, 0},
                                               {0, 5},
                                               {3, 6},
                                               {6, 1},
                                               {1, 4},
                                               {4, 3},
                                               {5, 3},
                                               {2, 6},
                                               {7, 1},
                                               {0, 4},
                                               {8, 7},
                                               {9, 8}});
  // Every pair bonded: many closures over one bond set.
  const model::TopologyBlock k5 =
      graph(5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}});
  // Builds default options and lets the given function change them, so each entry below names just
  // what differs from the defaults.
  const auto with = [](auto set) {
    PathEnumerationOptions o;
    set(o);
    return o;
  };
  const std::vector<PathEnumerationOptions> settings = {
      {},
      with([](auto& o) { o.use_hs = true; }),
      with([](auto& o) { o.only_shortest_paths = true; }),
      with([](auto& o) { o.rooted_at_atom = 3; }),
      with([](auto& o) { o.rooted_at_atom = 8; }),
      with([](auto& o) { o.rooted_at_atom = 0; }),
      with([](auto& o) {
        // Sized for the 11 atoms of the fused graph; the loop below cuts it to the atom count of
        // the graph in use. In the five-atom graph the mark on atom 6 is cut off, so nothing is
        // ignored there.
        o.ignore_atoms = std::vector<bool>(11, false);
        (*o.ignore_atoms)[6] = true;
      }),
  };
  // The upper limit matters beyond cutting the list, since a ring may close only at the largest
  // length: 4..6 can close the six-ring, while 6..9 lists only open paths of six bonds in it. The
  // range 0..2 includes a length that no bond path has.
  const std::pair<size_t, size_t> ranges[] = {{1, 7}, {2, 4}, {3, 3}, {4, 6}, {5, 5}, {6, 9}, {1, 1}, {0, 2}};
  for (const model::TopologyBlock* g : {&fused, &cube, &k5}) {
    // The options are copied for each graph because the mask is resized. With a reference, the cut
    // made for a small graph would carry over to later use.
    for (PathEnumerationOptions o : settings) {
      if (o.ignore_atoms) o.ignore_atoms->resize(g->atom_count());
      for (const auto& [lower, upper] : ranges) {
        const BondListsBySize listed = find_bond_path_lists(*g, lower, upper, o).value();
        BondListsBySize visited;
        ASSERT_TRUE(visit_bond_paths(*g, lower, upper, o, [&](std::span<const uint32_t> p) {
                      BondLists& l = visited[p.size()];
                      l.size = p.size();
                      l.bonds.insert(l.bonds.end(), p.begin(), p.end());
                    }).has_value());
        EXPECT_EQ(visited, listed) << g->atom_count() << " atoms, " << lower << ".." << upper;
      }
    }
  }
  const model::TopologyBlock chain = graph(3, {{0, 1}, {1, 2}});
  // The calls below are expected to fail, so the visitor has nothing to do.
  const auto none = [](std::span<const uint32_t>) {};
  EXPECT_EQ(visit_bond_paths(chain, 3, 2, {}, none).error().kind(), "InvalidLengthRange");
  PathEnumerationOptions bad_mask;
  bad_mask.ignore_atoms = std::vector<bool>{true};
  EXPECT_EQ(visit_bond_paths(chain, 1, 2, bad_mask, none).error().kind(), "IgnoredAtomMaskLength");
}

TEST(PathEnumeration, QueryGraphsGiveTheSamePaths) {
  const model::TopologyBlock triangle = graph(3, {{0, 1}, {1, 2}, {2, 0}});
  model::query::QueryGraph q;
  for (const model::Atom& a : triangle.atoms()) {
    model::query::QueryAtom row;
    row.id = a.id;
    q.atoms.push_back(row);
  }
  for (const model::Bond& b : triangle.bonds()) q.bonds.push_back(model::query::QueryBond{b});
  // The neighbour lists are derived from the bonds, so they are built after the bonds are in
  // place.
  q.adjacency = model::query::adjacency_of_bonds(3, q.bonds);
  // The query call is given no atom mode, yet its result must equal the topology's atom paths,
  // including the closed ring at length 4.
  EXPECT_EQ(find_query_paths_of_length(q, 1, 4, std::nullopt, std::nullopt, false).value(),
            paths(triangle, 1, 4, atom_mode()));
  EXPECT_EQ(find_subgraphs_of_length(q, 1, 3, {}).value(),
            find_subgraphs_of_length(triangle, 1, 3, {}).value());
  std::vector<uint32_t> visited;
  ASSERT_TRUE(visit_bond_paths(q, 1, 3, {}, [&](std::span<const uint32_t> p) {
                visited.insert(visited.end(), p.begin(), p.end());
              }).has_value());
  // The visitor goes depth first: {0}, {0, 1}, {0, 1, 2}, {2}, {2, 1}, {0, 2}, {1}. Lengths are
  // mixed, but the paths of two bonds keep their listed order {0, 1}, {2, 1}, {0, 2}.
  EXPECT_EQ(visited, (std::vector<uint32_t>{0, 0, 1, 0, 1, 2, 2, 2, 1, 0, 2, 1}));
}

}  // namespace
}  // namespace brevantis::paths
