// One user property on one atom, and the per-atom valence facts read without
// changing the molecule.

#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"
#include "model/properties/property_value.hpp"
#include "operations/context.hpp"
#include "valence/valence.hpp"
#include "valence/valence_metadata.hpp"

namespace brevantis::operations {
namespace ops::atom_properties {

// Both outward forms below run this body. The topology is checked out, edited and staged again,
// and an error found on the way is held in `failure` until the staging is done.
std::expected<void, OperationError> with_atom_property_impl(OperationContext& context, size_t atom,
                                                            std::string_view key,
                                                            const model::properties::PropertyValue& value) {
  // The key is judged before anything else, so a reserved key on a missing
  // atom reports the key.
  if (!model::properties::property_value::is_transferable_key(key)) {
    return std::unexpected(OperationError::ReservedAtomPropertyKey{std::string(key)});
  }
  auto topology = BV_TRY(context.checkout_topology());
  std::optional<OperationError> failure;
  // This bound keeps `parts.atoms[atom]` below in range. With five atoms, index 5 fails and
  // reports 5 against a count of 5.
  if (atom >= topology.atom_count()) {
    failure = OperationError::AtomPropertyIndex{GivenAtomId(atom), topology.atom_count()};
  } else {
    // The block moves through the edit and comes back into the same variable. The callback returns
    // nothing, so a refusal leaves it through the captured `failure`.
    topology = edit_topology_records(std::move(topology), [&](model::TopologyBlock::Parts& parts) {
      model::properties::PropertyStore& store = parts.atoms[atom].properties.props;
      // A key the toolkit computed on this atom is not user metadata.
      auto computed = store.is_computed(key);
      // Three outcomes are told apart here: the lookup itself failed, the key is a computed one
      // and is refused as reserved, or the value may be inserted.
      if (!computed) {
        failure = OperationError::AtomProperty{model::properties::AtomPropertyError::ComputedListKind{computed.error()}};
      } else if (*computed) {
        failure = OperationError::ReservedAtomPropertyKey{std::string(key)};
      } else if (auto inserted = store.insert(key, value); !inserted) {
        failure = OperationError::AtomProperty{model::properties::to_atom_property_error(inserted.error())};
      }
    });
  }
  // Staging comes before the failure is returned, so the block taken at the top goes back to the
  // context on the refusal paths too.
  BV_TRY(context.stage_topology(std::move(topology)));
  if (failure) return std::unexpected(std::move(*failure));
  BV_TRY(context.invalidate_derived(kCoordinatesState | kStereoPerceptionState));
  return context.clear_computed_props();
}

}  // namespace ops::atom_properties

namespace {
const MoleculeOpSpec& atom_property_spec() { return operation_spec("with_atom_property"); }
}  // namespace

std::expected<Molecule, OperationError> Molecule::with_atom_property(
    size_t atom, std::string_view key, const model::properties::PropertyValue& value) const {
  return run_copy_operation(*this, atom_property_spec(), [&](OperationContext& ctx) {
    return ops::atom_properties::with_atom_property_impl(ctx, atom, key, value);
  });
}

std::expected<void, OperationError> Molecule::set_atom_property_(size_t atom, std::string_view key,
                                                                 const model::properties::PropertyValue& value) {
  return run_in_place_operation(*this, atom_property_spec(), [&](OperationContext& ctx) {
    return ops::atom_properties::with_atom_property_impl(ctx, atom, key, value);
  });
}

std::expected<std::vector<valence::AtomMetadata>, valence::ValenceError> Molecule::atom_metadata(
    bool recalculate) const {
  if (recalculate) {
    // The fresh table lives for this call only. The rows are built from it and the derived cache
    // is not written, which keeps the method const.
    auto fresh = BV_TRY(valence::update_property_cache(topology(), true));
    return valence::AtomMetadata::rows(topology(), &fresh);
  }
  // The pointer is passed on as it is, and it can be null when the molecule holds no valid valence
  // table.
  return valence::AtomMetadata::rows(topology(), derived_cache().valid_valence_cache());
}

}  // namespace brevantis::operations
