#include "stereo/cip_ranks/entry_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <numeric>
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

EntrySortWork sort_members(const Entries& entries, std::vector<size_t>& members) {
  members.resize(entries.size());
  std::iota(members.begin(), members.end(), size_t{0});
  return sort_by_entry(
      std::span<size_t>(members), [&](size_t m) { return std::span<const int32_t>(entries[m]); },
      std::pmr::new_delete_resource());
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
  for (const Case& c : cases) {
    std::vector<size_t> members;
    sort_members(c.entries, members);
    std::vector<size_t> sorted = members;
    std::ranges::sort(sorted);
    std::vector<size_t> all(c.entries.size());
    std::iota(all.begin(), all.end(), size_t{0});
    EXPECT_EQ(sorted, all) << c.name << ": every member exactly once";
    for (size_t i = 1; i < members.size(); ++i) {
      ASSERT_FALSE(c.entries[members[i]] < c.entries[members[i - 1]]) << c.name << " at " << i;
    }
  }
}

TEST(EntrySort, ManyMembersOfFewEntriesTakeLinearWork) {
  // A comparison sort needs about m log2 m comparisons here; the counted
  // layout one equality test per member and a few for the distinct entries.
  const Entries pool{{4, 4, 0}, {4, 3}, {5, 0, 0}};
  const Entries entries = scrambled(pool, 20000);
  std::vector<size_t> members;
  const EntrySortWork work = sort_members(entries, members);
  EXPECT_LT(work.comparisons, 2 * entries.size());
}

}  // namespace
}  // namespace brevantis::stereo::cip_ranks
