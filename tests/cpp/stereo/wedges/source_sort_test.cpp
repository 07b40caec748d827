#include "stereo/wedges/source_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace brevantis::stereo::wedges::source_sort {
namespace {

// The toolchain's introsort follows the same steps, so on keys with many
// ties it must leave equal keys in exactly the same order.
TEST(SourceSort, MatchesTheReferenceIntrosortOnTies) {
  std::mt19937 rng(7);
  for (const size_t n : {0, 1, 2, 5, 16, 17, 33, 100, 1000, 5000}) {
    for (const int spread : {1, 3, 50}) {
      std::vector<int32_t> keys(n);
      for (auto& k : keys) k = static_cast<int32_t>(rng() % spread) - spread / 2;
      std::vector<size_t> ours(n);
      std::iota(ours.begin(), ours.end(), size_t{0});
      std::vector<size_t> reference = ours;
      sort_indices_by_key(ours, keys);
      std::sort(reference.begin(), reference.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
      EXPECT_EQ(ours, reference) << "n=" << n << " spread=" << spread;
    }
  }
}

TEST(SourceSort, RecordsDescendingMatchTheReference) {
  std::mt19937 rng(11);
  std::vector<KeyedRecord> ours(3000);
  for (size_t i = 0; i < ours.size(); ++i) ours[i] = {i, i * 2, rng() % 7};
  std::vector<KeyedRecord> reference = ours;
  sort_records_by_key_desc(ours);
  std::sort(reference.begin(), reference.end(), [](const auto& a, const auto& b) { return a.key > b.key; });
  EXPECT_EQ(ours, reference);
}

// Past the depth limit the range is heap-sorted; an adversarial input for
// median-of-three must still come out sorted.
TEST(SourceSort, OrganPipeInputIsSorted) {
  std::vector<int32_t> keys;
  for (int i = 0; i < 4000; ++i) keys.push_back(i < 2000 ? i : 4000 - i);
  std::vector<size_t> idx(keys.size());
  std::iota(idx.begin(), idx.end(), size_t{0});
  std::vector<size_t> reference = idx;
  sort_indices_by_key(idx, keys);
  std::sort(reference.begin(), reference.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  EXPECT_EQ(idx, reference);
}

}  // namespace
}  // namespace brevantis::stereo::wedges::source_sort
