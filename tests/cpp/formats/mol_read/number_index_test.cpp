#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "formats/mol_read/number_index.hpp"

namespace brevantis::formats::mol_read {
namespace {

// The index against an ordered map over keys in runs, in steps, at the ends
// of the range and repeated, through growths and a reservation of the table.
TEST(NumberIndex, AgreesWithAnOrderedMap) {
  NumberIndex index;
  std::map<uint64_t, uint32_t> expected;
  uint32_t position = 0;
  auto add = [&](uint64_t key) {
    const bool fresh = expected.emplace(key, position).second;
    EXPECT_EQ(index.insert(key, position), fresh) << key;
    ++position;
  };
  for (uint64_t k = 1; k <= 3000; ++k) add(k);
  index.reserve(6000);
  for (uint64_t k = 0; k < 2000; ++k) add(k * 1024);
  for (uint64_t k = 0; k < 500; ++k) add((uint64_t{k} << 32) | (k + 1));
  add(0xFFFFFFFFull);
  add(~uint64_t{0});
  add(7);
  EXPECT_EQ(index.size(), expected.size());
  for (const auto& [key, first] : expected) EXPECT_EQ(index.find(key), first) << key;
  for (const uint64_t missing : {uint64_t{3001}, uint64_t{5000}, uint64_t{1} << 40, uint64_t{0xFFFFFFFE}}) {
    EXPECT_FALSE(index.find(missing).has_value()) << missing;
  }
  EXPECT_FALSE(NumberIndex().find(0).has_value());
}

}  // namespace
}  // namespace brevantis::formats::mol_read
