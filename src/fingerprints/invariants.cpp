#include "fingerprints/invariants.hpp"

#include <cmath>
#include <limits>

#include "elements/periodic_table.hpp"
#include "fingerprints/generator.hpp"
#include "support/scratch_lease.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::fingerprints::invariants {

namespace {

struct HydrogenFlags {
  std::vector<uint8_t> flags;
};

// Exact mass of the isotope less the element's atomic weight, truncated.
int32_t mass_difference(const model::Atom& atom) {
  if (!atom.properties.isotope) return 0;
  const uint16_t mass_number = *atom.properties.isotope;
  const auto& table = elements::periodic_table::ensure_loaded();
  const elements::PeriodicTableRow* row = table.find(atom.element);
  if (row == nullptr) return 0;
  double mass = atom.element == 0 ? 0.0 : static_cast<double>(mass_number);
  for (const auto& iso : row->isotopes) {
    if (iso.mass_number == mass_number) {
      mass = iso.exact_mass;
      break;
    }
  }
  const double diff = std::trunc(mass - row->atomic_weight);
  if (std::isnan(diff)) return 0;
  if (diff >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (diff <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(diff);
}

}  // namespace

std::expected<void, MorganGeneratorError> connectivity_invariants(bool include_ring_membership,
                                                                  const model::TopologyBlock& topology,
                                                                  const valence::ValenceCache* valences,
                                                                  const rings::RingInfo* rings,
                                                                  std::vector<uint32_t>& out) {
  const size_t n = topology.atom_count();
  out.resize(n);
  if (n != 0 && include_ring_membership && (rings == nullptr || !rings->initialized)) {
    return std::unexpected(
        MorganGeneratorError::Fingerprint{FingerprintError::PreconditionViolation{"RingInfo not initialized"}});
  }
  const auto& atoms = topology.atoms();
  const auto& adjacency = topology.adjacency();
  // Which atoms are hydrogens, gathered in one pass in atom order: the
  // neighbour counts below then read a few bytes instead of whole atom
  // records out of order.
  ScratchLease<HydrogenFlags> lease(n);
  std::vector<uint8_t>& is_hydrogen = lease.get().flags;
  is_hydrogen.resize(n);
  for (size_t i = 0; i < n; ++i) is_hydrogen[i] = atoms[i].element == 1;
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& atom = atoms[i];
    uint32_t implicit = 0;
    if (!atom.properties.no_implicit) {
      if (valences == nullptr || i >= valences->implicit_hydrogens.size() || valences->implicit_hydrogens[i] < 0) {
        return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Valence{
            valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(static_cast<uint32_t>(i))}});
      }
      implicit = static_cast<uint32_t>(valences->implicit_hydrogens[i]);
    }
    const auto neighbors = adjacency.neighbors(i);
    uint32_t hydrogen_neighbors = 0;
    for (const auto& e : neighbors) hydrogen_neighbors += is_hydrogen[e.neighbor.value];
    const uint32_t explicit_h = atom.properties.explicit_hydrogens;
    uint32_t h = 0;
    h = hash_combine(h, atom.element);
    h = hash_combine(h, static_cast<uint32_t>(neighbors.size()) + explicit_h + implicit);
    h = hash_combine(h, explicit_h + implicit + hydrogen_neighbors);
    h = hash_combine(h, static_cast<uint32_t>(static_cast<int32_t>(atom.properties.formal_charge)));
    h = hash_combine(h, static_cast<uint32_t>(mass_difference(atom)));
    if (include_ring_membership && rings->num_atom_rings(i) != 0) h = hash_combine(h, 1);
    out[i] = h;
  }
  return {};
}

void morgan_bond_invariants(bool use_bond_types, bool use_chirality, const model::TopologyBlock& topology,
                            std::vector<uint32_t>& out) {
  const auto& bonds = topology.bonds();
  out.resize(bonds.size());
  for (size_t i = 0; i < bonds.size(); ++i) {
    const model::Bond& b = bonds[i];
    uint32_t v = 1;
    if (use_bond_types) {
      v = static_cast<uint32_t>(b.order);
      const uint32_t stereo = static_cast<uint32_t>(b.stereo);
      if (use_chirality && b.order == model::BondOrder::Double && stereo != 0) v = 120 + stereo;
    }
    out[b.id.value] = v;
  }
}

}  // namespace brevantis::fingerprints::invariants
