#include "model/adjacency.hpp"

#include <cstddef>
#include <unordered_map>

#include "diagnostics/fatal.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::model {

namespace {

// An empty list with room for `count` rows.
template <class Row>
std::vector<Row> rows_for(size_t count) {
  std::vector<Row> rows;
  rows.reserve(count);
  return rows;
}

}  // namespace

const std::vector<AdjacencyOffset>& Adjacency::empty_offsets() {
  static const std::vector<AdjacencyOffset> single{0};
  return single;
}

std::expected<Adjacency, AdjacencyError> Adjacency::build(size_t atom_count, std::span<const Bond> bonds) {
  const size_t n = atom_count;
  if (n == 0 && bonds.empty()) return Adjacency();
  if (!holds_entries_of(bonds.size())) return std::unexpected(AdjacencyError::TooManyEntries{bonds.size()});
  Adjacency adj(rows_for<AdjacencyOffset>(n + 1), {});
  // Degrees are counted into offsets[i + 1] and summed in place.
  adj.offsets_.assign(n + 1, 0);
  bool ids_are_positions = true;
  for (size_t j = 0; j < bonds.size(); ++j) {
    const Bond& b = bonds[j];
    if (b.begin.value >= n || b.end.value >= n) break;  // reported below, in bond order
    ++adj.offsets_[b.begin.value + 1];
    ++adj.offsets_[b.end.value + 1];
    if (b.id.value != j) ids_are_positions = false;
  }
  for (size_t i = 0; i < n; ++i) adj.offsets_[i + 1] += adj.offsets_[i];
  adj.entries_ = rows_for<AdjacencyEntry>(adj.offsets_[n]);
  adj.entries_.resize(adj.offsets_[n]);
  // The next free slot of each atom's row, in a lent buffer: blocks are
  // rebuilt many times per molecule.
  ScratchLease<std::vector<AdjacencyOffset>> lease(n);
  std::vector<AdjacencyOffset>& cursor = lease.get();
  cursor.assign(adj.offsets_.begin(), adj.offsets_.end() - 1);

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
    for (AdjacencyOffset k = adj.offsets_[begin]; k < cursor[begin]; ++k) {
      if (adj.entries_[k].neighbor == b.end) {
        return std::unexpected(AdjacencyError::DuplicateEdge{
            adj.entries_[k].bond, b.id, AtomId(std::min(begin, end)), AtomId(std::max(begin, end))});
      }
    }
    adj.entries_[cursor[begin]++] = AdjacencyEntry{b.end, b.id};
    adj.entries_[cursor[end]++] = AdjacencyEntry{b.begin, b.id};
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
  Adjacency adj(rows_for<AdjacencyOffset>(n + 1), {});
  adj.offsets_.resize(n + 1);
  adj.entries_ = rows_for<AdjacencyEntry>(2 * m);
  adj.entries_.resize(2 * m);
  // Each row's end serves as its cursor: bonds are entered last to first,
  // each just before its ends' cursors, so that a row lists its bonds in
  // increasing id and its cursor finishes at the row's start.
  AdjacencyOffset* cursor = adj.offsets_.data();
  AdjacencyOffset total = 0;
  for (size_t i = 0; i < n; ++i) {
    total += degrees[i];
    cursor[i] = total;
  }
  cursor[n] = total;
  AdjacencyEntry* entries = adj.entries_.data();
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
  const std::vector<AdjacencyOffset>& rows = offsets();
  if (rows.size() != atom_count + 1 || entries_.size() != 2 * m) return false;
  // The rows hold each of the bonds they were built for twice, once in the
  // row of each end naming the other; a bond joining two atoms has one
  // entry naming the higher, so checking those entries checks every bond
  // once.
  for (size_t a = 0; a < atom_count; ++a) {
    for (AdjacencyOffset k = rows[a]; k < rows[a + 1]; ++k) {
      const AdjacencyEntry& e = entries_[k];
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
