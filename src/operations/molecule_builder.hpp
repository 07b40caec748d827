#pragma once

// The conformer step of building a molecule from caller-supplied parts:
// conformers are checked against the atom count and numbered per dimension.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "model/coordinates.hpp"
#include "operations/operation_errors.hpp"

namespace brevantis::operations {

class MoleculeBuilder {
 public:
  explicit MoleculeBuilder(size_t atom_count) : atom_count_(atom_count) {}
  // Adds to the conformers of `coordinates`.
  MoleculeBuilder(size_t atom_count, model::CoordinateBlock coordinates)
      : atom_count_(atom_count), coordinates_(std::move(coordinates)) {}

  // Adds a conformer of `dimension` (2D conformers take x and y of each row)
  // under the smallest id its dimension does not use yet, and records the
  // dimension in the source conformer order. Fails with `InvalidCoordinates`
  // for a row count other than the atom count or a non-finite coordinate.
  std::expected<uint64_t, OperationError> add_conformer(model::CoordinateDimension dimension,
                                                        std::span<const model::Point3D> rows);

  size_t atom_count() const { return atom_count_; }
  const model::CoordinateBlock& coordinates() const { return coordinates_; }
  model::CoordinateBlock take_coordinates() && { return std::move(coordinates_); }

 private:
  size_t atom_count_;
  model::CoordinateBlock coordinates_;
};

// Appends `dimension` to the source conformer order of a block whose newest
// conformer is of that dimension. An absent order is first rebuilt from the
// older conformers when they are all of one dimension; with both dimensions
// present and no order, it stays absent.
void record_source_order(model::CoordinateBlock& coordinates, model::CoordinateDimension dimension);

}  // namespace brevantis::operations
