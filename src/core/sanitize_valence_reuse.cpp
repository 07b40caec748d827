#include "core/sanitize_valence_reuse.hpp"

#include <algorithm>

namespace brevantis::core::sanitize {

ValenceInputs::AtomKey ValenceInputs::atom_key(const model::Atom& atom) {
  const model::AtomProperties& p = atom.properties;
  return AtomKey{atom.element,        p.formal_charge, p.explicit_hydrogens,
                 p.radical_electrons, p.is_aromatic,   p.no_implicit};
}

ValenceInputs::BondKey ValenceInputs::bond_key(const model::Bond& bond) {
  return BondKey{bond.begin.value, bond.end.value, bond.order, bond.is_aromatic};
}

void ValenceInputs::record(const model::TopologyBlock& topology, const ValenceCache& valences) {
  atoms_.clear();
  bonds_.clear();
  const auto& bonds = topology.bonds();
  // A query decides whether implicit hydrogens count at all; such molecules
  // are rare enough to be computed afresh.
  usable_ = std::none_of(bonds.begin(), bonds.end(), [](const model::Bond& b) { return bool(b.query); }) &&
            valences.explicit_valence.size() == topology.atom_count() &&
            valences.implicit_hydrogens.size() == topology.atom_count();
  if (!usable_) return;
  atoms_.reserve(topology.atom_count());
  for (const model::Atom& a : topology.atoms()) atoms_.push_back(atom_key(a));
  bonds_.reserve(bonds.size());
  for (const model::Bond& b : bonds) bonds_.push_back(bond_key(b));
  valences_ = valences;
}

void ValenceInputs::unchanged_atoms(const model::TopologyBlock& topology, std::vector<uint8_t>& flags) const {
  const size_t n = topology.atom_count();
  flags.assign(n, 0);
  const auto& bonds = topology.bonds();
  if (!usable_ || atoms_.size() != n || bonds_.size() != bonds.size()) return;
  // With every bond joining the atoms it joined, the adjacency rows list the
  // same bonds, so an atom's row can be judged by its bonds' records.
  for (size_t j = 0; j < bonds.size(); ++j) {
    if (bonds[j].query || bonds[j].begin.value != bonds_[j].begin || bonds[j].end.value != bonds_[j].end)
      return;
  }
  for (size_t i = 0; i < n; ++i) flags[i] = atom_key(topology.atoms()[i]) == atoms_[i] ? 1 : 0;
  for (size_t j = 0; j < bonds.size(); ++j) {
    if (bond_key(bonds[j]) == bonds_[j]) continue;
    flags[bonds[j].begin.value] = 0;
    flags[bonds[j].end.value] = 0;
  }
}

}  // namespace brevantis::core::sanitize
