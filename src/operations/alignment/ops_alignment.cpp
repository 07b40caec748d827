/*
 * Runs rigid alignment inside molecule operations. The two _impl functions check the coordinate
 * block out of the context, compute on it, stage it back and, on success, invalidate the derived
 * state tied to coordinates. The four entry points wrap them in a copy or an in-place operation
 * and bring the result out through an optional that the operation's callback fills.
 */
#include "operations/alignment/ops_alignment.hpp"

#include <utility>

#include "diagnostics/try.hpp"
#include "operations/any_error.hpp"
#include "operations/operation_errors.hpp"

namespace brevantis::operations {
namespace {

namespace al = ::brevantis::alignment;

OperationError alignment_failure(al::AlignmentError error) {
  return OperationError::Alignment{AnyError::of(std::move(error))};
}

// The working molecule's view, over a coordinate block of the caller's.
std::expected<al::MoleculeView, OperationError> working_view(const OperationContext& context,
                                                             const model::CoordinateBlock& coordinates) {
  const model::TopologyBlock* topology = BV_TRY(context.current_topology());
  const DerivedCache* cache = BV_TRY(context.current_derived_cache());
  // The view keeps the address of the caller's block, so that block must stay in place, neither
  // moved nor destroyed, while the view is in use.
  return al::MoleculeView{topology, &coordinates, cache->valid_ring_info_a(), cache->valid_valence_cache()};
}

}  // namespace

// The view points into `molecule` and owns nothing, so it must not outlive the molecule.
al::MoleculeView alignment_view(const Molecule& molecule) {
  const DerivedCache& cache = molecule.derived_cache();
  return {&molecule.topology(), &molecule.coordinates(), cache.valid_ring_info_a(),
          cache.valid_valence_cache()};
}

namespace ops::alignment {

std::expected<al::AlignmentResult, OperationError> with_alignment_to_impl(
    OperationContext& context, const Molecule& reference, const al::AlignmentParameters& params) {
  auto coordinates = BV_TRY(context.checkout_coordinates());
  // The lambda catches the early exits: BV_TRY and the error returns inside it leave only the
  // lambda, so control still reaches the staging below. Written inline, a failed alignment would
  // return with the block still checked out.
  auto aligned = [&]() -> std::expected<al::AlignmentResult, OperationError> {
    const al::MoleculeView probe = BV_TRY(working_view(context, coordinates));
    auto result = al::alignment_transform(probe, alignment_view(reference), params);
    if (!result) return std::unexpected(alignment_failure(std::move(result).error()));
    // The conformer the alignment selected, found again in the block that
    // is about to change.
    auto selected = al::select_conformer(probe, params.probe_conformer_id);
    if (!selected) return std::unexpected(alignment_failure(std::move(selected).error()));
    // `probe` was built over this same block, so the selected conformer lies in `conformers_3d`
    // and its distance from the start is its index: a pointer to the third element gives 2.
    const size_t index = static_cast<size_t>(*selected - coordinates.conformers_3d.data());
    for (model::Point3D& row : coordinates.conformers_3d[index].coordinates)
      row = al::apply_transform(result->transform, row);
    return std::move(*result);
  }();
  // Staged on failure too. The rows are then as they were checked out, because the loop that moves
  // them comes after the last error return.
  BV_TRY(context.stage_coordinates(std::move(coordinates)));
  if (!aligned) return aligned;
  // Reached only once the rows have moved, so a failed alignment does not drop derived state that
  // still fits the coordinates.
  BV_TRY(context.invalidate_derived(kCoordinatesState));
  return aligned;
}

std::expected<al::ConformerAlignmentReport, OperationError> with_aligned_conformers_impl(
    OperationContext& context, const al::ConformerAlignmentParameters& params) {
  const model::TopologyBlock* topology = BV_TRY(context.current_topology());
  auto coordinates = BV_TRY(context.checkout_coordinates());
  // An error is held and not returned here, since the block has to be staged first, as in
  // `with_alignment_to_impl`.
  auto report = al::align_conformers(*topology, coordinates, params);
  BV_TRY(context.stage_coordinates(std::move(coordinates)));
  if (!report) return std::unexpected(alignment_failure(std::move(report).error()));
  BV_TRY(context.invalidate_derived(kCoordinatesState));
  return std::move(*report);
}

}  // namespace ops::alignment

std::expected<std::pair<Molecule, al::AlignmentResult>, OperationError> with_alignment_to_with_params(
    const Molecule& probe, const Molecule& reference, const al::AlignmentParameters& params) {
  // The callback fills this right before it reports success, so the dereference at the end relies
  // on the error check that precedes it.
  std::optional<al::AlignmentResult> result;
  auto molecule =
      run_copy_operation(probe, operation_spec("with_alignment_to_with_params"),
                         [&](OperationContext& ctx) -> std::expected<void, OperationError> {
                           result = BV_TRY(ops::alignment::with_alignment_to_impl(ctx, reference, params));
                           return {};
                         });
  if (!molecule) return std::unexpected(std::move(molecule).error());
  return std::pair{std::move(*molecule), std::move(*result)};
}

// Does the same work as the copying form, under the same operation spec, but on `probe` itself,
// and so returns the alignment result alone.
std::expected<al::AlignmentResult, OperationError> align_to_with_params_(
    Molecule& probe, const Molecule& reference, const al::AlignmentParameters& params) {
  std::optional<al::AlignmentResult> result;
  BV_TRY(run_in_place_operation(probe, operation_spec("with_alignment_to_with_params"),
                                [&](OperationContext& ctx) -> std::expected<void, OperationError> {
                                  // On failure BV_TRY returns from the callback before the
                                  // assignment, which leaves `result` empty and passes the error
                                  // to the operation.
                                  result =
                                      BV_TRY(ops::alignment::with_alignment_to_impl(ctx, reference, params));
                                  return {};
                                }));
  return std::move(*result);
}

std::expected<std::pair<Molecule, al::ConformerAlignmentReport>, OperationError>
with_aligned_conformers_with_params(const Molecule& molecule,
                                    const al::ConformerAlignmentParameters& params) {
  // Lives outside the callback because the operation hands back just the molecule; the report has
  // to travel beside it.
  std::optional<al::ConformerAlignmentReport> report;
  auto aligned = run_copy_operation(molecule, operation_spec("with_aligned_conformers_with_params"),
                                    [&](OperationContext& ctx) -> std::expected<void, OperationError> {
                                      report =
                                          BV_TRY(ops::alignment::with_aligned_conformers_impl(ctx, params));
                                      return {};
                                    });
  if (!aligned) return std::unexpected(std::move(aligned).error());
  return std::pair{std::move(*aligned), std::move(*report)};
}

std::expected<al::ConformerAlignmentReport, OperationError> align_conformers_with_params_(
    Molecule& molecule, const al::ConformerAlignmentParameters& params) {
  std::optional<al::ConformerAlignmentReport> report;
  // The spec is looked up under the copying form's name, so a renamed spec has to be changed in
  // both functions.
  BV_TRY(run_in_place_operation(molecule, operation_spec("with_aligned_conformers_with_params"),
                                [&](OperationContext& ctx) -> std::expected<void, OperationError> {
                                  report = BV_TRY(ops::alignment::with_aligned_conformers_impl(ctx, params));
                                  return {};
                                }));
  return std::move(*report);
}

}  // namespace brevantis::operations
