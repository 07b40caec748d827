#include "fingerprints/invariants.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "containers/pod_buffer.hpp"
#include "elements/periodic_table.hpp"
#include "fingerprints/adjacency_rows.hpp"
#include "fingerprints/component_memo.hpp"
#include "fingerprints/generator.hpp"
#include "scratch/scratch_lease.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::fingerprints::invariants {

namespace {

struct ConnectivityScratch {
  // Every atom's key is made before any is read.
  containers::detail::PodBuffer<uint64_t> keys;
  ComponentMemo memo;
};

// The key of an atom that no packed key describes (one with an isotope, or
// with counts past the key's fields): its invariant is hashed from its
// components one by one.
constexpr uint64_t kUnpacked = 0;

// Exact mass of the isotope less the element's atomic weight, truncated.
int32_t mass_difference(const model::Atom& atom) {
  if (!atom.properties.rare().isotope) return 0;
  const uint16_t mass_number = *atom.properties.rare().isotope;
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

// What an atom's key is made from. `rings` is null without ring membership.
struct KeyInputs {
  const model::Atom* atoms;
  const int32_t* implicit_counts;
  size_t counted;
  AdjacencyRows rows;
  const rings::RingInfo* rings;
};

// The packed key of atom `i` before hydrogen neighbours are counted into it
// (`kUnpacked` when none describes the atom), or false when the atom's
// hydrogen count is not stored.
bool atom_key(const KeyInputs& in, size_t i, uint64_t& key) {
  const model::Atom& atom = in.atoms[i];
  uint32_t implicit = 0;
  if (!atom.properties.no_implicit) {
    if (i >= in.counted || in.implicit_counts[i] < 0) return false;
    implicit = static_cast<uint32_t>(in.implicit_counts[i]);
  }
  const uint64_t hydrogens = uint64_t{atom.properties.explicit_hydrogens} + implicit;
  const uint64_t degree = in.rows.of(i).size();
  const bool in_ring = in.rings != nullptr && in.rings->num_atom_rings(i) != 0;
  const bool packs = !atom.properties.rare().isotope && ComponentKey::fits(degree + hydrogens, hydrogens);
  key = packs ? ComponentKey::pack(atom.element, atom.properties.formal_charge, degree + hydrogens, hydrogens, in_ring)
              : kUnpacked;
  return true;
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
  const rings::RingInfo* ring_rows = include_ring_membership ? rings : nullptr;
  const KeyInputs in{atoms, implicit_counts, counted, rows, ring_rows};
  ScratchLease<ConnectivityScratch> lease(n);
  ComponentMemo& memo = lease.get().memo;
  containers::detail::PodBuffer<uint64_t>& keys = lease.get().keys;
  keys.resize_for_overwrite(n);
  uint64_t* key = keys.data();
  for (size_t a = 0; a < n; ++a) {
    if (!atom_key(in, a, key[a])) {
      return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Valence{
          valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(static_cast<uint32_t>(a))}});
    }
  }
  // A hydrogen in the graph counts itself into its neighbours' keys.
  for (size_t h = 0; h < n; ++h) {
    if (atoms[h].element != 1) continue;
    for (const auto& e : rows.of(h)) {
      if (key[e.neighbor.value] != kUnpacked) key[e.neighbor.value] += ComponentKey::kOneHydrogen;
    }
  }
  // An atom no packed key describes is hashed from its components one by one.
  const auto unpacked = [&](size_t i) {
    const model::Atom& atom = atoms[i];
    const uint32_t implicit = atom.properties.no_implicit ? 0 : static_cast<uint32_t>(implicit_counts[i]);
    const std::span<const AdjacencyEntry> neighbors = rows.of(i);
    uint32_t hydrogen_neighbors = 0;
    for (const auto& e : neighbors) hydrogen_neighbors += atoms[e.neighbor.value].element == 1;
    const uint32_t explicit_h = atom.properties.explicit_hydrogens;
    return component_hash(atom.element, static_cast<uint32_t>(neighbors.size()) + explicit_h + implicit,
                          explicit_h + implicit + hydrogen_neighbors,
                          static_cast<uint32_t>(static_cast<int32_t>(atom.properties.formal_charge)),
                          static_cast<uint32_t>(mass_difference(atom)),
                          ring_rows != nullptr && ring_rows->num_atom_rings(i) != 0);
  };
  uint32_t* result = out.data();
  for (size_t a = 0; a < n; ++a) result[a] = key[a] != kUnpacked ? memo.get(key[a]) : unpacked(a);
  return {};
}

void morgan_bond_invariants(bool use_bond_types, bool use_chirality, const model::TopologyBlock& topology,
                            std::vector<uint32_t>& out) {
  const auto& bonds = topology.bonds();
  out.resize(bonds.size());
  // Bonds sit at their ids' positions, so the id itself need not be read.
  // Each row of the rule gets its own loop, without tests inside it.
  uint32_t* result = out.data();
  if (!use_bond_types) {
    std::fill(out.begin(), out.end(), 1u);
    return;
  }
  for (size_t i = 0; i < bonds.size(); ++i) result[i] = static_cast<uint32_t>(bonds[i].order);
  if (!use_chirality) return;
  for (size_t i = 0; i < bonds.size(); ++i) {
    const model::Bond& b = bonds[i];
    const uint32_t stereo = static_cast<uint32_t>(b.stereo);
    if (b.order == model::BondOrder::Double && stereo != 0) result[i] = 120 + stereo;
  }
}

}  // namespace brevantis::fingerprints::invariants
