/*
 * Tests valence and aromaticity questions asked of a query graph instead of a molecule. The helper
 * builds a graph from elements and bonds, and the tests then change single fields of it. The
 * questions are put both to rows prepared once from a graph and to the graph itself, and bad atom
 * indices and broken bonds must come back as errors.
 */
#include "valence/valence_query.hpp"

#include <gtest/gtest.h>

namespace brevantis::valence {
namespace {

using model::BondOrder;

// A query over atoms of the given elements joined by the given bonds.
model::query::QueryGraph query(std::vector<uint8_t> elements,
                               std::vector<std::tuple<size_t, size_t, BondOrder>> bonds) {
  // Ids are the positions in the lists, so the bond tuples can name atoms by index.
  std::vector<model::Atom> atoms;
  for (uint8_t z : elements) atoms.push_back(model::Atom::new_(AtomId(atoms.size()), z));
  std::vector<model::Bond> rows;
  for (auto [b, e, o] : bonds)
    rows.push_back(model::Bond::new_(BondId(rows.size()), AtomId(b), AtomId(e), o));
  // Parts that the graph rejects make value() throw, which fails the test at once.
  return model::query::QueryGraph::from_molecule_parts(std::move(atoms), std::move(rows), {}, {}, {},
                                                       std::nullopt, {}, {}, {})
      .value();
}

TEST(QueryValence, ExplicitValenceAndAromaticAtoms) {
  // Pyrrole-type nitrogen: two aromatic bonds and one explicit hydrogen.
  model::query::QueryGraph ring = query({7, 6, 6, 6, 6}, {{0, 1, BondOrder::Aromatic},
                                                          {1, 2, BondOrder::Aromatic},
                                                          {2, 3, BondOrder::Aromatic},
                                                          {3, 4, BondOrder::Aromatic},
                                                          {4, 0, BondOrder::Aromatic}});
  // Set before the rows are built from the graph, so that they include this hydrogen.
  ring.atoms[0].properties.explicit_hydrogens = 1;
  const auto rows = QueryValenceRows::from_graph(ring).value();
  // Carbon 1 reaches 3 from two aromatic bonds of 1.5 each. The nitrogen must also give 3,
  // although adding its hydrogen to the same sum would make 4.
  EXPECT_EQ(query_explicit_valence(rows, 0).value(), 3);
  EXPECT_EQ(query_explicit_valence(rows, 1).value(), 3);
  // The helper is given only elements and bond orders, so the aromatic bonds are all that marks
  // this atom here.
  EXPECT_TRUE(query_is_aromatic_atom(rows, 2).value());

  // Limits are not checked: a carbon with five bonds has valence 5.
  const model::query::QueryGraph crowded = query({6, 9, 9, 9, 9, 9}, {{0, 1, BondOrder::Single},
                                                                      {0, 2, BondOrder::Single},
                                                                      {0, 3, BondOrder::Single},
                                                                      {0, 4, BondOrder::Single},
                                                                      {0, 5, BondOrder::Single}});
  EXPECT_EQ(query_explicit_valence(crowded, 0).value(), 5);
  EXPECT_FALSE(query_is_aromatic_atom(crowded, 0).value());

  // Index 6 is the first one past the six atoms, 0 to 5.
  EXPECT_EQ(query_explicit_valence(crowded, 6).error().message(), "atom 6 is out of range for 6 atoms");
  model::query::QueryGraph broken = crowded;
  // Bond 1 joined atoms 0 and 2; its end now lies outside the graph. Atom 0 itself is in range, so
  // the error must be about the topology and not the index.
  broken.bonds[1].bond.end = AtomId(8);
  EXPECT_EQ(query_is_aromatic_atom(broken, 0).error().kind(), "InvalidTopology");
}

}  // namespace
}  // namespace brevantis::valence
