#pragma once

// Sorting the atoms of one run by their entries in a refinement pass. Each
// atom's entry is worked out once, as the sort reads it, and only the rows
// of the run being sorted are held: a ranking that kept every atom's entry
// of a pass at once would hold several words per atom of a large molecule.
// The first passes over a large molecule re-sort runs of many thousands of
// atoms whose entries take only a few distinct values: there each distinct
// entry is kept once, the distinct entries are sorted alone and the atoms
// laid out by counting, so that the work is linear in the atoms rather than
// a comparison sort's n log n entry comparisons.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

namespace brevantis::stereo::cip_ranks {

// Runs up to this size are sorted by comparisons alone.
inline constexpr size_t kCountedEntrySortFrom = 128;

// What one sort did: entry comparisons made (order and equality tests).
struct EntrySortWork {
  size_t comparisons = 0;
};

// The rows a sort works in, kept from one sort to the next.
struct EntrySortRows {
  explicit EntrySortRows(std::pmr::memory_resource* room)
      : values(room), starts(room), order(room), table(room), counts(room), piece_ends(room) {}

  // Entries as written, one after another; entry k is values[starts[k]]
  // up to values[starts[k + 1]].
  std::pmr::vector<int32_t> values;
  std::pmr::vector<size_t> starts;
  std::pmr::vector<uint32_t> order;
  std::pmr::vector<uint32_t> table;
  std::pmr::vector<uint32_t> counts;
  // What a sort found: the end of each piece of equal entries among the
  // sorted members, ascending.
  std::pmr::vector<uint32_t> piece_ends;

  std::span<const int32_t> entry(size_t k) const {
    return std::span<const int32_t>(values.data() + starts[k], starts[k + 1] - starts[k]);
  }
  // Appends the entry `write(values)` writes and tells its number.
  template <class Write>
  uint32_t add(Write&& write) {
    if (starts.empty()) starts.push_back(0);
    write(values);
    starts.push_back(values.size());
    return static_cast<uint32_t>(starts.size() - 2);
  }
  void clear() {
    values.clear();
    starts.clear();
  }
};

// Where a stand-in for the run's other atoms falls among the sorted
// members: `below` members sort before it, then `equal` members share its
// entry.
struct StandInPlace {
  size_t below = 0;
  size_t equal = 0;
};

struct SortedMembers {
  std::optional<StandInPlace> stand_in;
  EntrySortWork work;
};

namespace detail {

inline bool entry_less(std::span<const int32_t> a, std::span<const int32_t> b, EntrySortWork& work) {
  ++work.comparisons;
  return std::ranges::lexicographical_compare(a, b);
}

inline uint64_t entry_hash(std::span<const int32_t> entry) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ entry.size();
  for (int32_t v : entry) {
    h ^= static_cast<uint32_t>(v);
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 29;
  }
  return h;
}

// Members whose entries are all written (entry i is member i's, the stand-in's
// after them), sorted by comparisons. Each place of the order holds the
// member's entry number above the member, so the members come out of it in
// order with no row of their own.
template <class Order>
void sort_places(Order& order, size_t m, EntrySortRows& rows, SortedMembers& out) {
  auto less = [&](uint64_t a, uint64_t b) {
    return entry_less(rows.entry(a >> 32), rows.entry(b >> 32), out.work);
  };
  if (m <= 16) {
    // Mostly few members, where an insertion sort does best.
    for (size_t i = 1; i < m; ++i) {
      const uint64_t moving = order[i];
      size_t j = i;
      for (; j > 0 && less(moving, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = moving;
    }
  } else {
    std::sort(order.begin(), order.begin() + m, less);
  }
}

template <class Order>
SortedMembers sort_written(std::span<size_t> members, bool has_stand_in, EntrySortRows& rows, Order& order) {
  SortedMembers out;
  const size_t m = members.size();
  for (size_t i = 0; i < m; ++i) order[i] = (uint64_t{i} << 32) | members[i];
  sort_places(order, m, rows, out);
  auto entry_at = [&](size_t k) { return rows.entry(order[k] >> 32); };
  rows.piece_ends.clear();
  for (size_t k = 1; k < m; ++k) {
    ++out.work.comparisons;
    if (!std::ranges::equal(entry_at(k - 1), entry_at(k)))
      rows.piece_ends.push_back(static_cast<uint32_t>(k));
  }
  if (m > 0) rows.piece_ends.push_back(static_cast<uint32_t>(m));
  if (has_stand_in) {
    const std::span<const int32_t> own = rows.entry(m);
    StandInPlace place;
    while (place.below < m && entry_less(entry_at(place.below), own, out.work)) ++place.below;
    while (place.below + place.equal < m) {
      ++out.work.comparisons;
      if (!std::ranges::equal(entry_at(place.below + place.equal), own)) break;
      ++place.equal;
    }
    out.stand_in = place;
  }
  for (size_t k = 0; k < m; ++k) members[k] = order[k] & 0xffffffffU;
  return out;
}

}  // namespace detail

// Sorts `members` by the entries `write_entry(member, values)` appends to
// `values` (int32_t values), lexicographic with a prefix first; members with
// equal entries end up together in no set order, and `rows.piece_ends`
// tells where each piece of equal entries ends. With a stand-in (an atom
// that is not a member), also tells where its entry falls among them. Each
// entry is written once.
template <class WriteEntry>
SortedMembers sort_by_entry(std::span<size_t> members, std::optional<size_t> stand_in, WriteEntry write_entry,
                            EntrySortRows& rows) {
  const size_t m = members.size();
  rows.clear();
  if (m < kCountedEntrySortFrom) {
    for (size_t member : members) rows.add([&](auto& values) { write_entry(member, values); });
    if (stand_in) rows.add([&](auto& values) { write_entry(*stand_in, values); });
    // Atoms number fewer than 2^32, as the ranking's neighbour slots hold
    // them, and so do the entries.
    std::array<uint64_t, kCountedEntrySortFrom> order;
    return detail::sort_written(members, stand_in.has_value(), rows, order);
  }

  // Each member's distinct entry, found in an open-addressed table of the
  // distinct entries kept so far: the member's entry is written after them
  // and kept only where it is new. The table is kept at most half full and
  // grows with the distinct entries, which are mostly few.
  SortedMembers out;
  constexpr uint32_t kEmpty = UINT32_MAX;
  std::pmr::vector<uint32_t>& table = rows.table;
  table.assign(64, kEmpty);
  auto place = [&](uint32_t d, uint64_t h) {
    size_t slot = h & (table.size() - 1);
    while (table[slot] != kEmpty) slot = (slot + 1) & (table.size() - 1);
    table[slot] = d;
  };
  if (rows.starts.empty()) rows.starts.push_back(0);
  // The atom's entry is written after the distinct ones and kept only where
  // it is new.
  auto distinct_entry = [&](size_t atom) {
    const size_t from = rows.values.size();
    write_entry(atom, rows.values);
    const std::span<const int32_t> entry(rows.values.data() + from, rows.values.size() - from);
    const uint64_t h = detail::entry_hash(entry);
    for (size_t slot = h & (table.size() - 1);; slot = (slot + 1) & (table.size() - 1)) {
      const uint32_t d = table[slot];
      if (d == kEmpty) break;
      ++out.work.comparisons;
      if (std::ranges::equal(rows.entry(d), entry)) {
        rows.values.resize(from);
        return d;
      }
    }
    rows.starts.push_back(rows.values.size());
    const auto written = static_cast<uint32_t>(rows.starts.size() - 2);
    place(written, h);
    if (2 * (size_t{written} + 1) > table.size()) {
      table.assign(2 * table.size(), kEmpty);
      for (uint32_t k = 0; k <= written; ++k) place(k, detail::entry_hash(rows.entry(k)));
    }
    return written;
  };
  // A member's distinct entry is kept above it in the bits its atom leaves
  // free rather than in a row beside the members: a large molecule's first
  // pass sorts nearly all its atoms at once.
  static_assert(sizeof(size_t) == sizeof(uint64_t));
  for (size_t i = 0; i < m; ++i) members[i] |= size_t{distinct_entry(members[i])} << 32;
  const uint32_t stand_in_entry = stand_in ? distinct_entry(*stand_in) : kEmpty;

  // The distinct entries in order, then the members laid out behind the
  // counts of the entries before theirs.
  const size_t distinct = rows.starts.size() - 1;
  std::pmr::vector<uint32_t>& by_entry = rows.order;
  by_entry.resize(distinct);
  for (size_t d = 0; d < distinct; ++d) by_entry[d] = static_cast<uint32_t>(d);
  std::sort(by_entry.begin(), by_entry.end(), [&](uint32_t x, uint32_t y) {
    return detail::entry_less(rows.entry(x), rows.entry(y), out.work);
  });
  std::pmr::vector<uint32_t>& offset = rows.counts;
  offset.assign(distinct, 0);
  for (size_t i = 0; i < m; ++i) ++offset[members[i] >> 32];
  rows.piece_ends.clear();
  uint32_t next = 0;
  StandInPlace at;
  for (uint32_t d : by_entry) {
    const uint32_t count = offset[d];
    if (d == stand_in_entry) at = StandInPlace{next, count};
    offset[d] = next;
    next += count;
    if (count > 0) rows.piece_ends.push_back(next);
  }
  if (stand_in) out.stand_in = at;
  // Laid out piece by piece, in the members' order within each piece: the
  // places of a piece are written one after another.
  std::pmr::vector<uint32_t> laid(m, rows.values.get_allocator());
  for (size_t i = 0; i < m; ++i) laid[offset[members[i] >> 32]++] = static_cast<uint32_t>(members[i]);
  std::copy(laid.begin(), laid.end(), members.begin());
  return out;
}

}  // namespace brevantis::stereo::cip_ranks
