#pragma once

// Operations that change only the coordinate side of a molecule: install
// caller rows as the 2D layout or as 3D conformers, replace one conformer's
// rows, clear the 3D conformers. The copy and in-place fronts are members of
// Molecule.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "operations/context.hpp"

namespace brevantis::operations {

// Caller rows, one per atom.
using CoordinateRows = std::vector<std::vector<double>>;

// What a 3-value row of 2D input means.
enum class CoordinateZPolicy : uint8_t { Ignore = 0, RequireZero, Error };

struct AtomPositionParams {
  // Absent: the first conformer flagged 3D.
  std::optional<uint64_t> conformer_id;
};

struct Coordinate2DInputParams {
  CoordinateZPolicy z_policy = CoordinateZPolicy::Ignore;
};

struct Replace3DCoordinatesParams {
  uint64_t conformer_id = 0;
};

struct Coordinate3DInputParams {
  bool is_3d = true;
};

namespace coordinate_input {

// The rows as 3D points: row count, then every row's length, then
// finiteness, each reported for the first offending row.
std::expected<std::vector<model::Point3D>, CoordinateInputError> conformer_from_3d_rows(
    const CoordinateRows& rows, size_t atom_count);
// The rows as 2D points under the z policy, checked in the same order.
std::expected<std::vector<model::Point2D>, CoordinateInputError> conformer_from_2d_rows(
    const CoordinateRows& rows, size_t atom_count, CoordinateZPolicy z_policy);
// The shape rules of caller rows, one at a time, for callers that hold rows
// in another form: one row per atom; three values per row, or two or three
// for 2D input.
std::expected<void, CoordinateInputError> check_row_count(size_t rows, size_t atom_count, bool two_d);
std::expected<void, CoordinateInputError> check_row_width(size_t row, size_t width, bool two_d);
// The shape checks of 2D input alone (for callers that read the values under
// rules of their own).
std::expected<void, CoordinateInputError> check_2d_shape(const CoordinateRows& rows, size_t atom_count);

}  // namespace coordinate_input

namespace ops::transforms {

std::expected<void, OperationError> with_atom_position_impl(OperationContext& context, size_t atom,
                                                            const model::Point3D& position,
                                                            std::optional<uint64_t> conformer_id);

}  // namespace ops::transforms

namespace ops::coordinate_input {

std::expected<void, OperationError> with_2d_coordinate_block_impl(OperationContext& context,
                                                                  const CoordinateRows& rows,
                                                                  CoordinateZPolicy z_policy);
std::expected<void, OperationError> with_3d_coordinates_impl(OperationContext& context,
                                                             const CoordinateRows& rows,
                                                             uint64_t conformer_id);
std::expected<void, OperationError> with_cleared_3d_conformers_impl(OperationContext& context);
std::expected<void, OperationError> with_only_3d_conformer_impl(OperationContext& context,
                                                                const CoordinateRows& rows, bool is_3d);
std::expected<void, OperationError> with_added_3d_conformer_impl(OperationContext& context,
                                                                 const CoordinateRows& rows, bool is_3d);

}  // namespace ops::coordinate_input

}  // namespace brevantis::operations
