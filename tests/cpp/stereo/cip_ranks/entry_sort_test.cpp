#include "stereo/cip_ranks/entry_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

namespace brevantis::stereo::cip_ranks {
namespace {

using Entries = std::vector<std::vector<int32_t>>;

// Entries of `count` members drawn in a scrambled order from `pool`.
Entries scrambled(const Entries& pool, size_t count) {
  Entries out;
  for (size_t i = 0; i < count; ++i) out.push_back(pool[(i * 7919 + 13) % pool.size()]);
  return out;
}

// Sorts members 0..n-1 of `entries`; a stand-in, when given, is the entry
// after them.
SortedMembers sort_members(const Entries& entries, std::vector<size_t>& members, EntrySortRows& rows,
                           bool with_stand_in = false) {
  members.resize(entries.size() - (with_stand_in ? 1 : 0));
  std::iota(members.begin(), members.end(), size_t{0});
  const std::optional<size_t> stand_in = with_stand_in ? std::optional<size_t>(members.size()) : std::nullopt;
  return sort_by_entry(
      std::span<size_t>(members), stand_in,
      [&](size_t m, std::pmr::vector<int32_t>& values) {
        values.insert(values.end(), entries[m].begin(), entries[m].end());
      },
      rows);
}

TEST(EntrySort, OrdersEntriesLexicographicallyAtEverySize) {
  // Prefixes and empty entries sort first; sizes on both sides of the
  // counted layout, and more distinct entries than its table first holds.
  Entries few{{3, 1}, {3}, {}, {2, 9, 9}, {3, 1, 0}, {1, 1}};
  Entries many;
  for (int32_t v = 0; v < 300; ++v) many.push_back({v % 17, v, -v});
  struct Case {
    const char* name;
    Entries entries;
  };
  const Case cases[] = {
      {"one", {{5}}},
      {"few members", scrambled(few, 12)},
      {"below the counted layout", scrambled(few, kCountedEntrySortFrom - 1)},
      {"counted, few distinct", scrambled(few, 5000)},
      {"counted, many distinct", scrambled(many, 2000)},
  };
  EntrySortRows rows(std::pmr::new_delete_resource());
  for (const Case& c : cases) {
    for (const bool with_stand_in : {false, true}) {
      if (with_stand_in && c.entries.size() < 2) continue;
      std::vector<size_t> members;
      const SortedMembers found = sort_members(c.entries, members, rows, with_stand_in);
      std::vector<size_t> sorted = members;
      std::ranges::sort(sorted);
      std::vector<size_t> all(members.size());
      std::iota(all.begin(), all.end(), size_t{0});
      EXPECT_EQ(sorted, all) << c.name << ": every member exactly once";
      // Pieces end exactly where the entry changes.
      std::vector<uint32_t> ends;
      for (size_t i = 1; i < members.size(); ++i) {
        ASSERT_FALSE(c.entries[members[i]] < c.entries[members[i - 1]]) << c.name << " at " << i;
        if (c.entries[members[i]] != c.entries[members[i - 1]]) ends.push_back(static_cast<uint32_t>(i));
      }
      ends.push_back(static_cast<uint32_t>(members.size()));
      EXPECT_EQ(std::vector<uint32_t>(rows.piece_ends.begin(), rows.piece_ends.end()), ends) << c.name;
      ASSERT_EQ(found.stand_in.has_value(), with_stand_in) << c.name;
      if (!with_stand_in) continue;
      const std::vector<int32_t>& own = c.entries.back();
      const auto below =
          static_cast<size_t>(std::ranges::count_if(members, [&](size_t m) { return c.entries[m] < own; }));
      const auto equal =
          static_cast<size_t>(std::ranges::count_if(members, [&](size_t m) { return c.entries[m] == own; }));
      EXPECT_EQ(found.stand_in->below, below) << c.name;
      EXPECT_EQ(found.stand_in->equal, equal) << c.name;
    }
  }
}

TEST(EntrySort, ManyMembersOfFewEntriesTakeLinearWork) {
  // A comparison sort needs about m log2 m comparisons here; the counted
  // layout one equality test per member and a few for the distinct entries.
  const Entries pool{{4, 4, 0}, {4, 3}, {5, 0, 0}};
  const Entries entries = scrambled(pool, 20000);
  std::vector<size_t> members;
  EntrySortRows rows(std::pmr::new_delete_resource());
  const EntrySortWork work = sort_members(entries, members, rows).work;
  EXPECT_LT(work.comparisons, 2 * entries.size());
}

}  // namespace
}  // namespace brevantis::stereo::cip_ranks
