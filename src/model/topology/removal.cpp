#include "model/topology/editor.hpp"

#include <algorithm>

namespace brevantis::model::topology {

std::expected<void, TopologyEditError> TopologyEditor::remove_atom(AtomId atom) {
  const size_t n = atoms.size();
  if (atom.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{atom, n});
  refresh_adjacency();
  // After the refresh the adjacency row lists every bond at the atom, so
  // this costs the atom's degree and neither a scan of all bonds nor a
  // lookup per neighbour.
  if (removed_bonds.size() < bonds.size()) removed_bonds.resize(bonds.size(), false);
  for (const AdjacencyEntry& e : adjacency.neighbors(atom)) removed_bonds[e.bond.value] = true;
  if (removed_atoms.size() < n) removed_atoms.resize(n, false);
  removed_atoms[atom.value] = true;
  return {};
}

std::expected<void, TopologyEditError> TopologyEditor::remove_bond_between(AtomId a, AtomId b,
                                                                           std::vector<bool>& flags) {
  const size_t n = atoms.size();
  if (a.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{a, n});
  if (b.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{b, n});
  // Atom pairs are unique among the rows (the constructor and the bond
  // additions reject repeats), so the one bond found is the first in row
  // order.
  auto found = bond_between(a, b);
  if (!found || !*found) return {};
  if (flags.size() < bonds.size()) flags.resize(bonds.size(), false);
  flags[(*found)->value] = true;
  return {};
}

namespace {

void clear_references(std::span<Bond> bonds, size_t skip, AtomId at, AtomId reference) {
  for (size_t j = 0; j < bonds.size(); ++j) {
    Bond& other = bonds[j];
    if (j == skip || (other.begin != at && other.end != at)) continue;
    if (std::find(other.stereo_atoms.begin(), other.stereo_atoms.end(), reference) ==
        other.stereo_atoms.end()) {
      continue;
    }
    if (other.stereo == BondStereo::Cis || other.stereo == BondStereo::Trans) other.stereo = BondStereo::None;
    other.stereo_atoms.clear();
  }
}

}  // namespace

void clear_adjacent_bond_stereo(std::span<Bond> bonds, size_t bond) {
  const AtomId a = bonds[bond].begin;
  const AtomId b = bonds[bond].end;
  clear_references(bonds, bond, a, b);
  clear_references(bonds, bond, b, a);
}

}  // namespace brevantis::model::topology
