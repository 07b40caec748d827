#pragma once

// Sorting the atoms of one run by their entries in a refinement pass. The
// first passes over a large molecule re-sort runs of many thousands of atoms
// whose entries take only a few distinct values: there the distinct entries
// are sorted alone and the atoms laid out by counting, so that the work is
// linear in the atoms rather than a comparison sort's n log n entry
// comparisons, each reading two entries far apart in memory.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

namespace brevantis::stereo::cip_ranks {

// Runs up to this size are sorted by comparisons alone.
inline constexpr size_t kCountedEntrySortFrom = 128;

// What one sort did: entry comparisons made (order and equality tests).
struct EntrySortWork {
  size_t comparisons = 0;
};

// Sorts `members` by `entry_of(member)` (a span of int32_t), lexicographic
// with a prefix first. Members with equal entries end up together in no set
// order. `room` holds the working rows of a large run.
template <class EntryOf>
EntrySortWork sort_by_entry(std::span<size_t> members, EntryOf entry_of, std::pmr::memory_resource* room) {
  EntrySortWork work;
  auto less = [&](size_t a, size_t b) {
    ++work.comparisons;
    return std::ranges::lexicographical_compare(entry_of(a), entry_of(b));
  };
  const size_t m = members.size();
  if (m <= 16) {
    // Mostly few members, where an insertion sort does best.
    for (size_t i = 1; i < m; ++i) {
      const size_t moving = members[i];
      size_t j = i;
      for (; j > 0 && less(moving, members[j - 1]); --j) members[j] = members[j - 1];
      members[j] = moving;
    }
    return work;
  }
  if (m < kCountedEntrySortFrom) {
    std::sort(members.begin(), members.end(), less);
    return work;
  }

  // Each member's distinct entry, found in an open-addressed table of the
  // first member seen with it. The table is kept at most half full and
  // grows with the distinct entries, which are mostly few.
  auto hash = [&](size_t member) {
    const auto entry = entry_of(member);
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ entry.size();
    for (int32_t v : entry) {
      h ^= static_cast<uint32_t>(v);
      h *= 0xff51afd7ed558ccdULL;
      h ^= h >> 29;
    }
    return h;
  };
  constexpr uint32_t kEmpty = UINT32_MAX;
  std::pmr::vector<uint32_t> table(64, kEmpty, room);
  std::pmr::vector<uint32_t> distinct_of(m, room);
  std::pmr::vector<size_t> firsts(room);  // per distinct entry, a member holding it
  auto place = [&](uint32_t d, uint64_t h) {
    size_t slot = h & (table.size() - 1);
    while (table[slot] != kEmpty) slot = (slot + 1) & (table.size() - 1);
    table[slot] = d;
  };
  for (size_t i = 0; i < m; ++i) {
    const uint64_t h = hash(members[i]);
    const auto entry = entry_of(members[i]);
    size_t slot = h & (table.size() - 1);
    for (;; slot = (slot + 1) & (table.size() - 1)) {
      const uint32_t d = table[slot];
      if (d == kEmpty) break;
      ++work.comparisons;
      if (std::ranges::equal(entry_of(firsts[d]), entry)) break;
    }
    if (table[slot] != kEmpty) {
      distinct_of[i] = table[slot];
      continue;
    }
    const auto d = static_cast<uint32_t>(firsts.size());
    distinct_of[i] = d;
    firsts.push_back(members[i]);
    table[slot] = d;
    if (2 * firsts.size() > table.size()) {
      table.assign(2 * table.size(), kEmpty);
      for (uint32_t k = 0; k < firsts.size(); ++k) place(k, hash(firsts[k]));
    }
  }

  // The distinct entries in order, then the members laid out behind the
  // counts of the entries before theirs.
  const size_t distinct = firsts.size();
  std::pmr::vector<uint32_t> by_entry(distinct, room);
  for (size_t d = 0; d < distinct; ++d) by_entry[d] = static_cast<uint32_t>(d);
  std::sort(by_entry.begin(), by_entry.end(), [&](uint32_t x, uint32_t y) { return less(firsts[x], firsts[y]); });
  std::pmr::vector<size_t> offset(distinct, 0, room);
  for (size_t i = 0; i < m; ++i) ++offset[distinct_of[i]];
  size_t next = 0;
  for (uint32_t d : by_entry) {
    const size_t count = offset[d];
    offset[d] = next;
    next += count;
  }
  // Atom numbers fit 32 bits, as the ranking's neighbour slots hold them.
  std::pmr::vector<uint32_t> laid(m, room);
  for (size_t i = 0; i < m; ++i) laid[offset[distinct_of[i]]++] = static_cast<uint32_t>(members[i]);
  std::copy(laid.begin(), laid.end(), members.begin());
  return work;
}

}  // namespace brevantis::stereo::cip_ranks
