/*
 * Turns caller rows, or one new atom position, into changes of a molecule's coordinate block. The
 * row checkers and converters yield either a complete point vector or a single error. Each `_impl`
 * function checks the block out of an `OperationContext`, changes it and stages it again, and an
 * error found after the checkout also stages the block before it is returned. The `Molecule`
 * members at the end are copy and in-place forms over the same `_impl` functions. Conformers and
 * `source_conformer_order` change together, with the order entry recorded before its conformer is
 * pushed.
 */
#include "operations/coordinates/ops_coordinates.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "operations/transform_errors.hpp"

namespace brevantis::operations {
namespace coordinate_input {
namespace {

// The row count, then each row's length.
std::expected<void, CoordinateInputError> check_shape(const CoordinateRows& rows, size_t atom_count, bool two_d) {
  // The count goes first, so rows that are both too few and too short are reported as a wrong
  // count.
  BV_TRY(check_row_count(rows.size(), atom_count, two_d));
  for (size_t r = 0; r < rows.size(); ++r) BV_TRY(check_row_width(r, rows[r].size(), two_d));
  return {};
}

// The checks every row set goes through before its values are read: the
// shape, then finiteness.
std::expected<void, CoordinateInputError> check_rows(const CoordinateRows& rows, size_t atom_count, bool two_d) {
  // Widths are settled before any value is read, which lets the converters index `row[0]` to
  // `row[2]`, or `row[1]` for 2D, without bounds checks of their own.
  BV_TRY(check_shape(rows, atom_count, two_d));
  const std::string_view dimension = two_d ? "2D" : "3D";
  for (size_t r = 0; r < rows.size(); ++r) {
    // The loop covers the row's real width, so the third value of 2D input must be finite too: {1,
    // 2, NaN} fails here even under `Ignore`, with column 2 in the error.
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (!std::isfinite(rows[r][c])) {
        return std::unexpected(CoordinateInputError::NonFinite{std::string(dimension), r, c, rows[r][c]});
      }
    }
  }
  return {};
}

// A z this close to zero counts as zero under `RequireZero`.
constexpr double kZeroTolerance = 1e-12;

}  // namespace

// No partial result leaves this function. Zero rows for zero atoms pass the checks and give an
// empty vector, not an error.
std::expected<std::vector<model::Point3D>, CoordinateInputError> conformer_from_3d_rows(
    const CoordinateRows& rows, size_t atom_count) {
  BV_TRY(check_rows(rows, atom_count, false));
  std::vector<model::Point3D> points;
  points.reserve(rows.size());
  for (const auto& row : rows) points.push_back({row[0], row[1], row[2]});
  return points;
}

std::expected<std::vector<model::Point2D>, CoordinateInputError> conformer_from_2d_rows(
    const CoordinateRows& rows, size_t atom_count, CoordinateZPolicy z_policy) {
  BV_TRY(check_rows(rows, atom_count, true));
  std::vector<model::Point2D> points;
  points.reserve(rows.size());
  // The z policy runs only after the whole input has passed `check_rows`, so a NaN in the last row
  // is reported ahead of a forbidden third column in the first. Rows of two and three values may
  // be mixed; a row of two skips the policy.
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() == 3) {
      if (z_policy == CoordinateZPolicy::Error)
        return std::unexpected(CoordinateInputError::ThreeColumnsForbidden{});
      // The comparison is strict: a |z| of exactly 1e-12 passes, while 1e-9 fails with its row and
      // value. Under `Ignore` neither test fires and the z is just left out of the point.
      if (z_policy == CoordinateZPolicy::RequireZero && std::abs(row[2]) > kZeroTolerance) {
        return std::unexpected(CoordinateInputError::NonZeroZ{r, row[2]});
      }
    }
    points.push_back({row[0], row[1]});
  }
  return points;
}

// The error holds the expected count before the given one: 4 rows of 3D input for 5 atoms give
// `RowCount{"3D", 5, 4}`.
std::expected<void, CoordinateInputError> check_row_count(size_t rows, size_t atom_count, bool two_d) {
  if (rows == atom_count) return {};
  return std::unexpected(CoordinateInputError::RowCount{two_d ? "2D" : "3D", atom_count, rows});
}

// A width of 3 suits both kinds of input, a width of 2 only 2D. Row 1 with two values in 3D input
// gives `Shape{"3D", 1, 2, "3"}`.
std::expected<void, CoordinateInputError> check_row_width(size_t row, size_t width, bool two_d) {
  if (width == 3 || (two_d && width == 2)) return {};
  return std::unexpected(CoordinateInputError::Shape{two_d ? "2D" : "3D", row, width, two_d ? "2 or 3" : "3"});
}

// Applies the converters' shape rule but looks at no value, so a NaN or a large z passes and is
// left for the caller to judge.
std::expected<void, CoordinateInputError> check_2d_shape(const CoordinateRows& rows, size_t atom_count) {
  return check_shape(rows, atom_count, true);
}

}  // namespace coordinate_input

namespace ops::transforms {

// Moves one atom of one conformer. The topology is checked out just to learn the atom count and is
// staged back before the coordinates are checked out. The tests then run in the order atom index,
// finite position, conformer, and the first to fail decides the error.
std::expected<void, OperationError> with_atom_position_impl(OperationContext& context, size_t atom,
                                                            const model::Point3D& position,
                                                            std::optional<uint64_t> conformer_id) {
  auto topology = BV_TRY(context.checkout_topology());
  // Read before the next line moves the block away.
  const size_t atom_count = topology.atom_count();
  BV_TRY(context.stage_topology(std::move(topology)));
  auto coordinates = BV_TRY(context.checkout_coordinates());
  // Hands the coordinate block back to the context before reporting `e`. It moves from
  // `coordinates`, so every use has to be a `return`.
  auto fail = [&](TransformError e) -> std::expected<void, OperationError> {
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    return std::unexpected(OperationError::Transform{AnyError::of(std::move(e))});
  };
  if (atom >= atom_count) return fail(TransformError::AtomOutOfRange{"atom", GivenAtomId(atom), atom_count});
  constexpr std::string_view kAxes[] = {"x", "y", "z"};
  // The first bad axis is the one named: (0, inf, NaN) reports "y".
  for (size_t axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(position[axis]))
      return fail(TransformError::NonFinitePoint{"position", std::string(kAxes[axis])});
  }
  auto& conformers = coordinates.conformers_3d;
  // A given id is matched on the id alone, so it can select a conformer whose `is_3d` is false;
  // the flag matters only when no id is given.
  auto target = conformer_id ? std::ranges::find(conformers, *conformer_id, &model::Conformer3D::id)
                             : std::ranges::find(conformers, true, &model::Conformer3D::is_3d);
  if (target == conformers.end()) {
    if (conformer_id) return fail(TransformError::ConformerNotFound{*conformer_id});
    return fail(TransformError::No3dConformer{});
  }
  // `target` points into `coordinates`, so this write has to come before the block is moved into
  // the context below.
  target->coordinates[atom] = position;
  // A dimension already recorded is kept, even if it is TwoD.
  if (!coordinates.source_coordinate_dim)
    coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;
  BV_TRY(context.stage_coordinates(std::move(coordinates)));
  // The embedded-coordinates state is invalidated here as well, whereas `finish` below names the
  // coordinates state alone.
  BV_TRY(context.invalidate_derived(kEmbeddedCoordinatesState | kCoordinatesState));
  return context.clear_computed_props();
}

}  // namespace ops::transforms

namespace ops::coordinate_input {
namespace {

using model::CoordinateDimension;

std::unexpected<OperationError> input_error(CoordinateInputError e) {
  return std::unexpected(OperationError(OperationError::CoordinateInput{std::move(e)}));
}

// Drops every entry of one dimension from a stored conformer order.
void drop_order_entries(model::CoordinateBlock& block, CoordinateDimension dimension) {
  // An absent order stays absent, and `record_source_append` can then build it from the conformers
  // still stored.
  if (!block.source_conformer_order) return;
  std::erase(*block.source_conformer_order, dimension);
}

// Records one append in the conformer order; an absent order first becomes
// the one the stored conformers imply.
std::expected<void, OperationError> record_source_append(model::CoordinateBlock& block,
                                                         CoordinateDimension dimension) {
  // Must run before the new conformer is pushed. When the order is derived from the stored
  // conformers, one that was already pushed would be counted there and then appended a second
  // time. On an error `source_conformer_order` is not assigned.
  auto order = block.conformer_order();
  if (!order) return std::unexpected(OperationError::InvalidCoordinates{std::move(order).error()});
  order->push_back(dimension);
  block.source_conformer_order = std::move(*order);
  return {};
}

// ThreeD when a stored 3D conformer is flagged 3D, else TwoD.
CoordinateDimension dimension_of_3d_flags(const model::CoordinateBlock& block) {
  // `any_of` over an empty list is false, so a block without 3D conformers gives TwoD.
  const bool any_3d =
      std::ranges::any_of(block.conformers_3d, [](const model::Conformer3D& c) { return c.is_3d; });
  return any_3d ? CoordinateDimension::ThreeD : CoordinateDimension::TwoD;
}

// Stages the coordinates, then the declared derived effect; none of these
// operations clears computed properties.
std::expected<void, OperationError> finish(OperationContext& context, model::CoordinateBlock coordinates) {
  BV_TRY(context.stage_coordinates(std::move(coordinates)));
  BV_TRY(context.invalidate_derived(kCoordinatesState));
  return context.clear_computed_props();
}

}  // namespace

// Replaces all stored 2D layouts with a single one of id 0, leaving 3D conformers and
// `source_coordinate_dim` alone. The rows are converted before the block is touched, so bad input
// hands it back unchanged.
std::expected<void, OperationError> with_2d_coordinate_block_impl(OperationContext& context,
                                                                  const CoordinateRows& rows,
                                                                  CoordinateZPolicy z_policy) {
  const size_t atom_count = BV_TRY(context.current_topology())->atom_count();
  auto coordinates = BV_TRY(context.checkout_coordinates());
  auto points = operations::coordinate_input::conformer_from_2d_rows(rows, atom_count, z_policy);
  if (!points) {
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    return input_error(std::move(points).error());
  }
  // Both removals precede the append: an absent order is derived from what is still stored, and a
  // present one must lose its old 2D entries. From {TwoD, ThreeD, TwoD} the drop leaves {ThreeD}
  // and the append makes {ThreeD, TwoD}.
  coordinates.conformers_2d.clear();
  drop_order_entries(coordinates, CoordinateDimension::TwoD);
  if (auto r = record_source_append(coordinates, CoordinateDimension::TwoD); !r) {
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    return r;
  }
  coordinates.conformers_2d.push_back(model::Conformer2D{0, std::move(*points), {}});
  return finish(context, std::move(coordinates));
}

// Swaps the points of the conformer with the given id. Its id and `is_3d` flag stay and its props
// are emptied; the number of conformers is the same afterwards, so the conformer order needs no
// change.
std::expected<void, OperationError> with_3d_coordinates_impl(OperationContext& context,
                                                             const CoordinateRows& rows,
                                                             uint64_t conformer_id) {
  const size_t atom_count = BV_TRY(context.current_topology())->atom_count();
  auto coordinates = BV_TRY(context.checkout_coordinates());
  auto points = operations::coordinate_input::conformer_from_3d_rows(rows, atom_count);
  // The lookup runs even when the rows are bad, but if both fail the row error is the one
  // returned.
  auto target = std::ranges::find(coordinates.conformers_3d, conformer_id, &model::Conformer3D::id);
  if (!points || target == coordinates.conformers_3d.end()) {
    // Counted before the block is moved away, because the not-found error reports it.
    const size_t stored = coordinates.conformers_3d.size();
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    if (!points) return input_error(std::move(points).error());
    return input_error(CoordinateInputError::ConformerNotFound{conformer_id, stored});
  }
  target->coordinates = std::move(*points);
  target->props.clear();
  // The flags of all stored 3D conformers decide, not just the replaced one: if another is flagged
  // 3D, the result is ThreeD.
  coordinates.source_coordinate_dim = dimension_of_3d_flags(coordinates);
  return finish(context, std::move(coordinates));
}

std::expected<void, OperationError> with_cleared_3d_conformers_impl(OperationContext& context) {
  auto coordinates = BV_TRY(context.checkout_coordinates());
  coordinates.conformers_3d.clear();
  drop_order_entries(coordinates, CoordinateDimension::ThreeD);
  // With the 3D list empty, the dimension rests on the 2D side: TwoD while a layout remains,
  // otherwise absent.
  coordinates.source_coordinate_dim =
      coordinates.conformers_2d.empty() ? std::nullopt : std::optional(CoordinateDimension::TwoD);
  return finish(context, std::move(coordinates));
}

// Leaves exactly one 3D conformer, with id 0 whatever ids were stored before; 2D layouts and their
// order entries survive.
std::expected<void, OperationError> with_only_3d_conformer_impl(OperationContext& context,
                                                                const CoordinateRows& rows, bool is_3d) {
  const size_t atom_count = BV_TRY(context.current_topology())->atom_count();
  auto coordinates = BV_TRY(context.checkout_coordinates());
  auto points = operations::coordinate_input::conformer_from_3d_rows(rows, atom_count);
  if (!points) {
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    return input_error(std::move(points).error());
  }
  coordinates.conformers_3d.clear();
  drop_order_entries(coordinates, CoordinateDimension::ThreeD);
  if (auto r = record_source_append(coordinates, CoordinateDimension::ThreeD); !r) {
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    return r;
  }
  coordinates.conformers_3d.push_back(model::Conformer3D{0, is_3d, std::move(*points), {}});
  // Only one 3D conformer is stored now, so its own flag settles the dimension without a scan.
  coordinates.source_coordinate_dim = is_3d ? CoordinateDimension::ThreeD : CoordinateDimension::TwoD;
  return finish(context, std::move(coordinates));
}

std::expected<void, OperationError> with_added_3d_conformer_impl(OperationContext& context,
                                                                 const CoordinateRows& rows, bool is_3d) {
  const size_t atom_count = BV_TRY(context.current_topology())->atom_count();
  auto coordinates = BV_TRY(context.checkout_coordinates());
  auto fail = [&](OperationError e) -> std::expected<void, OperationError> {
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    return std::unexpected(std::move(e));
  };
  auto points = operations::coordinate_input::conformer_from_3d_rows(rows, atom_count);
  if (!points) return fail(OperationError::CoordinateInput{std::move(points).error()});
  uint64_t id = 0;
  if (!coordinates.conformers_3d.empty()) {
    // Ids need be neither dense nor sorted, so the largest is searched for: ids 0, 4 and 2 give 5,
    // and gaps are not reused. At the uint64 maximum, adding 1 would wrap to 0, so that case is an
    // error.
    const uint64_t max_id = std::ranges::max(coordinates.conformers_3d, {}, &model::Conformer3D::id).id;
    if (max_id == std::numeric_limits<uint64_t>::max()) {
      return fail(OperationError::CoordinateInput{CoordinateInputError::ConformerIdOverflow{max_id}});
    }
    id = max_id + 1;
  }
  if (auto r = record_source_append(coordinates, CoordinateDimension::ThreeD); !r)
    return fail(std::move(r).error());
  // The push sits between two steps that depend on it: the order was recorded while the list still
  // lacked this conformer, and the flag scan below has to see it.
  coordinates.conformers_3d.push_back(model::Conformer3D{id, is_3d, std::move(*points), {}});
  coordinates.source_coordinate_dim = dimension_of_3d_flags(coordinates);
  return finish(context, std::move(coordinates));
}

}  // namespace ops::coordinate_input

namespace {
const MoleculeOpSpec& spec_of(std::string_view method) { return operation_spec(method); }
}  // namespace

// Defines a copying member and an in-place member over one body. `Call` is pasted inside each
// lambda, so it has to be written in terms of `ctx`, `rows` and `params`. Both members look up
// their spec under `Method`, which is the copying member's name.
#define BV_COORDINATE_FRONTS(CopyName, InPlaceName, Method, Params, Call)                               \
  std::expected<Molecule, OperationError> Molecule::CopyName(const CoordinateRows& rows,                \
                                                             const Params& params) const {              \
    return run_copy_operation(*this, spec_of(Method), [&](OperationContext& ctx) { return Call; });     \
  }                                                                                                     \
  std::expected<void, OperationError> Molecule::InPlaceName(const CoordinateRows& rows,                 \
                                                            const Params& params) {                     \
    return run_in_place_operation(*this, spec_of(Method), [&](OperationContext& ctx) { return Call; }); \
  }

BV_COORDINATE_FRONTS(with_2d_coordinate_block_with_params, set_2d_coordinates_with_params_,
                     "with_2d_coordinate_block_with_params", Coordinate2DInputParams,
                     ops::coordinate_input::with_2d_coordinate_block_impl(ctx, rows, params.z_policy))
BV_COORDINATE_FRONTS(with_3d_coordinates_with_params, set_3d_coordinates_with_params_,
                     "with_3d_coordinates_with_params", Replace3DCoordinatesParams,
                     ops::coordinate_input::with_3d_coordinates_impl(ctx, rows, params.conformer_id))
BV_COORDINATE_FRONTS(with_only_3d_conformer_with_params, set_only_3d_conformer_with_params_,
                     "with_only_3d_conformer_with_params", Coordinate3DInputParams,
                     ops::coordinate_input::with_only_3d_conformer_impl(ctx, rows, params.is_3d))
BV_COORDINATE_FRONTS(with_added_3d_conformer_with_params, add_3d_conformer_with_params_,
                     "with_added_3d_conformer_with_params", Coordinate3DInputParams,
                     ops::coordinate_input::with_added_3d_conformer_impl(ctx, rows, params.is_3d))
#undef BV_COORDINATE_FRONTS

std::expected<Molecule, OperationError> Molecule::with_atom_position_with_params(
    size_t atom, const model::Point3D& position, const AtomPositionParams& params) const {
  return run_copy_operation(*this, spec_of("with_atom_position_with_params"), [&](OperationContext& ctx) {
    return ops::transforms::with_atom_position_impl(ctx, atom, position, params.conformer_id);
  });
}

std::expected<void, OperationError> Molecule::set_atom_position_with_params_(
    size_t atom, const model::Point3D& position, const AtomPositionParams& params) {
  // Uses the spec name of the copying form, so both forms run under the same spec.
  return run_in_place_operation(*this, spec_of("with_atom_position_with_params"), [&](OperationContext& ctx) {
    return ops::transforms::with_atom_position_impl(ctx, atom, position, params.conformer_id);
  });
}

std::expected<Molecule, OperationError> Molecule::with_cleared_3d_conformers() const {
  return run_copy_operation(*this, spec_of("with_cleared_3d_conformers"), [](OperationContext& ctx) {
    return ops::coordinate_input::with_cleared_3d_conformers_impl(ctx);
  });
}

std::expected<void, OperationError> Molecule::clear_3d_conformers_() {
  return run_in_place_operation(*this, spec_of("with_cleared_3d_conformers"), [](OperationContext& ctx) {
    return ops::coordinate_input::with_cleared_3d_conformers_impl(ctx);
  });
}

}  // namespace brevantis::operations
