/*
 * Computes valences for a molecule's current topology and publishes them through an operation
 * context. The copy and in-place entry points share one body and one operation spec, so they
 * differ in where the result ends up. The body reads the topology, computes, then checks out,
 * fills and stages the derived cache, and returns at the first failure.
 */
#include "operations/perception/ops_valence.hpp"

#include <utility>

#include "valence/valence.hpp"

namespace brevantis::operations {
namespace ops::valence {

std::expected<void, OperationError> assign_valence_impl(OperationContext& context,
                                                        const ValenceParams& params) {
  auto topology = context.current_topology();
  if (!topology) return std::unexpected(std::move(topology).error());
  // Computed before the cache is checked out, so a valence failure returns with nothing staged.
  auto cache = ::brevantis::valence::update_property_cache(**topology, params.strict);
  if (!cache) return std::unexpected(OperationError::Valence{std::move(cache).error()});
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived).error());
  derived->set_valence_cache(std::move(*cache));
  if (auto r = context.stage_derived_cache(std::move(*derived)); !r) return r;
  // Names the valence state alone; other derived states are not reported as recomputed.
  if (auto r = context.mark_derived_recomputed(kValenceCache); !r) return r;
  return context.clear_computed_props();
}

}  // namespace ops::valence

namespace {
const MoleculeOpSpec& valence_spec() { return operation_spec("with_assigned_valence_with_params"); }
}  // namespace

std::expected<Molecule, OperationError> Molecule::with_assigned_valence_with_params(
    const ValenceParams& params) const {
  return run_copy_operation(*this, valence_spec(), [&](OperationContext& ctx) {
    return ops::valence::assign_valence_impl(ctx, params);
  });
}

std::expected<void, OperationError> Molecule::assign_valence_with_params_(const ValenceParams& params) {
  return run_in_place_operation(*this, valence_spec(), [&](OperationContext& ctx) {
    return ops::valence::assign_valence_impl(ctx, params);
  });
}

}  // namespace brevantis::operations
