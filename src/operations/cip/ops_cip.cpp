#include "operations/cip/ops_cip.hpp"

#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {
namespace ops::cip_labels {

std::expected<void, OperationError> assign_cip_labels_impl(OperationContext& context,
                                                           const cip::CipLabelOptions& options) {
  auto incomplete = [&](std::string_view block) {
    return std::unexpected(OperationError::IncompleteCommit{std::string(context.method()), std::string(block)});
  };
  if (context.sealed()) return incomplete("transaction already sealed as pending molecule");
  if (context.topology_state() != SlotState::Untouched || context.properties_state() != SlotState::Untouched) {
    return incomplete("conditional assignment requires unstaged topology and properties");
  }
  if (context.derived_cache_state() == SlotState::CheckedOut) {
    return std::unexpected(OperationError::BlockCheckedOut{std::string(context.method()), "derived_cache"});
  }
  const model::TopologyBlock* topology = BV_TRY(context.current_topology());
  const model::properties::MoleculeProperties* properties = BV_TRY(context.current_properties());
  auto labelled = cip::assign_cip_labels(*topology, *properties, options);
  if (!labelled) return std::unexpected(OperationError::CipLabeler{AnyError::of(std::move(labelled).error())});
  // An interrupted run is never a success; the labels found so far are dropped.
  if (labelled->interrupted) {
    return std::unexpected(OperationError::CipLabeler{AnyError::of(cip::CipLabelerError(cip::CipLabelerError::ControlCCaught{}))});
  }
  if (labelled->topology) {
    BV_TRY(context.checkout_topology());
    BV_TRY(context.stage_topology(std::move(*labelled->topology)));
  }
  BV_TRY(context.checkout_properties());
  BV_TRY(context.stage_properties(std::move(labelled->properties)));
  BV_TRY(context.invalidate_derived(DerivedState{0xd0}));
  return context.clear_computed_props();
}

}  // namespace ops::cip_labels

std::expected<Molecule, OperationError> Molecule::with_cip_labels_with_options(
    const cip::CipLabelOptions& options) const {
  return run_copy_operation(*this, operation_spec("with_cip_labels_with_options"), [&](OperationContext& ctx) {
    return ops::cip_labels::assign_cip_labels_impl(ctx, options);
  });
}

std::expected<void, OperationError> Molecule::assign_cip_labels_with_options_(const cip::CipLabelOptions& options) {
  return run_in_place_operation(*this, operation_spec("with_cip_labels_with_options"), [&](OperationContext& ctx) {
    return ops::cip_labels::assign_cip_labels_impl(ctx, options);
  });
}

}  // namespace brevantis::operations
