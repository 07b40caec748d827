#include "hydrogens/hydrogens_computed.hpp"

#include <algorithm>
#include <utility>

#include "stereo/rebuild_topology.hpp"

namespace brevantis::hydrogens {

bool has_computed(const model::properties::PropertyStore& store) {
  return !store.empty() && store.contains(model::properties::kComputedPropsKey);
}

std::expected<void, HydrogenError> clear_computed_rows(std::span<model::Atom> atoms,
                                                       std::span<model::Bond> bonds,
                                                       model::properties::MoleculeProperties& properties) {
  if (auto r = properties.props.clear_computed(); !r) {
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

std::expected<void, HydrogenError> clear_computed(model::TopologyBlock& topology,
                                                  model::properties::MoleculeProperties& properties) {
  const bool any = std::any_of(topology.atoms().begin(), topology.atoms().end(),
                               [](const model::Atom& a) { return has_computed(a.properties.props); }) ||
                   std::any_of(topology.bonds().begin(), topology.bonds().end(),
                               [](const model::Bond& b) { return has_computed(b.properties); });
  if (!any) {
    return clear_computed_rows({}, {}, properties);
  }
  auto parts = topology.clone().into_parts();
  if (auto r = clear_computed_rows(parts.atoms, parts.bonds, properties); !r) return r;
  topology = stereo::detail::rebuild_topology(std::move(parts));
  return {};
}

}  // namespace brevantis::hydrogens
