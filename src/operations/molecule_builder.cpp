/*
 * Turns caller rows into a stored 2D or 3D conformer and keeps the block's list of conformer
 * dimensions in step. The add step picks an id, checks the row count and then the numbers, and
 * only then appends the conformer. Recording the dimension comes last, because that step counts
 * the new conformer as already stored.
 */
#include "operations/molecule_builder.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace brevantis::operations {
namespace {

template <class Conformer>
uint64_t smallest_free_id(const std::vector<Conformer>& conformers) {
  // Gaps are filled first: ids 0, 1 and 3 give 2, and an empty list gives 0.
  std::unordered_set<uint64_t> used;
  for (const Conformer& c : conformers) used.insert(c.id);
  uint64_t id = 0;
  while (used.contains(id)) ++id;
  return id;
}

}  // namespace

void record_source_order(model::CoordinateBlock& coordinates, model::CoordinateDimension dimension) {
  using model::CoordinateDimension;
  auto& order = coordinates.source_conformer_order;
  if (!order) {
    // Count the older conformers: the newest one is already stored.
    size_t two_d = coordinates.conformers_2d.size();
    size_t three_d = coordinates.conformers_3d.size();
    (dimension == CoordinateDimension::TwoD ? two_d : three_d) -= 1;
    if (two_d != 0 && three_d != 0) return;
    // Three older 2D conformers and a new 3D one give a list of three TwoD entries, to which the
    // push below adds ThreeD. With no older conformer the list starts empty.
    order.emplace(two_d + three_d, two_d != 0 ? CoordinateDimension::TwoD : CoordinateDimension::ThreeD);
  }
  order->push_back(dimension);
}

std::expected<uint64_t, OperationError> MoleculeBuilder::add_conformer(model::CoordinateDimension dimension,
                                                                       std::span<const model::Point3D> rows) {
  const bool planar = dimension == model::CoordinateDimension::TwoD;
  const std::string name = planar ? "2D" : "3D";
  // The id is chosen before the checks so that their errors can name the conformer.
  const uint64_t id =
      planar ? smallest_free_id(coordinates_.conformers_2d) : smallest_free_id(coordinates_.conformers_3d);
  if (rows.size() != atom_count_) {
    return std::unexpected(OperationError::InvalidCoordinates{
        model::CoordinateError::RowCount{name, static_cast<size_t>(id), rows.size(), atom_count_}});
  }
  // The z of a 2D row is neither checked nor stored.
  const size_t axes = planar ? 2 : 3;
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t axis = 0; axis < axes; ++axis) {
      if (!std::isfinite(rows[row][axis])) {
        return std::unexpected(OperationError::InvalidCoordinates{model::CoordinateError::NonFiniteCoordinate{
            name, static_cast<size_t>(id), row, std::string(1, "xyz"[axis])}});
      }
    }
  }
  if (planar) {
    model::Conformer2D conformer{id, {}, {}};
    conformer.coords.reserve(rows.size());
    for (const auto& r : rows) conformer.coords.push_back({r[0], r[1]});
    coordinates_.conformers_2d.push_back(std::move(conformer));
  } else {
    coordinates_.conformers_3d.push_back(
        model::Conformer3D{id, true, std::vector<model::Point3D>(rows.begin(), rows.end()), {}});
  }
  record_source_order(coordinates_, dimension);
  return id;
}

}  // namespace brevantis::operations
