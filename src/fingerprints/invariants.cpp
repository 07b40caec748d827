#include "fingerprints/invariants.hpp"

#include <cmath>
#include <limits>

#include "elements/periodic_table.hpp"
#include "fingerprints/adjacency_rows.hpp"
#include "fingerprints/generator.hpp"
#include "support/scratch_lease.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::fingerprints::invariants {

namespace {

// What the connectivity hash reads of each atom, gathered in one pass over
// the atom records so that the hash pass reads a few words per atom instead
// of whole records.
struct AtomFacts {
  uint32_t partial;    // hash of the atomic number and the total degree
  uint32_t hydrogens;  // explicit and implicit hydrogens
  uint32_t charge;
  uint32_t mass;
};

struct ConnectivityScratch {
  std::vector<AtomFacts> facts;
  std::vector<uint32_t> hydrogen_neighbors;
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
  const model::Atom* atoms = topology.atoms().data();
  const AdjacencyRows rows(topology.adjacency(), n);
  // Atoms past the stored counts have none to give.
  const size_t counted = valences == nullptr ? 0 : std::min(n, valences->implicit_hydrogens.size());
  const auto* implicit_counts = valences == nullptr ? nullptr : valences->implicit_hydrogens.data();
  ScratchLease<ConnectivityScratch> lease(n);
  std::vector<AtomFacts>& facts = lease.get().facts;
  std::vector<uint32_t>& hydrogen_neighbors = lease.get().hydrogen_neighbors;
  facts.resize(n);
  hydrogen_neighbors.assign(n, 0);
  AtomFacts* fact = facts.data();
  uint32_t* h_neighbors = hydrogen_neighbors.data();
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& atom = atoms[i];
    uint32_t implicit = 0;
    if (!atom.properties.no_implicit) {
      if (i >= counted || implicit_counts[i] < 0) {
        return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Valence{
            valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(static_cast<uint32_t>(i))}});
      }
      implicit = static_cast<uint32_t>(implicit_counts[i]);
    }
    const std::span<const AdjacencyEntry> neighbors = rows.of(i);
    const size_t degree = neighbors.size();
    // A hydrogen counts itself into its neighbours' rows, so that no atom
    // has to look at its neighbours' records.
    if (atom.element == 1) {
      for (const auto& e : neighbors) ++h_neighbors[e.neighbor.value];
    }
    const uint32_t explicit_h = atom.properties.explicit_hydrogens;
    AtomFacts& f = fact[i];
    f.partial = hash_combine(hash_combine(0, atom.element), static_cast<uint32_t>(degree) + explicit_h + implicit);
    f.hydrogens = explicit_h + implicit;
    f.charge = static_cast<uint32_t>(static_cast<int32_t>(atom.properties.formal_charge));
    f.mass = atom.properties.isotope ? static_cast<uint32_t>(mass_difference(atom)) : 0;
  }
  uint32_t* result = out.data();
  const rings::RingInfo* ring_rows = include_ring_membership ? rings : nullptr;
  for (size_t i = 0; i < n; ++i) {
    const AtomFacts& f = fact[i];
    uint32_t h = hash_combine(f.partial, f.hydrogens + h_neighbors[i]);
    h = hash_combine(h, f.charge);
    h = hash_combine(h, f.mass);
    if (ring_rows != nullptr && ring_rows->num_atom_rings(i) != 0) h = hash_combine(h, 1);
    result[i] = h;
  }
  return {};
}

void morgan_bond_invariants(bool use_bond_types, bool use_chirality, const model::TopologyBlock& topology,
                            std::vector<uint32_t>& out) {
  const auto& bonds = topology.bonds();
  out.resize(bonds.size());
  // Bonds sit at their ids' positions, so the id itself need not be read.
  for (size_t i = 0; i < bonds.size(); ++i) {
    const model::Bond& b = bonds[i];
    uint32_t v = 1;
    if (use_bond_types) {
      v = static_cast<uint32_t>(b.order);
      const uint32_t stereo = static_cast<uint32_t>(b.stereo);
      if (use_chirality && b.order == model::BondOrder::Double && stereo != 0) v = 120 + stereo;
    }
    out[i] = v;
  }
}

}  // namespace brevantis::fingerprints::invariants
