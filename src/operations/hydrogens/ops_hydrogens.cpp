/*
 * Hydrogens are added or removed by moving a context's blocks through add_hs or remove_hs and
 * staging what comes back. Both bodies record the row mapping before auto_remap and replace the
 * cached valences with those the call returned. They differ over rings: adding keeps the old
 * records, lengthened, when the source rows stayed in place, while removing takes new records if
 * the removal perceived them. Each body has a copying and an in-place front that share one
 * operation spec.
 */
#include "operations/hydrogens/ops_hydrogens.hpp"

#include <optional>
#include <utility>

#include "diagnostics/try.hpp"
#include "hydrogens/hydrogens_remove.hpp"

namespace brevantis::operations {
namespace ops::hydrogens {

namespace {

// Whether every source row kept its index, so that new rows only follow them.
bool rows_only_appended(const model::topology::RowMap& old_to_new) {
  // The map 0, 1, 2 passes, while 0, 2, 1 fails at its second entry. An empty map passes, so a
  // molecule without bonds does not block the reuse of its ring records.
  for (size_t i = 0; i < old_to_new.size(); ++i) {
    if (old_to_new[i] != i) return false;
  }
  return true;
}

// Added hydrogens lie in no ring, so the ring records stay true when the
// source atoms and bonds keep their indices: each new atom and bond gets an
// empty row. False when the rows moved and the records no longer fit.
bool extend_ring_records(DerivedCache& derived, const model::topology::TopologyMapping& mapping) {
  // Atoms and bonds both have to pass, because the records hold a row for each. The test comes
  // before any resize, so a false result leaves the records untouched.
  if (!rows_only_appended(mapping.atom_old_to_new) || !rows_only_appended(mapping.bond_old_to_new))
    return false;
  rings::RingInfo* const slots[] = {derived.ring_info_a ? &*derived.ring_info_a : nullptr,
                                    derived.ring_info_b ? &*derived.ring_info_b : nullptr};
  for (rings::RingInfo* info : slots) {
    // An absent or uninitialized record has no rows to extend, and it does not make the function
    // report a misfit.
    if (info == nullptr || !info->initialized) continue;
    // The new-to-old maps have one entry per row of the result, so their sizes are the new counts.
    // Going from 2 atoms and 1 bond to 8 atoms and 7 bonds appends six empty rows to each list.
    info->atom_members.resize(mapping.atom_new_to_old.size());
    info->bond_members.resize(mapping.bond_new_to_old.size());
  }
  return true;
}

}  // namespace

std::expected<void, OperationError> add_hydrogens_impl(OperationContext& context,
                                                       const ::brevantis::hydrogens::AddHsParams& params) {
  auto topology = BV_TRY(context.checkout_topology());
  auto coordinates = BV_TRY(context.checkout_coordinates());
  auto properties = BV_TRY(context.checkout_properties());
  auto derived = BV_TRY(context.checkout_derived_cache());

  std::optional<valence::ValenceCache> valences;
  // Copied, not moved, because `derived` itself is staged later. Without a valid entry add_hs is
  // called with no valences.
  if (const auto* cached = derived.valid_valence_cache()) valences = *cached;
  auto added =
      ::brevantis::hydrogens::add_hs(std::move(topology), std::move(coordinates), std::move(properties),
                                     params, std::nullopt, std::move(valences));
  if (!added) return std::unexpected(OperationError::Hydrogen{std::move(added).error()});

  derived.set_valence_cache(std::move(added->valences));
  // Has to run before the mapping is moved into the context below. The answer is kept because the
  // states are declared only after the cache is staged.
  const bool rings_fit = extend_ring_records(derived, added->mapping);
  BV_TRY(context.stage_derived_cache(std::move(derived)));
  BV_TRY(context.mark_derived_recomputed(kValenceCache));
  // When the records fit, the ring states are neither marked nor invalidated: they keep the
  // standing they had before the hydrogens were added.
  if (!rings_fit) BV_TRY(context.invalidate_derived(kRingInfo | kRingFamilies));
  BV_TRY(context.stage_topology(std::move(added->topology)));
  BV_TRY(context.stage_coordinates(std::move(added->coordinates)));
  BV_TRY(context.stage_properties(std::move(added->properties)));
  // Recorded before auto_remap, which takes no arguments and so can work only from what the
  // context already holds.
  context.record_mapping(std::move(added->mapping));
  BV_TRY(context.auto_remap());
  BV_TRY(context.invalidate_derived(kAromaticity | kEmbeddedCoordinatesState | kCoordinatesState |
                                    kStereoPerceptionState));
  return context.clear_computed_props();
}

// Unlike adding, this passes no cached valences in and does not try to carry old ring records
// over: rows that disappear would leave the remaining ones numbered differently.
std::expected<void, OperationError> remove_hydrogens_impl(
    OperationContext& context, const ::brevantis::hydrogens::RemoveHsParams& params) {
  auto topology = BV_TRY(context.checkout_topology());
  auto coordinates = BV_TRY(context.checkout_coordinates());
  auto properties = BV_TRY(context.checkout_properties());
  auto removed = ::brevantis::hydrogens::remove_hs(std::move(topology), std::move(coordinates),
                                                   std::move(properties), params);
  if (!removed) return std::unexpected(OperationError::Hydrogen{std::move(removed).error()});

  BV_TRY(context.stage_topology(std::move(removed->topology)));
  BV_TRY(context.stage_coordinates(std::move(removed->coordinates)));
  BV_TRY(context.stage_properties(std::move(removed->properties)));
  context.record_mapping(std::move(removed->mapping));
  BV_TRY(context.auto_remap());

  // Checked out after the remapping, so the new valences and rings are written over the cache as
  // that step left it.
  auto derived = BV_TRY(context.checkout_derived_cache());
  derived.set_valence_cache(std::move(removed->valences));
  // A removal that sanitized perceived the rings of the new graph; without
  // them the old rows no longer fit.
  const bool rings_perceived = removed->ring_info && removed->ring_info->initialized;
  if (rings_perceived) derived.ring_info_a = std::move(removed->ring_info);
  BV_TRY(context.stage_derived_cache(std::move(derived)));
  BV_TRY(context.mark_derived_recomputed(kValenceCache));
  // Tests the stored flag because removed->ring_info may have been moved from by now.
  if (rings_perceived) {
    BV_TRY(context.mark_derived_recomputed(kRingInfo));
  } else {
    // The cache was staged with whatever ring records it had before, so the state has to be
    // withdrawn to keep them from being used for the smaller graph.
    BV_TRY(context.invalidate_derived(kRingInfo));
  }
  BV_TRY(context.invalidate_derived(DerivedState{0xda}));
  return context.clear_computed_props();
}

}  // namespace ops::hydrogens

std::expected<Molecule, OperationError> with_hydrogens_with_params(const Molecule& source,
                                                                   const hydrogens::AddHsParams& params) {
  // The lambda fits the two-argument body to the runner, which passes just a context. It borrows
  // `params`, which outlives the call because the runner returns the finished result.
  return run_copy_operation(
      source, operation_spec("with_hydrogens_with_params"),
      [&](OperationContext& context) { return ops::hydrogens::add_hydrogens_impl(context, params); });
}

std::expected<void, OperationError> add_hydrogens_with_params_(Molecule& receiver,
                                                               const hydrogens::AddHsParams& params) {
  // Uses the copying front's spec name, so both forms of the operation run under the same spec and
  // the same body.
  return run_in_place_operation(
      receiver, operation_spec("with_hydrogens_with_params"),
      [&](OperationContext& context) { return ops::hydrogens::add_hydrogens_impl(context, params); });
}

std::expected<Molecule, OperationError> without_hydrogens_with_params(
    const Molecule& source, const hydrogens::RemoveHsParams& params) {
  return run_copy_operation(
      source, operation_spec("without_hydrogens_with_params"),
      [&](OperationContext& context) { return ops::hydrogens::remove_hydrogens_impl(context, params); });
}

std::expected<void, OperationError> remove_hydrogens_with_params_(Molecule& receiver,
                                                                  const hydrogens::RemoveHsParams& params) {
  // The spec is again that of the copying form; a change to it affects both.
  return run_in_place_operation(
      receiver, operation_spec("without_hydrogens_with_params"),
      [&](OperationContext& context) { return ops::hydrogens::remove_hydrogens_impl(context, params); });
}

}  // namespace brevantis::operations
