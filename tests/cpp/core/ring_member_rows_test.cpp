#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "core/ring_member_rows.hpp"

namespace brevantis::core {
namespace {

// Rows share one buffer and move when they outgrow their room, so appends in
// any order must leave every row exactly as a table of separate lists would.
TEST(MemberRows, AppendsInAnyOrderMatchSeparateLists) {
  struct Case {
    const char* name;
    size_t rows;
    std::vector<std::pair<size_t, size_t>> appends;  // (row, value)
  };
  const Case cases[] = {
      {"one row grows where it is", 3, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {"rows filled one after another", 3, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
      {"a row outgrows its room between others",
       4,
       {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {1, 2}, {0, 1}, {1, 3}, {3, 0}, {0, 2}, {2, 1}, {1, 4}}},
      {"a fused system's shared atoms", 6, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
  };
  for (const Case& c : cases) {
    MemberRows rows;
    rows.resize(c.rows);
    IndexTable expected(c.rows);
    for (const auto& [row, value] : c.appends) {
      rows.push_to(row, value);
      expected[row].push_back(value);
      ASSERT_EQ(rows, expected) << c.name;
    }
    EXPECT_EQ(rows.to_table(), expected) << c.name;
    EXPECT_EQ(MemberRows(expected), rows) << c.name;
  }
}

TEST(MemberRows, RowCountChangesKeepTheRowsBefore) {
  MemberRows rows(IndexTable{{0}, {0, 1}, {}});
  rows.pop_back();
  rows.emplace_back();
  rows.resize(5);
  rows.push_to(4, 7);
  rows.push_to(0, 2);
  EXPECT_EQ(rows, (IndexTable{{0, 2}, {0, 1}, {}, {}, {7}}));
  EXPECT_TRUE(rows.back() == (IndexList{7}));

  // A shrunk row count regrows with empty rows, not the dropped ones.
  rows.resize(1);
  rows.resize(2);
  EXPECT_EQ(rows, (IndexTable{{0, 2}, {}}));

  rows.clear();
  EXPECT_TRUE(rows.empty());
  rows.assign(2, std::vector<size_t>{3});
  rows.push_to(1, 4);
  EXPECT_EQ(rows, (IndexTable{{3}, {3, 4}}));
}

// A table that was moved from is reused by ring perception's rebuilds: it
// must start empty and fill like a new one.
TEST(MemberRows, MovedFromTableIsReusable) {
  MemberRows rows;
  rows.resize(2);
  for (size_t v = 0; v < 5; ++v) rows.push_to(v % 2, v);
  MemberRows taken = std::move(rows);
  EXPECT_EQ(taken, (IndexTable{{0, 2, 4}, {1, 3}}));
  EXPECT_TRUE(rows.empty());  // NOLINT(bugprone-use-after-move)
  rows.resize(1);
  rows.push_to(0, 7);
  EXPECT_EQ(rows, (IndexTable{{7}}));
  MemberRows assigned;
  assigned = std::move(taken);
  EXPECT_TRUE(taken.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(assigned, (IndexTable{{0, 2, 4}, {1, 3}}));
}

}  // namespace
}  // namespace brevantis::core
