#include "model/topology/editor.hpp"

#include <algorithm>
#include <optional>
#include <utility>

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

// Every bond at `end`: the adjacency and the bonds added since it was built.
template <class F>
void for_each_bond_at(const TopologyEditor& e, AtomId end, F&& visit) {
  for (const AdjacencyEntry& entry : e.adjacency.neighbors(end)) visit(entry);
  if (end.value < e.pending_neighbors.size()) {
    for (const AdjacencyEntry& entry : e.pending_neighbors[end.value]) visit(entry);
  }
}

bool stays(const TopologyEditor& e, const AdjacencyEntry& entry) {
  return !e.atom_removed(entry.neighbor.value) && !e.bond_removed(entry.bond.value);
}

// The one neighbour of `end`, other than `other_end`, that stays with the
// bond to it; none when there is no such neighbour or more than one.
std::optional<AdjacencyEntry> sole_staying_neighbour(const TopologyEditor& e, AtomId end, AtomId other_end) {
  std::optional<AdjacencyEntry> found;
  size_t count = 0;
  for_each_bond_at(e, end, [&](const AdjacencyEntry& entry) {
    if (entry.neighbor == other_end || !stays(e, entry)) return;
    found = entry;
    ++count;
  });
  if (count != 1) return std::nullopt;
  return found;
}

bool is_end_direction(BondDirection d) {
  return d == BondDirection::EndUpRight || d == BondDirection::EndDownRight;
}

// Whether the substituent that `bond` joins to `at` is drawn above it: "/"
// from `at` to the substituent, or "\" from the substituent to `at`.
bool drawn_above(const Bond& bond, AtomId at) {
  return (bond.direction == BondDirection::EndUpRight) == (bond.begin == at);
}

// Whether a bond at `end` that stays, other than `except`, carries a mark.
bool keeps_a_mark(const TopologyEditor& e, AtomId end, size_t except) {
  bool marked = false;
  for_each_bond_at(e, end, [&](const AdjacencyEntry& entry) {
    const Bond& other = e.bonds[entry.bond.value];
    marked = marked || (entry.bond.value != except && stays(e, entry) && other.order == BondOrder::Single &&
                        is_end_direction(other.direction));
  });
  return marked;
}

// Where the bonds at `end` that go carried its mark and none that stays
// does, `replacement` takes the mark, its substituent drawn on the other
// side, so that the marks read the same configuration as before.
void hand_over_mark(TopologyEditor& e, AtomId end, size_t double_bond, size_t replacement) {
  Bond& to = e.bonds[replacement];
  if (to.order != BondOrder::Single || keeps_a_mark(e, end, double_bond)) return;
  std::optional<bool> above;
  for_each_bond_at(e, end, [&](const AdjacencyEntry& entry) {
    const Bond& from = e.bonds[entry.bond.value];
    if (!above && entry.bond.value != double_bond && !stays(e, entry) && is_end_direction(from.direction))
      above = !drawn_above(from, end);
  });
  if (!above) return;
  to.direction = *above == (to.begin == end) ? BondDirection::EndUpRight : BondDirection::EndDownRight;
}

// The entry at `end` that leads to `atom`; none when they are not bonded.
std::optional<AdjacencyEntry> entry_towards(const TopologyEditor& e, AtomId end, AtomId atom) {
  std::optional<AdjacencyEntry> found;
  for_each_bond_at(e, end, [&](const AdjacencyEntry& entry) {
    if (!found && entry.neighbor == atom) found = entry;
  });
  return found;
}

// The reference of `b` on the `end` side; none when neither is bonded to it.
AtomId* reference_at(const TopologyEditor& e, Bond& b, AtomId end) {
  for (AtomId& reference : b.stereo_atoms) {
    if (reference != end && entry_towards(e, end, reference)) return &reference;
  }
  return nullptr;
}

}  // namespace

void move_stereo_references_off_removals(TopologyEditor& e) {
  for (size_t i = 0; i < e.bonds.size(); ++i) {
    // Handing over a mark changes other rows, never this one: `b` stays valid.
    Bond& b = e.bonds[i];
    const bool same_side = b.stereo == BondStereo::Cis || b.stereo == BondStereo::Z;
    const bool opposite = b.stereo == BondStereo::Trans || b.stereo == BondStereo::E;
    if ((!same_side && !opposite) || b.order != BondOrder::Double || b.stereo_atoms.size() != 2) continue;
    if (e.bond_removed(i) || e.atom_removed(b.begin.value) || e.atom_removed(b.end.value)) continue;
    size_t moved = 0;
    for (const auto& [end, other_end] : {std::pair{b.begin, b.end}, std::pair{b.end, b.begin}}) {
      const std::optional<AdjacencyEntry> replacement = sole_staying_neighbour(e, end, other_end);
      if (!replacement) continue;
      hand_over_mark(e, end, i, replacement->bond.value);
      // A reference that stays is that one neighbour itself.
      AtomId* reference = reference_at(e, b, end);
      if (reference == nullptr || *reference == replacement->neighbor) continue;
      *reference = replacement->neighbor;
      ++moved;
    }
    // The label now relates the new references: a Z or E label, which
    // ranked the old ones, says no more than cis or trans.
    if (moved != 0) b.stereo = (same_side == (moved % 2 == 0)) ? BondStereo::Cis : BondStereo::Trans;
  }
}

void clear_adjacent_bond_stereo(std::span<Bond> bonds, size_t bond) {
  const AtomId a = bonds[bond].begin;
  const AtomId b = bonds[bond].end;
  clear_references(bonds, bond, a, b);
  clear_references(bonds, bond, b, a);
}

}  // namespace brevantis::model::topology
