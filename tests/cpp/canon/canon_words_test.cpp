#include "canon/refine/canon_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string_view>
#include <vector>

namespace brevantis::canon {
namespace {

// The counted sort places every key, of one word or two, as `std::sort`
// does, whatever the spread over the top field: empty runs between full
// ones, one run holding all, the key 0 and the largest key, and runs whose
// keys arrive in descending order (every insertion goes to its run's first
// place).
TEST(SortWordsByTopField, AgreesWithAFullSort) {
  struct Case {
    const char* name;
    uint32_t n;
    uint64_t top_fields;  // drawn from 0, stride, 2 * stride, ... below top_fields * stride
    uint64_t stride;
    bool descending;
  };
  const Case cases[] = {
      {"no words", 0, 1, 1, false},          {"one word", 1, 8, 1, false},
      {"one run", 40, 1, 1, false},          {"every field", 300, 8, 1, false},
      {"gaps between runs", 60, 3, 3, false}, {"descending runs", 50, 5, 1, true},
      {"extremes", 2, 1, 7, false},
  };
  std::mt19937_64 rng(11);
  for (const Case& c : cases) {
    std::set<uint64_t> drawn;
    if (std::string_view(c.name) == "extremes") drawn = {0, ~uint64_t{0}};
    // Low bits from a few values, so that words share most of their bits.
    while (drawn.size() < c.n) {
      drawn.insert(((rng() % c.top_fields) * c.stride) << 61 | (rng() % 4) << 40 | rng() % 16);
    }
    std::vector<uint64_t> words(drawn.begin(), drawn.end());
    std::shuffle(words.begin(), words.end(), rng);
    if (c.descending) std::sort(words.rbegin(), words.rend());
    // Keys of two words, counted by the high word's top field: high words
    // from the same few values, told apart by the low words.
    std::vector<WordPair> pairs;
    for (uint64_t w : words) pairs.push_back({w & ~uint64_t{0xF}, w & 0xF ? w : ~w});
    std::vector<uint64_t> out(c.n + 1, 0x5555);
    sort_words_by_top_field(words.data(), c.n, out.data());
    std::vector<WordPair> pairs_out(c.n + 1, WordPair{0x5555, 0x5555});
    sort_by_top_field(pairs.data(), c.n, pairs_out.data());
    std::sort(words.begin(), words.end());
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(out[0], 0u) << c.name;
    EXPECT_EQ(std::vector<uint64_t>(out.begin() + 1, out.end()), words) << c.name;
    EXPECT_TRUE(pairs_out[0] == WordPair{}) << c.name;
    EXPECT_TRUE(std::vector<WordPair>(pairs_out.begin() + 1, pairs_out.end()) == pairs) << c.name;
  }
}

// The packed records compare as the lists sorted greatest first do, for
// every degree: records drawn from a few values, so that ties are common.
TEST(PackDescending, PacksTheSortedRecords) {
  std::mt19937 rng(5);
  const uint32_t pool[] = {0, 1, 0x800, 0x801, 0x1800, 0x8FFF, 0xFFFF};
  for (uint32_t degree = 0; degree <= 4; ++degree) {
    for (int trial = 0; trial < 200; ++trial) {
      uint32_t records[4] = {};
      for (uint32_t k = 0; k < degree; ++k) records[k] = pool[rng() % std::size(pool)];
      uint32_t sorted[4] = {};
      std::copy(records, records + degree, sorted);
      std::sort(sorted, sorted + degree, std::greater<>());
      uint64_t expected = 0;
      for (uint32_t k = 0; k < degree; ++k) expected |= uint64_t{sorted[k]} << (48 - 16 * k);
      EXPECT_EQ(pack_descending<16>(degree, [&](uint32_t k) { return records[k]; }), expected) << degree;
    }
  }
}

}  // namespace
}  // namespace brevantis::canon
