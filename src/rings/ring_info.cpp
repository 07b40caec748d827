/*
 * Builds, checks, changes and queries the ring record of a molecule. The ring lists are the
 * primary data here, and the membership rows are derived from them by index_rings, except when a
 * record is copied from its stored source form. Growth takes two steps: append_ring adds a ring to
 * both lists, then index_rings enters the new rings in rows sized beforehand. Size queries run the
 * other way, from an atom or bond through its membership row to the ring lists. Functions that can
 * fail check their input before they touch a record.
 */
#include "rings/ring_info.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "ringdecomposer/kept_decomposition.hpp"

namespace brevantis::rings {

RingInfo RingInfo::new_(RingFindType find_type, size_t atom_count, size_t bond_count) {
  RingInfo info;
  info.initialized = true;
  info.find_type = find_type;
  info.atom_members.resize(atom_count);
  info.bond_members.resize(bond_count);
  return info;
}

// Runs all checks on the parts first and builds the record only at the end, so a failure never
// yields a half-filled one. The messages are views of string literals and stay valid after the
// parts are gone.
std::expected<RingInfo, std::string_view> RingInfo::validate(StoredParts parts) {
  const auto& [initialized, find_type, atom_count, bond_count, atom_rings, bond_rings, atom_ring_families,
               bond_ring_families, relevant_cycle_count, fused_rings, num_fused_bonds] = parts;
  // An uninitialized state must be bare. Its atom and bond counts are not looked at, and the
  // result is a default record without membership rows.
  if (!initialized) {
    if (find_type != RingFindType::Other || !atom_rings.empty() || !bond_rings.empty() ||
        !atom_ring_families.empty() || !bond_ring_families.empty() || relevant_cycle_count.has_value() ||
        !fused_rings.empty() || !num_fused_bonds.empty()) {
      return std::unexpected("uninitialized ring state contains materialized data");
    }
    return RingInfo{};
  }
  // Both table lengths are compared first because the loops below index the bond tables with
  // positions taken from the atom tables.
  if (atom_rings.size() != bond_rings.size()) return std::unexpected("ring atom/bond table length mismatch");
  if (atom_ring_families.size() != bond_ring_families.size()) {
    return std::unexpected("ring-family atom/bond table length mismatch");
  }
  const size_t n = atom_rings.size();
  for (size_t r = 0; r < n; ++r) {
    if (atom_rings[r].size() != bond_rings[r].size()) return std::unexpected("ring atom/bond size mismatch");
    for (size_t atom : atom_rings[r]) {
      if (atom >= atom_count) return std::unexpected("ring atom index out of range");
    }
    for (size_t bond : bond_rings[r]) {
      if (bond >= bond_count) return std::unexpected("ring bond index out of range");
    }
  }
  // Unlike a ring, a family may list different numbers of atoms and bonds, so only the index
  // ranges are checked.
  for (size_t f = 0; f < atom_ring_families.size(); ++f) {
    for (size_t atom : atom_ring_families[f]) {
      if (atom >= atom_count) return std::unexpected("ring-family atom index out of range");
    }
    for (size_t bond : bond_ring_families[f]) {
      if (bond >= bond_count) return std::unexpected("ring-family bond index out of range");
    }
  }
  // An empty matrix means that no fused-ring data was stored. Otherwise it must be n by n, and the
  // row lengths are checked before the symmetry loop reads across rows.
  if (!fused_rings.empty()) {
    constexpr std::string_view kDimensions = "fused-ring matrix dimensions do not match ring count";
    if (fused_rings.size() != n) return std::unexpected(kDimensions);
    for (const auto& row : fused_rings) {
      if (row.size() != n) return std::unexpected(kDimensions);
    }
    for (size_t i = 0; i < n; ++i) {
      if (fused_rings[i][i]) return std::unexpected("fused-ring matrix diagonal must be false");
      // Starting at i + 1 compares each pair once: with three rings these are (0,1), (0,2) and
      // (1,2).
      for (size_t j = i + 1; j < n; ++j) {
        if (fused_rings[i][j] != fused_rings[j][i])
          return std::unexpected("fused-ring matrix must be symmetric");
      }
    }
  }
  if (!num_fused_bonds.empty()) {
    if (num_fused_bonds.size() != n)
      return std::unexpected("fused-bond count length does not match ring count");
    for (size_t r = 0; r < n; ++r) {
      if (num_fused_bonds[r] > bond_rings[r].size())
        return std::unexpected("fused-bond count exceeds ring size");
    }
  }
  RingInfo info;
  info.initialized = true;
  info.find_type = find_type;
  info.atom_members.resize(atom_count);
  info.bond_members.resize(bond_count);
  info.atom_rings = atom_rings;
  info.bond_rings = bond_rings;
  // Needs the rows sized and both ring lists in place, and relies on the range checks above, as
  // each ring's indices select the rows to extend.
  info.index_rings(0);
  info.atom_ring_families = atom_ring_families;
  info.bond_ring_families = bond_ring_families;
  info.relevant_cycle_count = relevant_cycle_count;
  // The names bound at the top refer into parts, so fused_rings and num_fused_bonds must not be
  // read through them after these moves.
  info.fused_rings = std::move(parts.fused_rings);
  info.num_fused_bonds = std::move(parts.num_fused_bonds);
  return info;
}

// Range errors carry the offending index and the count: atom 7 in a molecule of 6 atoms gives
// RingAtomOutOfRange{7, 6}. These checks belong here because add_rings compares lengths only.
std::expected<RingInfo, RingFindingError> RingInfo::from_ring_lists(size_t atom_count, size_t bond_count,
                                                                    const IndexTable& atom_rings,
                                                                    const IndexTable& bond_rings) {
  if (atom_rings.size() != bond_rings.size()) {
    return std::unexpected(RingFindingError::Value{"ring atom/bond table length mismatch"});
  }
  for (size_t r = 0; r < atom_rings.size(); ++r) {
    if (atom_rings[r].size() != bond_rings[r].size()) {
      return std::unexpected(RingFindingError::Value{"length mismatch"});
    }
    for (size_t atom : atom_rings[r]) {
      if (atom >= atom_count) return std::unexpected(RingFindingError::RingAtomOutOfRange{atom, atom_count});
    }
    for (size_t bond : bond_rings[r]) {
      if (bond >= bond_count) return std::unexpected(RingFindingError::RingBondOutOfRange{bond, bond_count});
    }
  }
  RingInfo info = new_(RingFindType::Other, atom_count, bond_count);
  // Cannot fail: the lengths were checked above.
  (void)info.add_rings(atom_rings, bond_rings);
  return info;
}

std::expected<RingInfo, RingFindingError> RingInfo::from_source_ring_info(const model::SourceRingInfo& source) {
  // Indexed by the source code, which numbers the types differently from RingFindType: source 0 is
  // Fast (1 here) and source 3 is Other (0 here). kToSource in to_source_ring_info is the inverse,
  // so both tables must change together.
  static constexpr RingFindType kFromSource[] = {RingFindType::Fast, RingFindType::Sssr,
                                                 RingFindType::SymmetrizedSssr, RingFindType::Other};
  if (source.find_type > 3) return std::unexpected(RingFindingError::SourceRingFindType{source.find_type});
  RingInfo info;
  info.initialized = source.initialized;
  info.find_type = kFromSource[source.find_type];
  // The membership rows are taken as stored, not derived again from the ring lists, and nothing
  // beyond the find type is checked.
  info.atom_members = source.atom_members;
  info.bond_members = source.bond_members;
  info.atom_rings = source.atom_rings;
  info.bond_rings = source.bond_rings;
  info.atom_ring_families = source.atom_ring_families;
  info.bond_ring_families = source.bond_ring_families;
  info.relevant_cycle_count = source.relevant_cycle_count;
  info.decomposition = source.decomposition;
  info.fused_rings = source.fused_rings;
  info.num_fused_bonds = source.num_fused_bonds;
  return info;
}

model::SourceRingInfo RingInfo::to_source_ring_info() const {
  static constexpr uint32_t kToSource[] = {3, 0, 1, 2};
  const auto code = static_cast<uint8_t>(find_type);
  return model::SourceRingInfo{initialized,
                        code < 4 ? kToSource[code] : 3,
                        atom_members.to_table(),
                        bond_members.to_table(),
                        atom_rings.to_table(),
                        bond_rings.to_table(),
                        atom_ring_families.to_table(),
                        bond_ring_families.to_table(),
                        relevant_cycle_count,
                        decomposition,
                        fused_rings,
                        num_fused_bonds};
}

void RingInfo::fit_storage() {
  atom_members.fit_storage();
  bond_members.fit_storage();
  atom_rings.fit_storage();
  bond_rings.fit_storage();
  atom_ring_families.fit_storage();
  bond_ring_families.fit_storage();
  // Trims the outer vector only; the matrix rows keep their own capacity.
  fused_rings.shrink_to_fit();
  num_fused_bonds.shrink_to_fit();
}

void RingInfo::reset(bool reset_families) {
  if (!initialized) return;
  initialized = false;
  lists_within_rows = false;
  find_type = RingFindType::Other;
  atom_members.clear();
  bond_members.clear();
  atom_rings.clear();
  bond_rings.clear();
  fused_rings.clear();
  num_fused_bonds.clear();
  // When families are kept, they stay readable on a record that is otherwise marked uninitialized.
  if (reset_families) {
    atom_ring_families.clear();
    bond_ring_families.clear();
    relevant_cycle_count.reset();
    decomposition.reset();
  }
}

// Leaves the membership rows behind the ring lists until the caller runs index_rings with the ring
// count from before the append.
void RingInfo::append_ring(std::span<const size_t> atoms, std::span<const size_t> bonds) {
  lists_within_rows = false;
  fused_rings.clear();
  num_fused_bonds.clear();
  atom_rings.push_back(atoms);
  bond_rings.push_back(bonds);
}

// Rings before first must already be in the rows. Passing too small a value would enter them a
// second time, too large a value would leave rings out.
void RingInfo::index_rings(size_t first) {
  atom_members.add_rings(atom_rings, first);
  bond_members.add_rings(bond_rings, first);
}

std::expected<size_t, RingFindingError> RingInfo::add_ring(std::span<const size_t> atoms,
                                                           std::span<const size_t> bonds) {
  if (atoms.size() != bonds.size()) return std::unexpected(RingFindingError::Value{"length mismatch"});
  const size_t first = atom_rings.size();
  append_ring(atoms, bonds);
  index_rings(first);
  return atom_rings.size();
}

std::expected<size_t, RingFindingError> RingInfo::add_rings(const IndexTable& atoms,
                                                            const IndexTable& bonds) {
  if (atoms.size() != bonds.size()) {
    return std::unexpected(RingFindingError::Value{"ring atom/bond table length mismatch"});
  }
  // All pairs are checked before the first append, so a mismatch in a later ring leaves the record
  // unchanged.
  for (size_t r = 0; r < atoms.size(); ++r) {
    if (atoms[r].size() != bonds[r].size())
      return std::unexpected(RingFindingError::Value{"length mismatch"});
  }
  // With nothing to add the ring set stays the same, so the fused-ring fields are kept.
  if (atoms.empty()) return atom_rings.size();
  // Taken before the appends: with 3 rings present and 2 added, first is 3, rings 3 and 4 are
  // indexed, and 5 is returned.
  const size_t first = atom_rings.size();
  for (size_t r = 0; r < atoms.size(); ++r) append_ring(atoms[r], bonds[r]);
  index_rings(first);
  return atom_rings.size();
}

void RingInfo::resize_members(size_t atom_count, size_t bond_count) {
  // The flag was granted against the old row counts and says nothing about the new ones.
  lists_within_rows = false;
  atom_members.resize(atom_count);
  bond_members.resize(bond_count);
}

namespace {

// Gives one size per ring in membership order, so two six-membered rings yield 6 twice.
std::vector<size_t> ring_sizes(RingRow rings, const RingLists& ring_lists) {
  std::vector<size_t> sizes;
  sizes.reserve(rings.size());
  for (size_t r : rings) sizes.push_back(ring_lists[r].size());
  return sizes;
}

size_t min_ring_size(RingRow rings, const RingLists& ring_lists) {
  size_t best = 0;
  for (size_t r : rings) {
    const size_t size = ring_lists[r].size();
    // Zero doubles as "no ring seen yet" and as the answer for an atom or bond in no ring. Sizes
    // 6, 5, 6 take best from 0 to 6 and then to 5.
    if (best == 0 || size < best) best = size;
  }
  return best;
}

bool in_ring_of_size(RingRow rings, const RingLists& ring_lists, size_t size) {
  return std::ranges::any_of(rings, [&](size_t r) { return ring_lists[r].size() == size; });
}

}  // namespace

std::vector<size_t> RingInfo::atom_ring_sizes(size_t atom) const {
  return ring_sizes(atom_rings_of(atom), atom_rings);
}

std::vector<size_t> RingInfo::bond_ring_sizes(size_t bond) const {
  return ring_sizes(bond_rings_of(bond), bond_rings);
}

size_t RingInfo::min_atom_ring_size(size_t atom) const {
  return min_ring_size(atom_rings_of(atom), atom_rings);
}

size_t RingInfo::min_bond_ring_size(size_t bond) const {
  return min_ring_size(bond_rings_of(bond), bond_rings);
}

bool RingInfo::is_atom_in_ring_of_size(size_t atom, size_t size) const {
  return in_ring_of_size(atom_rings_of(atom), atom_rings, size);
}

bool RingInfo::is_bond_in_ring_of_size(size_t bond, size_t size) const {
  return in_ring_of_size(bond_rings_of(bond), bond_rings, size);
}

// An atom outside the rows has an empty row, which gives false. Passing the same atom twice asks
// whether it lies in a five-membered ring.
bool RingInfo::atoms_share_five_membered_ring(size_t a, size_t b) const {
  const RingRow ra = atom_rings_of(a);
  const RingRow rb = atom_rings_of(b);
  // Both rows are ascending: walk them together.
  size_t i = 0;
  size_t j = 0;
  // For rows {0, 2, 5} and {2, 5}, ring 0 is skipped, then rings 2 and 5 match in turn and have
  // their sizes tested. A shared ring of another size does not end the walk, as a later one may
  // have five members.
  while (i < ra.size() && j < rb.size()) {
    if (ra[i] < rb[j]) {
      ++i;
    } else if (rb[j] < ra[i]) {
      ++j;
    } else {
      if (atom_rings[ra[i]].size() == 5) return true;
      ++i;
      ++j;
    }
  }
  return false;
}

void debug_fmt(DebugWriter& w, const RingInfo& info) { debug_fmt(w, info.to_source_ring_info()); }

}  // namespace brevantis::rings
