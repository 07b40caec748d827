#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "ids/ids.hpp"
#include "model/compact_optional.hpp"

namespace brevantis::model {
namespace {

// The packed optional must answer every question as std::optional does,
// for every value of its type, the extremes included (no value is taken
// as a mark of absence).
template <class T>
void expect_same_as_standard(const std::vector<std::optional<T>>& values) {
  for (const std::optional<T>& a : values) {
    const CompactOptional<T> ca = a;
    EXPECT_EQ(ca.has_value(), a.has_value());
    EXPECT_EQ(static_cast<std::optional<T>>(ca), a);
    EXPECT_EQ(ca.value_or(7), a.value_or(7));
    EXPECT_EQ(ca == std::nullopt, a == std::nullopt);
    for (const std::optional<T>& b : values) {
      const CompactOptional<T> cb = b;
      EXPECT_EQ(ca == cb, a == b);
      EXPECT_EQ(ca < cb, a < b);
      EXPECT_EQ(ca == b, a == b);
      if (b) {
        EXPECT_EQ(ca == *b, a == *b);
      }
      // Assignment over a present or an absent value leaves only the new one.
      CompactOptional<T> assigned = ca;
      assigned = b;
      EXPECT_EQ(static_cast<std::optional<T>>(assigned), b);
      EXPECT_EQ(assigned, cb);
    }
  }
}

TEST(CompactOptional, AnswersAsTheStandardOptional) {
  using I = std::numeric_limits<int32_t>;
  using U = std::numeric_limits<uint32_t>;
  expect_same_as_standard<int32_t>({std::nullopt, I::min(), -1, 0, 1, I::max()});
  expect_same_as_standard<uint32_t>({std::nullopt, 0u, 1u, U::max() - 1, U::max()});
  expect_same_as_standard<uint16_t>({std::nullopt, uint16_t{0}, uint16_t{2}, uint16_t{65535}});
}

TEST(CompactOptional, ResetAndEmplaceAndEmptyRead) {
  CompactOptional<uint32_t> v = 5u;
  v.reset();
  EXPECT_FALSE(v);
  EXPECT_EQ(v, CompactOptional<uint32_t>());
  EXPECT_THROW((void)v.value(), std::bad_optional_access);
  EXPECT_EQ(v.emplace(9), 9u);
  EXPECT_EQ(*v, 9u);
  v = std::nullopt;
  EXPECT_EQ(v, std::nullopt);
}

// An index beyond what an id holds stays out of range rather than wrapping
// onto a small index.
TEST(Ids, IndicesPastTheLargestStayOutOfRange) {
  const size_t past = size_t{1} << 32;
  EXPECT_EQ(AtomId(past).index(), AtomId::kMaxIndex);
  EXPECT_EQ(AtomId(past + 1).index(), AtomId::kMaxIndex);
  EXPECT_EQ(BondId(AtomId::kMaxIndex - 1).index(), AtomId::kMaxIndex - 1);
  EXPECT_LT(AtomId(3), AtomId(past));
}

}  // namespace
}  // namespace brevantis::model
