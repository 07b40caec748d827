#include "hydrogens/hydrogens_computed.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "model/properties/property_errors.hpp"
#include "stereo/rebuild_topology.hpp"

namespace brevantis::hydrogens {

namespace {

// The stores' masks of keys, read inline, pass a store without a computed
// list before any lookup: most records carry data items and nothing computed.
constexpr model::properties::PropertyKeySet kComputed{model::properties::kComputedPropsKey};

}  // namespace

bool has_computed(const model::properties::PropertyStore& store) {
  return store.may_hold_any(kComputed) && store.contains(model::properties::kComputedPropsKey);
}

std::expected<void, HydrogenError> clear_computed_rows(std::span<model::Atom> atoms,
                                                       std::span<model::Bond> bonds,
                                                       model::properties::MoleculeProperties& properties) {
  if (properties.props.may_hold_any(kComputed)) {
    if (auto r = properties.props.clear_computed(); !r)
      return std::unexpected(HydrogenError::InvalidProperty{std::move(r).error()});
  }
  for (model::Atom& atom : atoms) {
    if (!has_computed(atom.properties.props)) continue;
    if (auto r = atom.properties.props.clear_computed(); !r) {
      return std::unexpected(HydrogenError::AtomProperty{model::properties::to_atom_property_error(r.error())});
    }
  }
  for (model::Bond& bond : bonds) {
    if (!has_computed(bond.properties)) continue;
    if (auto r = bond.properties.clear_computed(); !r) {
      return std::unexpected(HydrogenError::BondProperty{model::properties::to_bond_property_error(r.error())});
    }
  }
  return {};
}

namespace {

// Whether any of the stores holds storage; a store without storage has no
// computed list. The storage words or'd together tell in one sweep with no
// branch per row, which passes the usual molecule.
bool any_store_written(const model::TopologyBlock& topology) {
  uintptr_t words = 0;
  for (const model::Atom& a : topology.atoms()) words |= a.properties.props.storage_word();
  for (const model::Bond& b : topology.bonds()) words |= b.properties.storage_word();
  return words != 0;
}

}  // namespace

bool clearing_computed_may_fail(const model::TopologyBlock& topology,
                                const model::properties::MoleculeProperties& properties) {
  // Clearing refuses only a computed list of another kind than texts.
  const auto refused = [](const model::properties::PropertyStore& store) {
    if (!store.may_hold_any(kComputed)) return false;
    const model::properties::PropertyValue* list = store.get(model::properties::kComputedPropsKey);
    return list != nullptr && !list->as_string_vector();
  };
  return refused(properties.props) ||
         std::any_of(topology.atoms().begin(), topology.atoms().end(),
                     [&](const model::Atom& a) { return refused(a.properties.props); }) ||
         std::any_of(topology.bonds().begin(), topology.bonds().end(),
                     [&](const model::Bond& b) { return refused(b.properties); });
}

std::expected<void, HydrogenError> clear_computed(model::TopologyBlock& topology,
                                                  model::properties::MoleculeProperties& properties) {
  const bool any = any_store_written(topology) &&
                   (std::any_of(topology.atoms().begin(), topology.atoms().end(),
                                [](const model::Atom& a) { return has_computed(a.properties.props); }) ||
                    std::any_of(topology.bonds().begin(), topology.bonds().end(),
                                [](const model::Bond& b) { return has_computed(b.properties); }));
  if (!any) {
    return clear_computed_rows({}, {}, properties);
  }
  auto parts = topology.clone().into_parts();
  if (auto r = clear_computed_rows(parts.atoms, parts.bonds, properties); !r) return r;
  topology = stereo::detail::rebuild_topology(std::move(parts));
  return {};
}

}  // namespace brevantis::hydrogens
