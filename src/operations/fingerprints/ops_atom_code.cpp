/*
 * Computes the atom-pair code of one atom inside a copy operation on the molecule. The operation's
 * callback reads the blocks through the context, and stages new topology and properties when the
 * computation produced its own. The code itself leaves through a reference, because the operation
 * returns just the molecule. The caller then gets both together, or an error and neither.
 */
#include "operations/fingerprints/ops_atom_code.hpp"

#include <optional>
#include <utility>

#include "diagnostics/try.hpp"
#include "operations/context.hpp"

namespace brevantis::operations {
namespace ops::atom_pair_atom_code {

std::expected<void, OperationError> with_atom_pair_atom_code_impl(OperationContext& context, uint64_t atom_id,
                                                             const fingerprints::atom_code::AtomCodeOptions& options,
                                                             uint32_t& code) {
  const model::TopologyBlock* topology = BV_TRY(context.current_topology());
  const model::properties::MoleculeProperties* properties = BV_TRY(context.current_properties());
  const DerivedCache* derived = BV_TRY(context.current_derived_cache());
  // The two empty slots are for a topology and properties that the computation makes for itself;
  // the pointers after them are the context's current blocks, to be read.
  fingerprints::PreparedFingerprintMolecule molecule{std::nullopt, std::nullopt, topology, properties};
  const valence::ValenceCache* valences = derived != nullptr ? derived->valid_valence_cache() : nullptr;
  auto computed = fingerprints::atom_code::atom_code(
      molecule, atom_id, fingerprints::atom_pair::cached_explicit_valence(valences, atom_id), options);
  if (!computed) return std::unexpected(OperationError::AtomCode{AnyError::of(std::move(computed).error())});
  // Set before the early return below, so the code is delivered whether or not blocks were
  // replaced.
  code = *computed;
  if (!molecule.owned_topology && !molecule.owned_properties) return {};
  // Labelling replaced both blocks; stereo facts derived from the old ones go.
  BV_TRY(context.checkout_topology());
  // The value of the checkout above is dropped, since the whole block is replaced rather than
  // edited.
  BV_TRY(context.stage_topology(std::move(*molecule.owned_topology)));
  BV_TRY(context.checkout_properties());
  BV_TRY(context.stage_properties(std::move(*molecule.owned_properties)));
  return context.invalidate_derived(DerivedState{0xd0});
}

}  // namespace ops::atom_pair_atom_code

std::expected<AtomPairAtomCodeResult, OperationError> with_atom_pair_atom_code(
    const Molecule& molecule, uint64_t atom_id, const fingerprints::atom_code::AtomCodeOptions& options) {
  // Lives outside the callback so that it outlasts the operation. The starting 0 is not returned
  // on failure, as an error leaves before the result is built.
  uint32_t code = 0;
  auto result = run_copy_operation(molecule, operation_spec("with_atom_pair_atom_code"), [&](OperationContext& ctx) {
    return ops::atom_pair_atom_code::with_atom_pair_atom_code_impl(ctx, atom_id, options, code);
  });
  if (!result) return std::unexpected(std::move(result.error()));
  return AtomPairAtomCodeResult{std::move(*result), code};
}

}  // namespace brevantis::operations
