/*
 * Sets one property on one atom, either in a copy of a molecule or in the molecule itself. Both
 * entry points hand the same body to a runner, which gives it a context. The body checks the key
 * and the atom against the current topology, then checks the topology out, changes it and stages
 * the result.
 */
#include "operations/ops_atom_properties.hpp"

#include <string>
#include <utility>

#include "model/topology_field_rows.hpp"

namespace brevantis::operations {
namespace ops::atom_properties {

std::expected<void, OperationError> with_atom_property_impl(OperationContext& context, uint64_t atom,
                                                            std::string_view key, const model::PropertyValue& value) {
  if (!model::property_value::is_transferable_key(key)) {
    return std::unexpected(OperationError::ReservedAtomPropertyKey{std::string(key)});
  }
  // The tests below read the current topology, so a bad index or a computed key is refused before
  // the checkout.
  auto current = context.current_topology();
  if (!current) return std::unexpected(std::move(current).error());
  const size_t atom_count = (*current)->atom_count();
  // This test must come before the atom is subscripted; with 3 atoms, index 3 is refused.
  if (atom >= atom_count) return std::unexpected(OperationError::AtomPropertyIndex{AtomId(atom), atom_count});
  // A key the store lists as computed holds system state, however it is named.
  auto computed = (*current)->atoms()[atom].properties.props.is_computed(key);
  // Reading the list of computed keys can itself fail, which is reported apart from a reserved
  // key.
  if (!computed) {
    return std::unexpected(OperationError::AtomProperty{
        model::AtomPropertyError::ComputedListKind{std::move(computed).error()}});
  }
  if (*computed) return std::unexpected(OperationError::ReservedAtomPropertyKey{std::string(key)});
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(std::move(topology).error());
  // The block is moved into the rows, and closing them gives it back or reports it as invalid.
  model::TopologyFieldRows rows(std::move(*topology));
  if (auto r = rows.atoms()[atom].properties.props.insert(key, value); !r) {
    return std::unexpected(OperationError::AtomProperty{model::to_atom_property_error(r.error())});
  }
  auto block = std::move(rows).close();
  if (!block) return std::unexpected(OperationError::InvalidTopology{std::move(block).error()});
  return context.stage_topology(std::move(*block));
}

}  // namespace ops::atom_properties

namespace {
// Copy and in-place runs share this declaration. The name must be in the table, as the lookup is
// fatal otherwise.
const MoleculeOpSpec& atom_property_spec() { return operation_spec("with_atom_property"); }
}  // namespace

std::expected<Molecule, OperationError> with_atom_property(const Molecule& source, uint64_t atom,
                                                           std::string_view key, const model::PropertyValue& value) {
  return run_copy_operation(source, atom_property_spec(), [&](OperationContext& ctx) {
    return ops::atom_properties::with_atom_property_impl(ctx, atom, key, value);
  });
}

std::expected<void, OperationError> set_atom_property_(Molecule& target, uint64_t atom, std::string_view key,
                                                       const model::PropertyValue& value) {
  return run_in_place_operation(target, atom_property_spec(), [&](OperationContext& ctx) {
    return ops::atom_properties::with_atom_property_impl(ctx, atom, key, value);
  });
}

}  // namespace brevantis::operations
