#include "model/adjacency.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "diagnostics/fatal.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::model {

std::span<const AdjacencyOffset> Adjacency::empty_offsets() {
  static constexpr AdjacencyOffset single[1] = {0};
  return single;
}

std::expected<Adjacency, AdjacencyError> Adjacency::build(size_t atom_count, std::span<const Bond> bonds) {
  const size_t n = atom_count;
  if (n == 0 && bonds.empty()) return Adjacency();
  if (!holds_entries_of(bonds.size())) return std::unexpected(AdjacencyError::TooManyEntries{bonds.size()});
  // Two entries per bond: a bond out of range fails before its entries
  // would be written.
  Adjacency adj(n, 2 * bonds.size());
  const std::span<AdjacencyOffset> offsets = adj.rows_.first();
  const std::span<AdjacencyEntry> entries = adj.rows_.second();
  // Degrees are counted into offsets[i + 1] and summed in place.
  std::fill(offsets.begin(), offsets.end(), AdjacencyOffset{0});
  bool ids_are_positions = true;
  for (size_t j = 0; j < bonds.size(); ++j) {
    const Bond& b = bonds[j];
    if (b.begin.value >= n || b.end.value >= n) break;  // reported below, in bond order
    ++offsets[b.begin.value + 1];
    ++offsets[b.end.value + 1];
    if (b.id.value != j) ids_are_positions = false;
  }
  for (size_t i = 0; i < n; ++i) offsets[i + 1] += offsets[i];
  // The next free slot of each atom's row, in a lent buffer: blocks are
  // rebuilt many times per molecule.
  ScratchLease<std::vector<AdjacencyOffset>> lease(n);
  std::vector<AdjacencyOffset>& cursor = lease.get();
  cursor.assign(offsets.begin(), offsets.end() - 1);

  // Without distinct positional ids, repeated ids need a lookup table.
  std::unordered_map<BondId, size_t> positions;
  if (!ids_are_positions) positions.reserve(bonds.size());

  for (size_t j = 0; j < bonds.size(); ++j) {
    const Bond& b = bonds[j];
    if (b.begin.value >= n)
      return std::unexpected(AdjacencyError::BondAtomOutOfRange{b.id, "begin", b.begin, n});
    if (b.end.value >= n) return std::unexpected(AdjacencyError::BondAtomOutOfRange{b.id, "end", b.end, n});
    if (!ids_are_positions) {
      auto [it, fresh] = positions.emplace(b.id, j);
      if (!fresh) return std::unexpected(AdjacencyError::DuplicateBondId{b.id, it->second, j});
    }
    const size_t begin = b.begin.value;
    const size_t end = b.end.value;
    for (AdjacencyOffset k = offsets[begin]; k < cursor[begin]; ++k) {
      if (entries[k].neighbor == b.end) {
        return std::unexpected(AdjacencyError::DuplicateEdge{
            entries[k].bond, b.id, AtomId(std::min(begin, end)), AtomId(std::max(begin, end))});
      }
    }
    entries[cursor[begin]++] = AdjacencyEntry{b.end, b.id};
    entries[cursor[end]++] = AdjacencyEntry{b.begin, b.id};
  }
  return adj;
}

Adjacency Adjacency::build_valid(size_t atom_count, std::span<const Bond> bonds) {
  auto built = build(atom_count, bonds);
  if (!built) {
    fatal("topology must be valid before building adjacency: " + built.error().debug_text());
  }
  return std::move(built).value();
}

std::expected<Adjacency, AdjacencyError> Adjacency::build_counted(std::span<const uint32_t> degrees,
                                                                  std::span<const Bond> bonds) {
  const size_t n = degrees.size();
  const size_t m = bonds.size();
  if (n == 0 && m == 0) return Adjacency();
  if (!holds_entries_of(m)) return std::unexpected(AdjacencyError::TooManyEntries{m});
  Adjacency adj(n, 2 * m);
  // Each row's end serves as its cursor: bonds are entered last to first,
  // each just before its ends' cursors, so that a row lists its bonds in
  // increasing id and its cursor finishes at the row's start.
  AdjacencyOffset* cursor = adj.rows_.first().data();
  AdjacencyOffset total = 0;
  for (size_t i = 0; i < n; ++i) {
    total += degrees[i];
    cursor[i] = total;
  }
  cursor[n] = total;
  AdjacencyEntry* entries = adj.rows_.second().data();
  // Field by field: each value then goes straight from its register to its
  // place, where whole records are first packed into vector registers.
  for (size_t j = m; j-- > 0;) {
    const AtomId begin = bonds[j].begin;
    const AtomId end = bonds[j].end;
    AdjacencyEntry& at_end = entries[--cursor[end.value]];
    at_end.neighbor = begin;
    at_end.bond = BondId(j);
    AdjacencyEntry& at_begin = entries[--cursor[begin.value]];
    at_begin.neighbor = end;
    at_begin.bond = BondId(j);
  }
  return adj;
}

bool Adjacency::rows_hold_for(size_t atom_count, std::span<const Bond> bonds) const {
  const size_t m = bonds.size();
  const std::span<const AdjacencyOffset> rows = offsets();
  const std::span<const AdjacencyEntry> entries = rows_.second();
  if (rows.size() != atom_count + 1 || entries.size() != 2 * m) return false;
  // The rows hold each of the bonds they were built for twice, once in the
  // row of each end naming the other; a bond joining two atoms has one
  // entry naming the higher, so checking those entries checks every bond
  // once.
  for (size_t a = 0; a < atom_count; ++a) {
    for (AdjacencyOffset k = rows[a]; k < rows[a + 1]; ++k) {
      const AdjacencyEntry& e = entries[k];
      if (e.neighbor.value < a) continue;
      if (e.bond.value >= m) return false;
      const Bond& b = bonds[e.bond.value];
      const bool joins =
          (b.begin.value == a && b.end == e.neighbor) || (b.end.value == a && b.begin == e.neighbor);
      if (b.id != e.bond || !joins) return false;
    }
  }
  return true;
}

void debug_fmt(DebugWriter& w, const Adjacency& a) {
  debug_record(w, "Adjacency", "offsets", a.offsets(), "entries", a.entries());
}

}  // namespace brevantis::model
