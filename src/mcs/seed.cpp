/*
 * Holds the state of a growing seed and counts what it could still gain. A seed lists its atoms
 * and bonds in the order they were added, maps each query atom to its position, and flags bonds
 * closed to growth. A child starts as a copy of its parent and takes on frontier bonds, while its
 * bounds can also be worked out from the parent without building it. Both ways of counting share
 * one graph walk and reusable buffers, whose marks are valid for a single walk. Atoms must be
 * added before the bonds that join them.
 */
#include "mcs/seed.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "diagnostics/try.hpp"
#include "mcs/state_error.hpp"

namespace brevantis::mcs {

// One buffer serves query atoms, target bonds and target atoms, so reuse need not allocate again
// once it is large enough. With 3 query atoms, 10 target bonds and 8 target atoms it has 21 cells:
// the first 3 hold kNoImage, the other 18 zero.
void TargetMatch::reset(size_t query_atom_count, size_t target_bond_count, size_t target_atom_count) {
  query_atoms = query_atom_count;
  target_bonds = target_bond_count;
  cells.assign(query_atom_count + target_bond_count + target_atom_count, 0);
  std::fill(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(query_atom_count), kNoImage);
  matched_atoms = matched_bonds = 0;
}

// The length of `excluded` fixes which bonds the seed can take: add_bond rejects an index beyond
// it.
McsSeed McsSeed::empty(size_t atom_count, std::vector<uint8_t> excluded, bool store_all) {
  McsSeed s;
  s.atom_position.assign(atom_count, kUnmapped);
  s.excluded = std::move(excluded);
  s.store_all = store_all;
  return s;
}

// Copies the parent's contents but not its target matches. Setting `last_added_start` to the
// parent's atom count makes the atoms added next the starts of the child's walk: from a parent of
// 4 atoms, those at positions 4 and up.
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

// Does not look for duplicates: a repeated atom would be listed twice and its position
// overwritten, so callers add each atom once.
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
  // Flagging the bond keeps it from being added again and makes later walks pass over it.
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

void WalkBuffers::begin(size_t atom_count, size_t bond_count) {
  // Raising the walk number makes all older marks stale without clearing them. When the counter
  // wraps to 0, marks from long ago could match again, so they are wiped and counting restarts at
  // 1; 0 thus stays free to mean unmarked.
  if (++walk == 0) {
    std::ranges::fill(bond_walk, 0);
    std::ranges::fill(atom_walk, 0);
    walk = 1;
  }
  if (bond_walk.size() < bond_count) bond_walk.resize(bond_count, 0);
  if (atom_walk.size() < atom_count) atom_walk.resize(atom_count, 0);
  stack.clear();
  region_atoms.clear();
  region_bonds.clear();
}

namespace {

// The remaining-size walk from `starts` over the bonds that are neither
// excluded nor marked in `w`, counting them and the atoms they reach that
// are neither seed atoms (those with a position) nor marked; with
// `keep_region` the bonds and atoms counted are added to the region lists.
std::expected<std::pair<size_t, size_t>, McsError> walk_remaining(const McsInputView& query,
                                                                  const std::vector<uint8_t>& excluded,
                                                                  const std::vector<size_t>& atom_position,
                                                                  std::span<const size_t> starts,
                                                                  WalkBuffers& w, bool keep_region) {
  auto seen_atom = [&](size_t a) {
    return (a < atom_position.size() && atom_position[a] != kUnmapped) || w.atom_walk[a] == w.walk;
  };
  size_t nb = 0, na = 0;
  const model::Adjacency& adj = query.topology->adjacency();
  auto visit = [&](size_t atom) -> std::expected<void, McsError> {
    for (const AdjacencyEntry& e : adj.neighbors(atom)) {
      const size_t b = e.bond.value;
      if (b >= excluded.size())
        return std::unexpected(state_error(McsStateError::SeedExcludedBondOutOfRange{b, excluded.size()}));
      if (excluded[b] || w.bond_walk[b] == w.walk) continue;
      // Marked on first sight, so the bond is not counted again from its other end. For a triangle
      // with one seed atom as the start and no bond excluded, the walk counts 3 bonds and 2 atoms:
      // the last bond joins two atoms already reached.
      w.bond_walk[b] = w.walk;
      ++nb;
      if (keep_region) w.region_bonds.push_back(b);
      const size_t n = e.neighbor.value;
      if (!seen_atom(n)) {
        w.atom_walk[n] = w.walk;
        ++na;
        w.stack.push_back(n);
        if (keep_region) w.region_atoms.push_back(n);
      }
    }
    return {};
  };
  for (size_t a : starts)
    if (auto r = visit(a); !r) return std::unexpected(std::move(r).error());
  while (!w.stack.empty()) {
    const size_t a = w.stack.back();
    w.stack.pop_back();
    if (auto r = visit(a); !r) return std::unexpected(std::move(r).error());
  }
  return std::pair{nb, na};
}

}  // namespace

std::expected<void, McsError> McsSeed::compute_remaining_size(const McsInputView& query,
                                                              const LabelBound* bound, WalkBuffers* buffers) {
  WalkBuffers own;
  WalkBuffers& w = buffers != nullptr ? *buffers : own;
  const size_t atom_count = query.atom_count();
  for (size_t a : atoms)
    if (a >= atom_count) return std::unexpected(state_error(McsStateError::AtomOutOfRange{"seed", a}));
  // Must precede the region lists below, as it empties them.
  w.begin(atom_count, excluded.size());
  if (bound != nullptr) {
    // The region begins with the seed itself and the walk appends the rest, so the ceiling covers
    // everything the seed could grow into.
    w.region_atoms.assign(atoms.begin(), atoms.end());
    w.region_bonds.assign(bonds.begin(), bonds.end());
  }
  // Only the newest atoms start the walk. An open bond at an older atom counts only if the walk
  // reaches it from its other end, and with no new atoms both counts are 0.
  const std::span<const size_t> last_added =
      std::span(atoms).subspan(std::min(last_added_start, atoms.size()));
  const auto [nb, na] =
      BV_TRY(walk_remaining(query, excluded, atom_position, last_added, w, bound != nullptr));
  remaining_bonds = nb;
  remaining_atoms = na;
  if (bound != nullptr) ceiling = bound->ceiling(w.region_atoms, w.region_bonds);
  return {};
}

std::expected<SeedBounds, McsError> child_bounds(const McsSeed& parent, std::span<const NewBond> entries,
                                                 uint64_t mask, const McsInputView& query,
                                                 const LabelBound* bound, WalkBuffers* buffers) {
  WalkBuffers own;
  WalkBuffers& w = buffers != nullptr ? *buffers : own;
  const size_t atom_count = query.atom_count();
  w.begin(atom_count, parent.excluded.size());
  // The child's own bonds are marked as walked, and its new atoms as
  // reached, so that the walk counts neither; the walk starts from them.
  w.starts.clear();
  size_t bonds = parent.bonds.size();
  // The mask has 64 bits and a shift by 64 or more is undefined, so later entries are never
  // picked.
  for (size_t k = 0; k < entries.size() && k < 64; ++k) {
    if (!(mask >> k & 1)) continue;
    const NewBond& nb = entries[k];
    if (nb.bond >= parent.excluded.size())
      return std::unexpected(state_error(McsStateError::BondOutOfRange{"query", nb.bond}));
    w.bond_walk[nb.bond] = w.walk;
    ++bonds;
    if (bound != nullptr) w.region_bonds.push_back(nb.bond);
    // A set end position means the bond closes onto an atom already in the seed, so it brings no
    // new atom.
    if (nb.end_position) continue;
    if (nb.far_atom >= atom_count)
      return std::unexpected(state_error(McsStateError::AtomOutOfRange{"frontier", nb.far_atom}));
    // Two picked bonds may lead to the same new atom, which counts once. A parent with 3 atoms and
    // 2 bonds that takes two such bonds gives 4 atoms and 4 bonds.
    if (w.atom_walk[nb.far_atom] == w.walk) continue;
    if (!nb.new_atom) return std::unexpected(state_error(McsStateError::SeedNewAtomMissing{nb.far_atom}));
    w.atom_walk[nb.far_atom] = w.walk;
    w.starts.push_back(nb.far_atom);
  }
  if (bound != nullptr) {
    w.region_atoms.assign(parent.atoms.begin(), parent.atoms.end());
    w.region_atoms.insert(w.region_atoms.end(), w.starts.begin(), w.starts.end());
    // Appended rather than assigned, because the loop has already put the picked bonds in this
    // list.
    w.region_bonds.insert(w.region_bonds.end(), parent.bonds.begin(), parent.bonds.end());
  }
  const auto [nb, na] =
      BV_TRY(walk_remaining(query, parent.excluded, parent.atom_position, w.starts, w, bound != nullptr));
  SeedBounds out;
  out.bonds = bonds;
  out.atoms = parent.atoms.size() + w.starts.size();
  out.remaining_bonds = nb;
  out.remaining_atoms = na;
  // Without a bound the parent's ceiling carries over unchanged.
  out.ceiling = bound != nullptr ? bound->ceiling(w.region_atoms, w.region_bonds) : parent.ceiling;
  return out;
}

// Adds all the entries to the child. The remaining counts passed in still include these bonds and
// their new atoms, which are subtracted at the end: with 5 bonds and 3 atoms remaining, two bonds
// to one shared new atom leave 3 and 2.
std::expected<void, McsError> apply_frontier(McsSeed& child, std::span<const NewBond> entries,
                                             size_t remaining_bonds, size_t remaining_atoms,
                                             const McsInputView& query) {
  std::vector<size_t> added;
  for (const NewBond& nb : entries) {
    if (!nb.end_position) {
      if (nb.far_atom >= query.atom_count())
        return std::unexpected(state_error(McsStateError::AtomOutOfRange{"frontier", nb.far_atom}));
      // A far atom that an earlier entry brought in must not be added again, or it would take a
      // second position.
      bool already = false;
      for (size_t a : added) already = already || a == nb.far_atom;
      if (!already) {
        if (!nb.new_atom) return std::unexpected(state_error(McsStateError::SeedNewAtomMissing{nb.far_atom}));
        child.add_atom(*nb.new_atom);
        added.push_back(nb.far_atom);
      }
    }
    // Follows the atom step because add_bond needs a position for both ends.
    if (auto r = child.add_bond(query, nb.bond); !r) return std::unexpected(std::move(r).error());
  }
  const size_t n = entries.size();
  // The counts are unsigned, so a subtraction below zero would wrap to a huge value; it is
  // reported as an error instead.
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
