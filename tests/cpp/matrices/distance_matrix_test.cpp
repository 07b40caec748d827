/*
 * Checks bond-path and Euclidean distance matrices against small cases worked out by hand.
 * Successful path matrices go through matrix_of, while cases that expect an error call
 * distance_matrix directly and compare the exact message. Expected values are flat row lists, so
 * with n atoms the entry for row i and column j sits at i * n + j. The Floyd-Warshall test
 * supplies its own starting matrix, which the call updates in place, and reads routes from the
 * returned predecessors.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "../paths/graph_fixtures.hpp"
#include "matrices/distance_matrix.hpp"

namespace brevantis::matrices {
namespace {

using graph_testing::graph;
using model::BondOrder;
using model::testing::bond;

constexpr double kU = kUnreachable;
constexpr double kInf = std::numeric_limits<double>::infinity();

DistanceMatrix matrix_of(const model::TopologyBlock& t, DistanceMatrixOptions options = {}) {
  auto r = distance_matrix(t, options);
  // EXPECT is needed because ASSERT cannot be used in a function that returns a value. The
  // streamed error() is evaluated only on failure; the caller then goes on with an empty matrix.
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return r.value_or(DistanceMatrix{});
}

TEST(DistanceMatrix, GraphDistances) {
  EXPECT_EQ(matrix_of(graph(0, {})), (DistanceMatrix{{}, 0}));
  EXPECT_EQ(matrix_of(graph(2, {})).values, (std::vector<double>{0, kU, kU, 0}));
  const model::TopologyBlock chain = graph(3, {{0, 1}, {1, 2}});
  EXPECT_EQ(matrix_of(chain).values, (std::vector<double>{0, 1, 2, 1, 0, 1, 2, 1, 0}));

  // Active atoms become rows in list order; an inactive atom breaks routes.
  DistanceMatrixOptions two;
  two.active_atoms = {{2, 0}};
  EXPECT_EQ(matrix_of(chain, two), (DistanceMatrix{{0, kU, kU, 0}, 2}));
  // Only the selected bonds join active atoms.
  DistanceMatrixOptions one_bond;
  one_bond.active_atoms = {{0, 1, 2}};
  one_bond.active_bonds = {{1}};
  // Bond 1 joins atoms 1 and 2, so atom 0 keeps only its zero diagonal.
  EXPECT_EQ(matrix_of(chain, one_bond).values, (std::vector<double>{0, kU, kU, kU, 0, 1, kU, 1, 0}));
}

TEST(DistanceMatrix, BondOrderAndAtomWeights) {
  DistanceMatrixOptions weighted;
  weighted.use_bond_order = true;

  std::vector<model::Bond> ring;
  for (size_t i = 0; i < 6; ++i) {
    ring.push_back(bond(i, i, (i + 1) % 6, BondOrder::Aromatic));
    ring.back().is_aromatic = true;
  }
  const DistanceMatrix benzene = matrix_of(graph(6, ring), weighted);
  // With bond orders in use a bond's length is 1 / order: 1 / 1.5 for aromatic, and three such
  // bonds make 2 across the ring.
  EXPECT_DOUBLE_EQ(benzene.at(0, 1), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(benzene.at(0, 3), 2.0);

  EXPECT_EQ(matrix_of(graph(2, {bond(0, 0, 1, BondOrder::Double)}), weighted).at(0, 1), 0.5);
  // An ionic bond is infinitely long; a route through it stays unreachable.
  EXPECT_EQ(matrix_of(graph(2, {bond(0, 0, 1, BondOrder::Ionic)}), weighted).at(0, 1), kInf);
  const DistanceMatrix ionic =
      matrix_of(graph(3, {bond(0, 0, 1, BondOrder::Ionic), bond(1, 1, 2)}), weighted);
  // Infinity plus 1 is still infinity, which is never less than the starting value, so the route
  // through atom 1 cannot replace kUnreachable.
  EXPECT_EQ(ionic.at(0, 2), kU);
  EXPECT_EQ(ionic.at(1, 2), 1.0);

  auto three_centre = distance_matrix(graph(2, {bond(0, 0, 1, BondOrder::ThreeCenter)}), weighted);
  ASSERT_FALSE(three_centre.has_value());
  EXPECT_EQ(three_centre.error().message(), "bond 0 has source-unsupported matrix bond order ThreeCenter");
  // The aromatic flag wins over the stored order: the order refused above now gives 2/3.
  model::Bond flagged = bond(0, 0, 1, BondOrder::ThreeCenter);
  flagged.is_aromatic = true;
  EXPECT_DOUBLE_EQ(matrix_of(graph(2, {flagged}), weighted).at(0, 1), 2.0 / 3.0);

  DistanceMatrixOptions atoms;
  atoms.use_atom_weights = true;
  const DistanceMatrix diagonal = matrix_of(graph(3, {{0, 1}, {1, 2}}, {6, 8, 0}), atoms);
  // The diagonal is 6 divided by the atom's number: 6/6, 6/8 and 6/0. Routes do not pick up these
  // weights, so 0 to 2 stays at two bonds.
  EXPECT_EQ(diagonal.at(0, 0), 1.0);
  EXPECT_EQ(diagonal.at(1, 1), 0.75);
  EXPECT_EQ(diagonal.at(2, 2), kInf);
  EXPECT_EQ(diagonal.at(0, 2), 2.0);
}

TEST(DistanceMatrix, SelectionErrorsComeInStepOrder) {
  const model::TopologyBlock chain = graph(3, {{0, 1}, {1, 2}});
  struct Case {
    std::optional<std::vector<size_t>> atoms, bonds;
    const char* message;
  };
  // Some rows break two rules to pin which is reported: bond 9 is also out of range, the repeated
  // bond 1 also lacks atom 2, and with only atom 0 active both ends of bond 1 are absent but the
  // begin atom is named.
  const Case cases[] = {
      {std::nullopt, {{9}}, "active bonds require an active atom selection"},
      {{{0, 5}}, std::nullopt, "active atom at position 1 is 5, outside 3 atoms"},
      {{{0, 0}}, std::nullopt, "active atom 0 is repeated at positions 0 and 1"},
      {{{0, 1}}, {{0, 7}}, "active bond at position 1 is 7, outside 2 bonds"},
      {{{0, 1}}, {{1, 1}}, "active bond 1 is repeated at positions 0 and 1"},
      {{{0, 1}}, {{1}}, "active bond 1 end endpoint atom 2 is absent from active atoms"},
      {{{0}}, {{1}}, "active bond 1 begin endpoint atom 1 is absent from active atoms"},
  };
  for (const Case& c : cases) {
    DistanceMatrixOptions options;
    options.active_atoms = c.atoms;
    options.active_bonds = c.bonds;
    auto r = distance_matrix(chain, options);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(FloydWarshall, PredecessorsFollowTheFirstShortestRoute) {
  // Square 0-1-2-3-0: both routes from 0 to 2 are two bonds; the one through
  // the lower intermediate (1) is found first and ties keep it.
  std::vector<double> d{0, 1, kU, 1, 1, 0, 1, kU, kU, 1, 0, 1, 1, kU, 1, 0};
  const std::vector<size_t> all{0, 1, 2, 3};
  auto pred = floyd_warshall(4, d, all);
  ASSERT_TRUE(pred.has_value());
  EXPECT_EQ(d[0 * 4 + 2], 2.0);
  EXPECT_EQ((*pred)[0 * 4 + 2], 1);
  // -1 marks the diagonal and, as below, unreachable pairs; only the distances tell them apart.
  EXPECT_EQ((*pred)[0 * 4 + 0], -1);
  EXPECT_EQ((*pred)[2 * 4 + 0], 1);

  std::vector<double> unreachable{0, kU, kU, 0};
  auto apart = floyd_warshall(2, unreachable, std::vector<size_t>{0, 1});
  EXPECT_EQ(*apart, (std::vector<int32_t>{-1, -1, -1, -1}));

  // The square of 2^33 is 2^66, too large for a 64-bit size. The matrix passed is empty, so the
  // refusal must come before any element is read.
  auto huge = floyd_warshall(size_t{1} << 33, {}, {});
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().kind(), "MatrixDimensionOverflow");
}

TEST(DistanceMatrix3d, EuclideanDistancesOfTheChosenConformer) {
  const std::vector<model::Atom> atoms = model::testing::atoms(2);
  const std::vector<model::Conformer3D> conformers{{4, true, {{0, 0, 0}, {1, 2, 2}}, {}},
                                                   {7, true, {{0, 0, 0}, {0, 0, 5}}, {}}};
  auto first = distance_matrix_3d(atoms, conformers, {});
  ASSERT_TRUE(first.has_value());
  // The default options take conformer 4 here: sqrt(1 + 4 + 4) = 3.
  EXPECT_EQ(first->values, (std::vector<double>{0, 3, 3, 0}));
  DistanceMatrix3dOptions seventh{7, true};
  // The second option changes only the diagonal, from 0 to 1.
  EXPECT_EQ(distance_matrix_3d(atoms, conformers, seventh)->values, (std::vector<double>{1, 5, 5, 1}));

  // With no conformers, the error depends on whether an id was asked for.
  auto missing = distance_matrix_3d(atoms, {}, DistanceMatrix3dOptions{3, false});
  EXPECT_EQ(missing.error().message(), "3D conformer id 3 was not found");
  auto none = distance_matrix_3d(atoms, {}, {});
  EXPECT_EQ(none.error().message(), "no 3D conformer is available");
}

}  // namespace
}  // namespace brevantis::matrices
