#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "containers/flat_rows.hpp"

namespace brevantis::containers {
namespace {

using Table = std::vector<std::vector<uint32_t>>;

Table rows_of(const FlatRows<uint32_t>& rows) {
  Table table;
  for (std::span<const uint32_t> row : rows) table.emplace_back(row.begin(), row.end());
  return table;
}

// However a table is filled (whole rows, rows written in place, a value at
// a time, or from the flat form), it reads back as the same lists and
// compares equal.
TEST(FlatRows, EveryWayOfFillingGivesTheSameRows) {
  const Table expected{{4, 5, 6}, {}, {7}};

  FlatRows<uint32_t> whole;
  for (const auto& row : expected) whole.push_back(row);

  FlatRows<uint32_t> in_place;
  for (const auto& row : expected) {
    const std::span<uint32_t> out = in_place.append_row(row.size());
    std::copy(row.begin(), row.end(), out.begin());
  }

  FlatRows<uint32_t> streamed;
  for (const auto& row : expected) {
    for (uint32_t v : row) streamed.push_value(v);
    streamed.close_row();
  }

  const std::vector<uint32_t> offsets{0, 3, 3, 4};
  const std::vector<uint32_t> values{4, 5, 6, 7};
  const FlatRows<uint32_t> flat(offsets, values);

  const FlatRows<uint32_t>* const filled[] = {&whole, &in_place, &streamed, &flat};
  for (const FlatRows<uint32_t>* rows : filled) {
    EXPECT_EQ(rows_of(*rows), expected);
    EXPECT_EQ(*rows, whole);
    EXPECT_EQ(rows->values_from(1).size(), 1u);
  }
  EXPECT_TRUE(std::ranges::equal(whole.offsets(), offsets));
}

// A table without rows has no offsets however it got there, so it equals a
// new one.
TEST(FlatRows, TablesWithoutRowsEqualANewOne) {
  FlatRows<uint32_t> popped;
  popped.push_back(std::vector<uint32_t>{1, 2});
  popped.pop_back();
  const std::vector<uint32_t> one_offset{0};
  for (const FlatRows<uint32_t>& rows : {popped, FlatRows<uint32_t>(one_offset, {})}) {
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(rows.size(), 0u);
    EXPECT_TRUE(rows.offsets().empty());
    EXPECT_EQ(rows, FlatRows<uint32_t>());
  }
}

}  // namespace
}  // namespace brevantis::containers
