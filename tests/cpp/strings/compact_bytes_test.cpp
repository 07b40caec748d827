#include "strings/compact_bytes.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace brevantis::strings {
namespace {

// Texts on both sides of the in-place bound, with zero and high bytes.
std::vector<std::string> sample_texts() {
  std::vector<std::string> texts;
  std::mt19937 rng(11);
  for (size_t n : {0, 1, 15, 16, 30, 31, 32, 33, 80}) {
    for (int round = 0; round < 4; ++round) {
      std::string t(n, '\0');
      for (char& c : t) c = static_cast<char>(round == 0 ? 'a' + rng() % 3 : rng() % 256);
      texts.push_back(t);
      if (n > 0) texts.push_back(t.substr(0, n - 1));  // a proper prefix
    }
  }
  return texts;
}

// Every text reads back as the standard string holds it, through copies,
// moves and assignments on either side of the bound, and ends in a zero.
TEST(CompactBytes, HoldsWhatTheStandardStringHolds) {
  const std::vector<std::string> texts = sample_texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    const std::string& other = texts[(i * 7 + 3) % texts.size()];
    CompactBytes b(text);
    EXPECT_EQ(b.size(), text.size());
    EXPECT_EQ(b.empty(), text.empty());
    EXPECT_EQ(std::string(b), text);
    EXPECT_EQ(std::string(b.begin(), b.end()), text);
    EXPECT_EQ(b.c_str()[b.size()], '\0');

    CompactBytes copy(b);
    EXPECT_EQ(copy.view(), text);
    CompactBytes moved(std::move(copy));
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)

    CompactBytes target(other);
    target = b;
    EXPECT_EQ(target.view(), text);
    target = CompactBytes(other);
    EXPECT_EQ(target.view(), other);
    target = std::move(moved);
    EXPECT_EQ(target.view(), text);
    target = target;  // NOLINT(clang-diagnostic-self-assign-overloaded)
    EXPECT_EQ(target.view(), text);
  }
}

// Equality and order agree with the standard string's for every pair, so
// a store sorts and finds keys as before.
TEST(CompactBytes, OrdersAsTheStandardString) {
  const std::vector<std::string> texts = sample_texts();
  for (const std::string& x : texts) {
    for (const std::string& y : texts) {
      const CompactBytes a(x), b(y);
      EXPECT_EQ(a == b, x == y);
      EXPECT_EQ(a <=> b, x <=> y);
      EXPECT_EQ(a <=> std::string_view(y), x <=> y);
      EXPECT_EQ(x + b, x + y);
      EXPECT_EQ(a + y, x + y);
    }
  }
}

}  // namespace
}  // namespace brevantis::strings
