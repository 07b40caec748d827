#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "smiles/write/lowest_free_numbers.hpp"

namespace brevantis::smiles::writer {
namespace {

// Random takes and releases, mostly of the number taken last, against the
// free set kept whole: every take must give its lowest member, or 0 once
// all numbers are in use.
TEST(LowestFreeNumbers, TakesTheLowestFreeNumberWhateverTheReleaseOrder) {
  constexpr uint32_t kLimit = 12;
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    LowestFreeNumbers numbers(kLimit);
    std::set<uint32_t> free;
    for (uint32_t n = 1; n <= kLimit; ++n) free.insert(n);
    std::vector<uint32_t> used;
    for (int step = 0; step < 60; ++step) {
      const uint32_t roll = random() % 4;
      if (used.empty() || roll < 2) {
        const uint32_t expected = free.empty() ? 0 : *free.begin();
        ASSERT_EQ(numbers.take(), expected) << "round " << round << " step " << step;
        if (expected != 0) {
          free.erase(expected);
          used.push_back(expected);
        }
        continue;
      }
      // Half the releases free the number taken last, the rest any other.
      const size_t at = roll == 2 ? used.size() - 1 : random() % used.size();
      numbers.release(used[at]);
      free.insert(used[at]);
      used.erase(used.begin() + static_cast<std::ptrdiff_t>(at));
    }
    numbers.reset();
    EXPECT_EQ(numbers.take(), 1u);
  }
}

}  // namespace
}  // namespace brevantis::smiles::writer
