/*
 * Computes a 2D layout from the topology and properties and stores it as a 2D conformer, either
 * replacing the existing layouts or joining them. The layout is computed before the coordinate
 * block is checked out, so a failed layout has nothing to hand back; after the checkout, each
 * error path stages the block first. The copy and in-place `Molecule` members run this same
 * implementation under one spec name.
 */
#include "operations/depict/ops_depict.hpp"

#include <algorithm>
#include <limits>

#include "depict/compute_2d.hpp"
#include "diagnostics/try.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"

namespace brevantis::operations {

namespace ops::depict {

std::expected<void, OperationError> with_2d_coordinates_impl(OperationContext& context,
                                                             const ::brevantis::depict::Coordinate2DParams& params) {
  const model::TopologyBlock* topology = BV_TRY(context.current_topology());
  const model::properties::MoleculeProperties* properties = BV_TRY(context.current_properties());
  auto layout = ::brevantis::depict::compute_2d_coords(*topology, *properties, params);
  if (!layout) return std::unexpected(OperationError::Coordinate2D{AnyError::of(std::move(layout).error())});
  auto coordinates = BV_TRY(context.checkout_coordinates());
  uint64_t id = 0;
  // After a clear the new layout gets id 0. Otherwise its id is one past the largest stored, so
  // ids 0 and 3 give 4, and a largest id at the uint64 maximum is an error instead of a wrap to 0.
  if (params.clear_existing_2d) {
    coordinates.conformers_2d.clear();
    if (coordinates.source_conformer_order) {
      std::erase(*coordinates.source_conformer_order, model::CoordinateDimension::TwoD);
    }
  } else if (!coordinates.conformers_2d.empty()) {
    const uint64_t max_id = std::ranges::max(coordinates.conformers_2d, {}, &model::Conformer2D::id).id;
    if (max_id == std::numeric_limits<uint64_t>::max()) {
      BV_TRY(context.stage_coordinates(std::move(coordinates)));
      return std::unexpected(OperationError::Coordinate2D{AnyError::of(::brevantis::depict::Coordinate2DError(
          ::brevantis::depict::Coordinate2DError::ConformerIdOverflow{max_id}))});
    }
    id = max_id + 1;
  }
  // Taken before the push, so that an order derived from the stored conformers does not already
  // contain the new one.
  auto order = coordinates.conformer_order();
  if (!order) {
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    return std::unexpected(OperationError::InvalidCoordinates{std::move(order).error()});
  }
  order->push_back(model::CoordinateDimension::TwoD);
  coordinates.source_conformer_order = std::move(*order);
  layout->id = id;
  coordinates.conformers_2d.push_back(std::move(*layout));
  BV_TRY(context.stage_coordinates(std::move(coordinates)));
  return context.invalidate_derived(kEmbeddedCoordinatesState | kCoordinatesState);
}

}  // namespace ops::depict

std::expected<Molecule, OperationError> Molecule::with_2d_coordinates_with_params(
    const ::brevantis::depict::Coordinate2DParams& params) const {
  return run_copy_operation(*this, operation_spec("with_2d_coordinates_with_params"),
                            [&](OperationContext& ctx) { return ops::depict::with_2d_coordinates_impl(ctx, params); });
}

std::expected<void, OperationError> Molecule::set_2d_coordinates_generated_with_params_(
    const ::brevantis::depict::Coordinate2DParams& params) {
  return run_in_place_operation(*this, operation_spec("with_2d_coordinates_with_params"),
                                [&](OperationContext& ctx) { return ops::depict::with_2d_coordinates_impl(ctx, params); });
}

}  // namespace brevantis::operations
