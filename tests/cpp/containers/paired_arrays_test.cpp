/*
 * Builds a pair of arrays at several combinations of lengths, fills both sides, and checks sizes,
 * values and alignment. It then copies the pair, changes the copy and moves it on, comparing
 * contents after each stage. Two helpers turn the arrays into vectors, so whole contents compare
 * at once.
 */
#include "containers/paired_arrays.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace brevantis::containers {
namespace {

struct Wide {
  uint64_t a;
  uint32_t b;
};

std::vector<uint16_t> firsts(const PairedArrays<uint16_t, Wide>& p) { return {p.first().begin(), p.first().end()}; }
// Wide has no equality operator, so only `b` is compared.
std::vector<uint32_t> seconds(const PairedArrays<uint16_t, Wide>& p) {
  std::vector<uint32_t> out;
  for (const Wide& w : p.second()) out.push_back(w.b);
  return out;
}

// An odd count of narrow values puts the wide ones past padding: each array
// keeps its values and its alignment, and copies own their values, whatever
// the other array's length.
TEST(PairedArrays, ArraysKeepTheirValuesAlignmentAndOwnership) {
  // Three uint16_t values end at byte 6, where a Wide cannot start. Two cases leave one side
  // empty.
  const std::pair<size_t, size_t> counts[] = {{3, 5}, {0, 4}, {6, 0}, {1, 1}};
  for (const auto& [first, second] : counts) {
    PairedArrays<uint16_t, Wide> p(first, second);
    ASSERT_EQ(p.first().size(), first);
    ASSERT_EQ(p.second().size(), second);
    std::iota(p.first().begin(), p.first().end(), uint16_t{10});
    for (size_t i = 0; i < second; ++i) p.second()[i] = Wide{i, static_cast<uint32_t>(100 + i)};
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.second().data()) % alignof(Wide), 0u);

    PairedArrays<uint16_t, Wide> copy = p;
    // The fills give 10 to 15 and 100 to 104 at most, so a 99 seen through `p` would reveal shared
    // storage.
    if (first != 0) copy.first()[0] = 99;
    if (second != 0) copy.second()[0].b = 99;
    std::vector<uint16_t> expected_first(first);
    std::iota(expected_first.begin(), expected_first.end(), uint16_t{10});
    std::vector<uint32_t> expected_second(second);
    std::iota(expected_second.begin(), expected_second.end(), 100u);
    EXPECT_EQ(firsts(p), expected_first);
    EXPECT_EQ(seconds(p), expected_second);

    // Recorded before the move, because `copy` must be empty after it.
    const std::vector<uint16_t> kept_first = firsts(copy);
    const std::vector<uint32_t> kept_second = seconds(copy);
    PairedArrays<uint16_t, Wide> moved = std::move(copy);
    EXPECT_EQ(firsts(moved), kept_first);
    EXPECT_EQ(seconds(moved), kept_second);
    EXPECT_TRUE(copy.first().empty() && copy.second().empty());  // NOLINT(bugprone-use-after-move)
  }
  const PairedArrays<uint16_t, Wide> none;
  EXPECT_EQ(none.first().data(), nullptr);
  EXPECT_EQ(none.second().data(), nullptr);
}

}  // namespace
}  // namespace brevantis::containers
