#include "core/sanitize_valence_reuse.hpp"

#include <algorithm>

namespace brevantis::core::sanitize {

void ValenceInputs::record(const model::TopologyBlock& topology, const ValenceCache& valences) {
  atoms_.clear();
  bonds_.clear();
  const auto& bonds = topology.bonds();
  // A query decides whether implicit hydrogens count at all; such molecules
  // are rare enough to be computed afresh.
  usable_ = topology.atom_count() < (size_t{1} << kEndBits) &&
            std::none_of(
                bonds.begin(), bonds.end(), [](const model::Bond& b) { return bool(b.query); }) &&
            valences.explicit_valence.size() == topology.atom_count() &&
            valences.implicit_hydrogens.size() == topology.atom_count();
  if (!usable_) return;
  const auto& atoms = topology.atoms();
  atoms_.resize(atoms.size());
  for (size_t i = 0; i < atoms.size(); ++i) atoms_[i] = atom_key(atoms[i]);
  bonds_.resize(bonds.size());
  for (size_t j = 0; j < bonds.size(); ++j) bonds_[j] = bond_key(bonds[j]);
  valences_ = valences;
}

void ValenceInputs::unchanged_atoms(const model::TopologyBlock& topology, std::vector<uint8_t>& flags) const {
  const size_t n = topology.atom_count();
  const auto& atoms = topology.atoms();
  const auto& bonds = topology.bonds();
  if (!usable_ || atoms_.size() != n || bonds_.size() != bonds.size()) {
    flags.assign(n, 0);
    return;
  }
  flags.resize(n);
  for (size_t i = 0; i < n; ++i) flags[i] = atom_key(atoms[i]) == atoms_[i] ? 1 : 0;
  for (size_t j = 0; j < bonds.size(); ++j) {
    const model::Bond& b = bonds[j];
    const uint64_t key = bond_key(b);
    if (key == bonds_[j]) continue;
    // With every bond joining the atoms it joined, the adjacency rows list
    // the same bonds, so an atom's row can be judged by its bonds' records.
    if ((key ^ bonds_[j]) > kOrderBits || b.query) {
      std::fill(flags.begin(), flags.end(), 0);
      return;
    }
    flags[b.begin.value] = 0;
    flags[b.end.value] = 0;
  }
}

void ValenceInputs::recheck_hydrogens(const model::TopologyBlock& topology,
                                      std::vector<uint8_t>& flags) const {
  const auto& atoms = topology.atoms();
  const size_t n = std::min(flags.size(), atoms.size());
  for (size_t i = 0; i < n; ++i) {
    if (flags[i] &&
        atoms[i].properties.explicit_hydrogens != static_cast<uint8_t>(atoms_[i] >> kHydrogenShift))
      flags[i] = 0;
  }
}

}  // namespace brevantis::core::sanitize
