#include "mcs/seed.hpp"

#include <utility>

#include "mcs/state_error.hpp"

namespace brevantis::mcs {

McsSeed McsSeed::empty(size_t atom_count, std::vector<uint8_t> excluded, bool store_all) {
  McsSeed s;
  s.atom_position.assign(atom_count, kUnmapped);
  s.excluded = std::move(excluded);
  s.store_all = store_all;
  return s;
}

McsSeed McsSeed::create_from_parent(const McsSeed& parent) {
  McsSeed c;
  c.atoms = parent.atoms;
  c.bonds = parent.bonds;
  c.atom_position = parent.atom_position;
  c.edges = parent.edges;
  c.excluded = parent.excluded;
  c.remaining_bonds = parent.remaining_bonds;
  c.remaining_atoms = parent.remaining_atoms;
  c.ceiling = parent.ceiling;
  c.store_all = parent.store_all;
  c.last_added_start = parent.atoms.size();
  return c;
}

size_t McsSeed::add_atom(size_t atom) {
  const size_t p = atoms.size();
  atoms.push_back(atom);
  if (atom >= atom_position.size()) atom_position.resize(atom + 1, kUnmapped);
  atom_position[atom] = p;
  return p;
}

std::expected<size_t, McsError> McsSeed::add_bond(const McsInputView& query, size_t bond) {
  if (bond >= query.bond_count())
    return std::unexpected(state_error(McsStateError::BondOutOfRange{"query", bond}));
  if (bond >= excluded.size())
    return std::unexpected(state_error(McsStateError::SeedExcludedBondOutOfRange{bond, excluded.size()}));
  if (excluded[bond]) return std::unexpected(state_error(McsStateError::SeedBondAlreadyExcluded{bond}));
  excluded[bond] = 1;
  bonds.push_back(bond);
  const model::Bond& b = query.topology->bonds()[bond];
  size_t ends[2];
  const size_t atoms_of[2] = {b.begin.value, b.end.value};
  for (int i = 0; i < 2; ++i) {
    const size_t a = atoms_of[i];
    if (a >= atom_position.size() || atom_position[a] == kUnmapped)
      return std::unexpected(state_error(McsStateError::SeedAtomMappingMissing{a}));
    ends[i] = atom_position[a];
  }
  edges.push_back({bond, ends[0], ends[1]});
  return bonds.size();
}

std::expected<void, McsError> McsSeed::compute_remaining_size(const McsInputView& query,
                                                              const LabelBound* bound) {
  std::vector<uint8_t> seen_bonds = excluded;
  std::vector<uint8_t> seen_atoms(query.atom_count(), 0);
  for (size_t a : atoms) {
    if (a >= seen_atoms.size()) return std::unexpected(state_error(McsStateError::AtomOutOfRange{"seed", a}));
    seen_atoms[a] = 1;
  }
  size_t nb = 0, na = 0;
  std::vector<size_t> stack;
  std::vector<size_t> region_atoms, region_bonds;
  if (bound != nullptr) {
    region_atoms = atoms;
    region_bonds = bonds;
  }
  const model::Adjacency& adj = query.topology->adjacency();
  auto visit = [&](size_t atom) -> std::expected<void, McsError> {
    for (const AdjacencyEntry& e : adj.neighbors(atom)) {
      const size_t b = e.bond.value;
      if (b >= seen_bonds.size())
        return std::unexpected(state_error(McsStateError::SeedExcludedBondOutOfRange{b, seen_bonds.size()}));
      if (seen_bonds[b]) continue;
      seen_bonds[b] = 1;
      ++nb;
      if (bound != nullptr) region_bonds.push_back(b);
      const size_t n = e.neighbor.value;
      if (!seen_atoms[n]) {
        seen_atoms[n] = 1;
        ++na;
        stack.push_back(n);
        if (bound != nullptr) region_atoms.push_back(n);
      }
    }
    return {};
  };
  for (size_t p = last_added_start; p < atoms.size(); ++p)
    if (auto r = visit(atoms[p]); !r) return r;
  while (!stack.empty()) {
    const size_t a = stack.back();
    stack.pop_back();
    if (auto r = visit(a); !r) return r;
  }
  remaining_bonds = nb;
  remaining_atoms = na;
  if (bound != nullptr) ceiling = bound->ceiling(region_atoms, region_bonds);
  return {};
}

std::expected<void, McsError> apply_frontier(McsSeed& child, std::span<const NewBond> entries,
                                             size_t remaining_bonds, size_t remaining_atoms,
                                             const McsInputView& query) {
  std::vector<size_t> added;
  for (const NewBond& nb : entries) {
    if (!nb.end_position) {
      if (nb.far_atom >= query.atom_count())
        return std::unexpected(state_error(McsStateError::AtomOutOfRange{"frontier", nb.far_atom}));
      bool already = false;
      for (size_t a : added) already = already || a == nb.far_atom;
      if (!already) {
        if (!nb.new_atom) return std::unexpected(state_error(McsStateError::SeedNewAtomMissing{nb.far_atom}));
        child.add_atom(*nb.new_atom);
        added.push_back(nb.far_atom);
      }
    }
    if (auto r = child.add_bond(query, nb.bond); !r) return std::unexpected(std::move(r).error());
  }
  const size_t n = entries.size();
  if (remaining_bonds < n)
    return std::unexpected(state_error(McsStateError::SeedRemainingBondUnderflow{remaining_bonds, n}));
  child.remaining_bonds = remaining_bonds - n;
  if (remaining_atoms < added.size())
    return std::unexpected(
        state_error(McsStateError::SeedRemainingAtomUnderflow{remaining_atoms, added.size()}));
  child.remaining_atoms = remaining_atoms - added.size();
  return {};
}

}  // namespace brevantis::mcs
