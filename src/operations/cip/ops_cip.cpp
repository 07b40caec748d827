/*
 * Runs the CIP labeller on a molecule and installs what it returns, either on a copy or in place.
 * Both `Molecule` methods use the same operation spec and the same implementation, and differ just
 * in the runner that supplies the context. The implementation reads the current blocks, labels
 * them, assigns the results and then drops state computed from the old blocks.
 */
#include "operations/cip/ops_cip.hpp"

#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {
namespace ops::cip_labels {

std::expected<void, OperationError> assign_cip_labels_impl(OperationContext& context,
                                                           const cip::CipLabelOptions& options) {
  BV_TRY(context.check_unstaged());
  const model::TopologyBlock* topology = BV_TRY(context.current_topology());
  const model::properties::MoleculeProperties* properties = BV_TRY(context.current_properties());
  // The labeller returns its blocks in a separate result, so a failed or interrupted run leaves
  // before anything is assigned to the context.
  auto labelled = cip::assign_cip_labels(*topology, *properties, options);
  if (!labelled)
    return std::unexpected(OperationError::CipLabeler{AnyError::of(std::move(labelled).error())});
  // An interrupted run is never a success; the labels found so far are dropped.
  if (labelled->interrupted) {
    return std::unexpected(OperationError::CipLabeler{
        AnyError::of(cip::CipLabelerError(cip::CipLabelerError::ControlCCaught{}))});
  }
  BV_TRY(context.assign_unstaged(std::move(labelled->topology), std::move(labelled->properties)));
  // Follows the assignment because derived state computed for the earlier blocks may not match the
  // new ones.
  BV_TRY(context.invalidate_derived(DerivedState{0xd0}));
  return context.clear_computed_props();
}

}  // namespace ops::cip_labels

std::expected<Molecule, OperationError> Molecule::with_cip_labels_with_options(
    const cip::CipLabelOptions& options) const {
  return run_copy_operation(
      *this, operation_spec("with_cip_labels_with_options"),
      [&](OperationContext& ctx) { return ops::cip_labels::assign_cip_labels_impl(ctx, options); });
}

// Changes this molecule, where the const form above returns a new one; a change to the shared
// implementation affects both.
std::expected<void, OperationError> Molecule::assign_cip_labels_with_options_(
    const cip::CipLabelOptions& options) {
  return run_in_place_operation(
      *this, operation_spec("with_cip_labels_with_options"),
      [&](OperationContext& ctx) { return ops::cip_labels::assign_cip_labels_impl(ctx, options); });
}

}  // namespace brevantis::operations
