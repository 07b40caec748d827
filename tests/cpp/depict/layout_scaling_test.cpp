/*
 * Checks the fast paths of 2D layout against slow or exact answers. Both grids are compared with a
 * scan over all pairs, graph distances with the full matrix, and a large ring with the formula for
 * a regular polygon. The grid tests share one point generator and one helper that flattens a
 * grid's answers into index pairs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "depict/compute_2d.hpp"
#include "depict/graph_distances.hpp"
#include "depict/plane_grid.hpp"
#include "matrices/distance_matrix.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::depict {
namespace {

smiles::MoleculeParts parse(const std::string& text) {
  auto parsed = smiles::parse_smiles(text, {}, true);
  EXPECT_TRUE(parsed.has_value()) << text;
  return std::move(*parsed);
}

// Points in clusters, on cell borders and far out, where a grid can miss a
// pair if its cells are wrong.
std::vector<Point2D> scattered_points(uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> near(-3.0, 3.0), unit(0.0, 1.0);
  std::vector<Point2D> out;
  // 150 points in a 6 by 6 square is about four per unit cell, so many pairs are close.
  for (int i = 0; i < 150; ++i) out.push_back({near(random), near(random)});
  // Rounded x values are whole numbers from -3 to 3, multiples of the cell size 1.0 used for
  // points.
  for (int i = 0; i < 20; ++i) out.push_back({std::round(near(random)), near(random)});
  // At 1e13 a cell number no longer fits in 32 bits.
  for (int i = 0; i < 10; ++i) out.push_back({1e13 * unit(random), -2e13 * unit(random)});
  // Negative zero compares equal to zero, so it must find the same neighbours.
  out.push_back({-0.0, 0.0});
  return out;
}

using IndexPairs = std::vector<std::pair<size_t, size_t>>;

// The pairs of a grid, index by index, in the order the grid gives them.
template <class Grid>
IndexPairs pairs_of(const Grid& grid) {
  IndexPairs out;
  std::vector<size_t> partners;
  for (size_t i = 0; i < grid.size(); ++i) {
    // The point grid lists partners with a lower index and the segment grid those with a higher
    // one, so the loops in the two tests run j below i and above i to match. `partners` is reused,
    // so each call has to replace what the last one left.
    if constexpr (std::is_same_v<Grid, PlaneGrid>) {
      grid.near_before(i, partners);
    } else {
      grid.near_after(i, partners);
    }
    for (const size_t j : partners) out.emplace_back(i, j);
  }
  return out;
}

TEST(PlaneGrid, FindsEveryPairCloserThanTheCellAsAllPairsDo) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<Point2D> points = scattered_points(seed);
    const IndexPairs near = pairs_of(PlaneGrid(points, 1.0));
    // The binary search below needs sorted pairs, and sorting puts equal pairs side by side, where
    // adjacent_find sees a repeat.
    ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
    ASSERT_TRUE(std::adjacent_find(near.begin(), near.end()) == near.end());
    for (size_t i = 0; i < points.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        // Only missing pairs count as errors: the grid may also list pairs at 1.0 or farther.
        if ((points[i] - points[j]).length() >= 1.0) continue;
        EXPECT_TRUE(std::binary_search(near.begin(), near.end(), std::pair{i, j})) << i << " " << j;
      }
    }
  }
}

TEST(SegmentGrid, FindsEveryPairWhoseBoxesMeetAsAllPairsDo) {
  for (uint32_t seed : {4u, 5u}) {
    const std::vector<Point2D> ends = scattered_points(seed);
    std::vector<std::pair<Point2D, Point2D>> segments;
    // The 181 points give 90 segments and the last point is left over. The ten far points become
    // five segments that can span trillions of cells.
    for (size_t k = 0; k + 1 < ends.size(); k += 2) segments.emplace_back(ends[k], ends[k + 1]);
    // A long segment and one of zero length.
    segments.emplace_back(Point2D{-100, 0}, Point2D{100, 0.5});
    segments.emplace_back(Point2D{0.5, 0.5}, Point2D{0.5, 0.5});
    const IndexPairs near = pairs_of(SegmentGrid(segments, 2.0));
    ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
    ASSERT_TRUE(std::adjacent_find(near.begin(), near.end()) == near.end());
    // Boxes meet when their ranges overlap on both axes. Touching counts, so x ranges 0 to 1 and 1
    // to 2 meet. The ends come in no fixed order, hence the min and max.
    auto meet = [](const auto& s, const auto& t) {
      return std::min(s.first.x, s.second.x) <= std::max(t.first.x, t.second.x) &&
             std::min(t.first.x, t.second.x) <= std::max(s.first.x, s.second.x) &&
             std::min(s.first.y, s.second.y) <= std::max(t.first.y, t.second.y) &&
             std::min(t.first.y, t.second.y) <= std::max(s.first.y, s.second.y);
    };
    for (size_t i = 0; i < segments.size(); ++i) {
      for (size_t j = i + 1; j < segments.size(); ++j) {
        if (!meet(segments[i], segments[j])) continue;
        EXPECT_TRUE(std::binary_search(near.begin(), near.end(), std::pair{i, j})) << i << " " << j;
      }
    }
  }
}

TEST(GraphDistances, AgreeWithTheDistanceMatrix) {
  // Fragments, rings and a cage; sources asked in an order that reuses and
  // replaces the kept rows.
  for (const char* text : {"CC(C)C1CCC(O)CC1.N.[Na+]", "C12C3C4C1C5C2C3C45", "c1ccc2ccccc2c1CCN"}) {
    const smiles::MoleculeParts m = parse(text);
    const auto matrix = matrices::distance_matrix(m.topology, {});
    ASSERT_TRUE(matrix.has_value());
    const size_t n = m.topology.atom_count();
    GraphDistances distances(m.topology);
    for (size_t round = 0; round < 3; ++round) {
      for (size_t a = 0; a < n; ++a) {
        // The molecules have 12, 8 and 13 atoms, none a multiple of 7, so each round visits every
        // source once. With 12 atoms, round 0 starts 0, 7, 2, 9.
        const size_t from = (a * 7 + round) % n;
        // Pairs in different fragments are included, so both sides must give the same value where
        // no path exists.
        for (size_t to = 0; to < n; ++to) {
          EXPECT_EQ(distances.between(from, to), matrix->values[from * n + to])
              << text << " " << from << " " << to;
        }
      }
    }
  }
}

TEST(LayoutScaling, ALargeRingIsARegularPolygon) {
  // The layout of one ring of a thousand atoms: every bond 1.5 long, every
  // atom as far from the centre.
  const size_t n = 1000;
  // The first carbon and n - 1 more make n atoms. They are numbered along the ring, so neighbours
  // in `coords` are bonded.
  const smiles::MoleculeParts m = parse("C1" + std::string(n - 1, 'C') + "1");
  const auto c = compute_2d_coords(m.topology, m.properties, {});
  ASSERT_TRUE(c.has_value()) << c.error().message();
  // The mean of a regular polygon's corners is its centre.
  double cx = 0, cy = 0;
  for (const auto& p : c->coords) {
    cx += p[0] / n;
    cy += p[1] / n;
  }
  // A side of length s spans an angle of 2 pi / n, so s = 2 r sin(pi / n). For 1.5 and n = 1000
  // the radius is about 238.73.
  const double radius = 1.5 / (2 * std::sin(3.14159265358979323846 / n));
  for (size_t a = 0; a < n; ++a) {
    const auto& p = c->coords[a];
    // The remainder brings in the closing bond, from atom 999 back to atom 0.
    const auto& q = c->coords[(a + 1) % n];
    EXPECT_NEAR(std::hypot(p[0] - q[0], p[1] - q[1]), 1.5, 1e-6) << a;
    EXPECT_NEAR(std::hypot(p[0] - cx, p[1] - cy), radius, 1e-6) << a;
  }
}

}  // namespace
}  // namespace brevantis::depict
