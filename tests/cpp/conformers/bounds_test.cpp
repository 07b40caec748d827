/*
 * Checks distance bounds from the bottom up: storing a range for one pair, tightening a matrix by
 * the triangle inequality, merging ranges, and then the finished matrix of small molecules. The
 * lower tests write their bounds by hand into a reset matrix, while the molecule tests read SMILES
 * and go through the whole calculation. Smoothing is the last step there, so a value worked out
 * from bond lengths and angles is expected exactly only for pairs that smoothing leaves alone.
 * Failures are compared by their full message, so the wording is part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../forcefield/uff_fixtures.hpp"
#include "conformers/bounds_entry.hpp"
#include "conformers/bounds_matrix.hpp"
#include "conformers/graph_bounds.hpp"

namespace brevantis::conformers {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// After reset() each pair runs from 0 to 1000, the values that count as unset. value() throws if
// the dimension is refused.
BoundsMatrix reset_matrix(uint64_t n) {
  auto m = BoundsMatrix::new_(n).value();
  m.reset();
  return m;
}

TEST(BoundsMatrix, SetBoundPairOnlyWidensTheStoredRange) {
  auto m = reset_matrix(3);
  // The first range replaces the unset values outright. Were it merged by minimum and maximum like
  // the later ones, the lower bound would stay at 0.
  ASSERT_TRUE(bounds::set_bound_pair(m, 0, 2, 2.0, 3.0));
  EXPECT_EQ(m.lower(0, 2), 2.0);
  EXPECT_EQ(m.upper(0, 2), 3.0);
  // The order of the two atoms does not matter: (2, 0) is the same pair as (0, 2).
  ASSERT_TRUE(bounds::set_bound_pair(m, 2, 0, 1.8, 3.4));
  EXPECT_EQ(m.lower(0, 2), 1.8);
  EXPECT_EQ(m.upper(0, 2), 3.4);
  ASSERT_TRUE(bounds::set_bound_pair(m, 0, 2, 2.2, 2.9));
  EXPECT_EQ(m.lower(0, 2), 1.8);
  EXPECT_EQ(m.upper(0, 2), 3.4);
  // An unset lower bound keeps the old one; an unset upper bound never
  // replaces a set one.
  ASSERT_TRUE(bounds::set_bound_pair(m, 0, 2, 0.0, 5000.0));
  EXPECT_EQ(m.lower(0, 2), 1.8);
  EXPECT_EQ(m.upper(0, 2), 3.4);
  // The two ends are handled separately: the lower 0.0 is passed over while the upper bound widens
  // from 3.4 to 4.0.
  ASSERT_TRUE(bounds::set_bound_pair(m, 0, 2, 0.0, 4.0));
  EXPECT_EQ(m.upper(0, 2), 4.0);
}

TEST(BoundsMatrix, RefusedRequestsAndIndices) {
  auto m = reset_matrix(5);
  // A lower bound of 0.0 is refused here because the pair has no stored one to fall back on; with
  // 1.8 stored, the same request is accepted.
  EXPECT_EQ(bounds::set_bound_pair(m, 0, 1, 0.0, 3.0).error().message(),
            "invalid distance bounds: bad lower bound for atom pair (0, 1); requested lower=0.000000, "
            "upper=3.000000, current lower=0.000000, current upper=1000.000000");
  // The upper bound must be strictly greater, so equal ends are refused. The message names the
  // atoms in the caller's order.
  EXPECT_EQ(
      bounds::set_bound_pair(m, 1, 0, 2.0, 2.0).error().message(),
      "invalid distance bounds: upper bound not greater than lower bound for atom pair (1, 0); requested "
      "lower=2.000000, upper=2.000000, current lower=0.000000, current upper=1000.000000");
  EXPECT_FALSE(bounds::set_bound_pair(m, 0, 1, NAN, 3.0));
  // The larger index is the row for a lower bound and the column for an upper one, so the same bad
  // atom can be reported on either axis.
  EXPECT_EQ(bounds::set_bound_pair(m, 0, 5, 1.0, 3.0).error().message(),
            "distance bounds storage: IndexOutOfBounds { axis: Row, index: 5, dimension: 5 }");
  // Sorted, the pair is row 6 and column 7. The row is checked first, so 6 is the index named.
  EXPECT_EQ(m.upper_bound(7, 6).error().message(), "IndexOutOfBounds { axis: Row, index: 6, dimension: 5 }");
  EXPECT_EQ(m.upper_bound(1, 7).error().message(),
            "IndexOutOfBounds { axis: Column, index: 7, dimension: 5 }");
  EXPECT_EQ(m.lower_bound(1, 7).error().message(), "IndexOutOfBounds { axis: Row, index: 7, dimension: 5 }");
  EXPECT_EQ(BoundsMatrix::new_(uint64_t{1} << 32).error().message(),
            "DimensionOverflow { dimension: 4294967296 }");
  EXPECT_TRUE(BoundsMatrix::new_(0)->cells().empty());
}

// Smoothing works in place. A matrix that has failed is already altered, and must be built again
// before another attempt.
TEST(TriangleSmoothing, TightensAndReportsInconsistency) {
  auto m = reset_matrix(3);
  m.upper(0, 1) = m.upper(1, 2) = 1.0;
  m.lower(0, 1) = m.lower(1, 2) = 0.5;
  m.upper(0, 2) = 5.0;
  m.lower(0, 2) = 0.5;
  EXPECT_TRUE(bounds::triangle_smooth_bounds(m, 0.0));
  // Atom 1 links the pair: 1.0 + 1.0 = 2.0 replaces the looser 5.0.
  EXPECT_DOUBLE_EQ(m.upper(0, 2), 2.0);

  auto bad = reset_matrix(3);
  bad.upper(0, 1) = bad.upper(1, 2) = 1.0;
  bad.lower(0, 1) = bad.lower(1, 2) = 0.5;
  // Atoms 0 and 2 are to be 3.0 apart, but the bounds through atom 1 allow 2.0. Smoothing raises
  // the lower bound of 1-2 to 3.0 - 1.0 = 2.0, above its upper bound of 1.0, and reports failure.
  bad.lower(0, 2) = 3.0;
  EXPECT_FALSE(bounds::triangle_smooth_bounds(bad, 0.0));
  EXPECT_DOUBLE_EQ(bad.lower(1, 2), 2.0);  // the change that broke it stays

  // A lower bound 2.5% above its upper bound is repaired only with a tolerance.
  auto slight = [] {
    // The lower bound of 1-2 becomes 3.9 - 1.9 = 2.0, against an upper bound of 1.95.
    auto s = reset_matrix(3);
    s.upper(0, 1) = 4.0;
    s.lower(0, 1) = 4.0 - 0.1;
    s.upper(0, 2) = 1.9;
    s.lower(0, 2) = 1.0;
    s.upper(1, 2) = 1.95;
    s.lower(1, 2) = 1.0;
    return s;
  };
  auto repaired = slight();
  EXPECT_TRUE(bounds::triangle_smooth_bounds(repaired, 0.05));
  // After the repair both ends coincide, so a smoothed pair may have no width, although
  // set_bound_pair would refuse such a range.
  EXPECT_DOUBLE_EQ(repaired.upper(1, 2), repaired.lower(1, 2));
  auto strict = slight();
  EXPECT_FALSE(bounds::triangle_smooth_bounds(strict, 0.0));
}

TEST(MergeBounds, IntersectionOfOverlapsHullOfDisjoint) {
  using graph_bounds::MergedBounds;
  struct Case {
    const char* name;
    std::vector<MergedBounds> in;
    double lower, upper;
  };
  // The disjoint ranges are given with the higher one first, so the result cannot rest on sorted
  // input. Ranges 1 to 3 and 2 to 4 share 2 to 3; ranges 3 to 4 and 1 to 2 share nothing and give
  // the span 1 to 4.
  const std::vector<Case> cases{
      {"one", {{1.0, 2.0, 0, 3}}, 1.0, 2.0},
      {"disjoint", {{3.0, 4.0, 0, 3}, {1.0, 2.0, 0, 3}}, 1.0, 4.0},
      {"overlapping", {{1.0, 3.0, 0, 3}, {2.0, 4.0, 0, 3}}, 2.0, 3.0},
  };
  for (const auto& c : cases) {
    auto m = graph_bounds::merge_bounds(c.in);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->lower, c.lower) << c.name;
    EXPECT_EQ(m->upper, c.upper) << c.name;
  }
  // An empty list has neither intersection nor span, so it is an error and not a default range.
  EXPECT_EQ(graph_bounds::merge_bounds({}).error().message(), "Cannot merge empty list of bounds");
}

// Bounds of small molecules read without hydrogens (the test UFF table has
// every label they need).
struct Bounds {
  // Upper bounds lie above the diagonal and lower bounds below it. The accessors sort the indices,
  // so lower(0, 2) reads rows[2][0] and callers may name a pair either way.
  std::vector<std::vector<double>> rows;
  double upper(size_t i, size_t j) const { return rows[std::min(i, j)][std::max(i, j)]; }
  double lower(size_t i, size_t j) const { return rows[std::max(i, j)][std::min(i, j)]; }
};

Bounds bounds_of(std::string_view smiles) {
  const auto mol = forcefield::uff::testing::Molecule::read(smiles);
  auto rows = bounds::dg_bounds_matrix(mol.topology(), forcefield::uff::testing::table());
  EXPECT_TRUE(rows.has_value()) << smiles << ": " << rows.error().message();
  return {*rows};
}

TEST(DgBoundsMatrix, ChainBoundsFromRestLengthsAnglesAndTorsions) {
  const double r = 2 * 0.757;  // C_3-C_3 rest length
  // The law of cosines with two equal sides: 2r²(1 - cos θ). The low end takes short bonds and the
  // angle less 0.035 radians, the high end long bonds and the angle plus as much, which gives
  // about 2.43 to 2.52.
  const double lo13 = std::sqrt(2 * (r - 0.01) * (r - 0.01) * (1 - std::cos(109.5 * kDeg - 0.035)));
  const double hi13 = std::sqrt(2 * (r + 0.01) * (r + 0.01) * (1 - std::cos(109.5 * kDeg + 0.035)));
  const auto ethane = bounds_of("CC");
  EXPECT_DOUBLE_EQ(ethane.upper(0, 1), r + 0.01);
  EXPECT_DOUBLE_EQ(ethane.lower(0, 1), r - 0.01);
  EXPECT_EQ(ethane.rows[0][0], 0.0);

  const auto propane = bounds_of("CCC");
  EXPECT_DOUBLE_EQ(propane.lower(0, 2), lo13);
  EXPECT_DOUBLE_EQ(propane.upper(2, 0), hi13);

  const auto butane = bounds_of("CCCC");
  const double t_lo = 109.5 * kDeg - 0.035, t_hi = 109.5 * kDeg + 0.035;
  // No torsion is preferred in butane, so the range runs from cis with everything short to trans
  // with everything long.
  EXPECT_DOUBLE_EQ(butane.lower(0, 3), graph_bounds::cis_distance(r - 0.01, r - 0.01, r - 0.01, t_lo, t_lo));
  EXPECT_DOUBLE_EQ(butane.upper(0, 3),
                   graph_bounds::trans_distance(r + 0.01, r + 0.01, r + 0.01, t_hi, t_hi));

  // Pentane's 1-5 pair gets a van der Waals lower bound and a smoothed upper one.
  const auto pentane = bounds_of("CCCCC");
  // Atoms four bonds apart keep 0.7 of the sum of their radii, here 2.38.
  EXPECT_DOUBLE_EQ(pentane.lower(0, 4), 0.7 * (1.7 + 1.7));
  EXPECT_LE(pentane.upper(0, 4), pentane.upper(0, 3) + pentane.upper(3, 4));
}

TEST(DgBoundsMatrix, AmidesAreHeldTrans) {
  // C0-N1-C2(-C3)=O4: the N-methyl is trans to the acetyl methyl and cis to
  // the carbonyl oxygen.
  const auto amide = bounds_of("CNC(C)=O");
  EXPECT_GT(amide.lower(0, 3), 3.4);
  EXPECT_LT(amide.upper(0, 4), 3.1);
  // A torsion left open would span the whole way from cis to trans; a narrow range shows that it
  // is held.
  EXPECT_LT(amide.upper(0, 3) - amide.lower(0, 3), 0.5);
}

TEST(DgBoundsMatrix, RingBounds) {
  const auto cyclohexane = bounds_of("C1CCCCC1");
  const auto propane = bounds_of("CCC");
  // A six-membered ring of sp3 atoms keeps the tetrahedral angle, so its 1-3 pairs match those of
  // an open chain.
  EXPECT_DOUBLE_EQ(cyclohexane.lower(0, 2), propane.lower(0, 2));
  EXPECT_DOUBLE_EQ(cyclohexane.upper(0, 2), propane.upper(0, 2));
  EXPECT_LT(cyclohexane.lower(0, 3), cyclohexane.upper(0, 3));

  // Benzene is planar: the para pair is cis twice over, near twice the bond.
  const auto benzene = bounds_of("c1ccccc1");
  // The middle of the bond range stands for the side of the hexagon, whose long diagonal is twice
  // the side.
  const double d = 0.5 * (benzene.upper(0, 1) + benzene.lower(0, 1));
  EXPECT_NEAR(0.5 * (benzene.upper(0, 3) + benzene.lower(0, 3)), 2 * d, 0.05);
  EXPECT_LT(benzene.upper(0, 3) - benzene.lower(0, 3), 0.25);
  for (size_t i = 0; i < 6; ++i) {
    // No pair may end with its bounds crossed, not only the para pair.
    for (size_t j = i + 1; j < 6; ++j) EXPECT_LE(benzene.lower(i, j), benzene.upper(i, j));
  }
}

TEST(DgBoundsMatrix, Failures) {
  const auto empty = forcefield::uff::testing::Molecule::read("");
  EXPECT_EQ(bounds::dg_bounds_matrix(empty.topology(), forcefield::uff::testing::table()).error().message(),
            "molecule has no atoms");
  // Without a table given, the built-in UFF rest lengths.
  const auto ethane = forcefield::uff::testing::Molecule::read("CC");
  auto builtin = bounds::dg_bounds_matrix(ethane.topology());
  ASSERT_TRUE(builtin.has_value()) << builtin.error().message();
  // Row 0, column 1 lies above the diagonal, so this is the upper bound: 1.514 + 0.01 = 1.524.
  EXPECT_DOUBLE_EQ((*builtin)[0][1], 2 * 0.757 + 0.01);
}

}  // namespace
}  // namespace brevantis::conformers
