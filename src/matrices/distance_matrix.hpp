#pragma once

// Dense square distance matrices over a molecule's atoms: graph distances
// (in bonds, or weighted by bond order) and Euclidean distances of one 3D
// conformer.

#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "matrices/matrix_errors.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"

namespace brevantis::matrices {

// The distance of two atoms that no usable chain of bonds joins. A sentinel
// compared by exact equality, not infinity: an infinite bond weight stays
// above it.
inline constexpr double kUnreachable = 1e8;

// The number a bond order stands for: a half order as its half value, the
// orders that join without a bond (unspecified, ionic, hydrogen, zero) as 0;
// none for the orders that have no number (three-centre, left or right
// dative, other).
std::optional<double> bond_order_number(model::BondOrder order);

struct DistanceMatrix {
  std::vector<double> values;  // row-major, dimension x dimension, symmetric
  size_t dimension = 0;

  double at(size_t row, size_t column) const { return values[row * dimension + column]; }
  bool operator==(const DistanceMatrix&) const = default;
};

struct DistanceMatrixOptions {
  // Rows and columns in list order; absent: every atom in index order.
  std::optional<std::vector<size_t>> active_atoms;
  // Bonds that may join active atoms; absent: every bond between two active atoms.
  std::optional<std::vector<size_t>> active_bonds;
  bool use_bond_order = false;    // a bond weighs 1/order instead of 1
  bool use_atom_weights = false;  // 6/(atomic number) on the diagonal instead of 0
};

struct DistanceMatrix3dOptions {
  std::optional<uint64_t> conformer_id;  // absent: the first stored 3D conformer
  bool use_atom_weights = false;
};

std::expected<DistanceMatrix, MatrixError> distance_matrix(const model::TopologyBlock& topology,
                                                           const DistanceMatrixOptions& options);

// All-pairs shortest paths over the listed indices of an n x n distance list,
// which is overwritten with the shortest distances. Returns the predecessor
// matrix: entry (i, j) is the index just before j on the chosen route from i,
// -1 on the diagonal and for unreachable pairs. Ties keep the earlier route.
std::expected<std::vector<int32_t>, MatrixError> floyd_warshall(size_t n, std::span<double> distances,
                                                                std::span<const size_t> indices);

// The 3D conformer Euclidean distances are taken from (the one with the
// given id, else the first), checked to hold one row per atom.
std::expected<const model::Conformer3D*, MatrixError> conformer_for_distances(
    size_t atom_count, std::span<const model::Conformer3D> conformers, std::optional<uint64_t> conformer_id);

// The Euclidean distance of two points, summed in one fixed order so that a
// distance read pair by pair equals the matrix entry bit for bit.
inline double point_distance(const model::Point3D& p, const model::Point3D& q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

std::expected<DistanceMatrix, MatrixError> distance_matrix_3d(std::span<const model::Atom> atoms,
                                                              std::span<const model::Conformer3D> conformers,
                                                              const DistanceMatrix3dOptions& options);

}  // namespace brevantis::matrices
