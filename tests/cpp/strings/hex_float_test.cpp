/*
 * Runs parse_hex_float over tables of texts and holds the number of bytes it consumed and the
 * value it gave against the expected ones. Decimal, hexadecimal, infinity and NaN forms are
 * covered. The last test turns to the length argument and to a field of 301 characters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "strings/hex_float.hpp"

namespace brevantis::strings::hex_float {
namespace {

// Compares doubles exactly: with plain equality -0.0 would pass for 0.0, and a NaN would never
// match.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMinSub = std::numeric_limits<double>::denorm_min();
constexpr uint64_t kQuietNan = 0x7ff8000000000000;

TEST(ParseHexFloat, ReadsTheLongestNumberPrefixAsTheCLibraryDoes) {
  struct Case {
    std::string text;
    // Leading blanks count once a number follows, so "  1.5x" gives 2 + 3 = 5; without a number
    // the count is 0, blanks or not.
    size_t consumed;
    double value;
  };
  // Ties go to the even neighbour: 0x1.00000000000008p0 is 1 + 2^-53, halfway, and falls to 1.0,
  // while 0x1.00000000000018p0 is 1 + 2^-52 + 2^-53 and rises to 1 + 2^-51.
  const Case cases[] = {
      {"", 0, 0.0},
      {"   ", 0, 0.0},
      {"+", 0, 0.0},
      {".", 0, 0.0},
      {"e5", 0, 0.0},
      {"in", 0, 0.0},
      {"  1.5x", 5, 1.5},
      {"1e", 1, 1.0},
      {"1e+x", 1, 1.0},
      {"2.5E-1", 6, 0.25},
      {".5", 2, 0.5},
      {"5.", 2, 5.0},
      {"1e400", 5, kInf},
      {"1e-400", 6, 0.0},
      {"2.4703282292062328e-324", 23, kMinSub},
      {"0x1.8p3", 7, 12.0},
      {"0x", 1, 0.0},
      {"0x.8", 4, 0.5},
      {"0x1p-1075", 9, 0.0},
      {"0x1.0000000000001p-1074", 23, kMinSub},
      {"0x1p1024", 8, kInf},
      {"0x1.00000000000008p0", 20, 1.0},
      {"0x1.00000000000018p0", 20, 1.0 + std::ldexp(1.0, -51)},
      {"INFINITY", 8, kInf},
      {"infinit", 3, kInf},
      {"-Inf", 4, -kInf},
      {"1e99999999999999999999999", 25, kInf},
      {"0x1p-99999999999999999999", 25, 0.0},
  };
  for (const Case& c : cases) {
    const ParsedFloat r = parse_hex_float(c.text.data(), c.text.size());
    EXPECT_EQ(r.consumed, c.consumed) << c.text;
    EXPECT_EQ(bits(r.value), bits(c.value)) << c.text;
  }
  const ParsedFloat negative_zero = parse_hex_float("-0", 2);
  EXPECT_EQ(negative_zero.consumed, 2u);
  EXPECT_TRUE(std::signbit(negative_zero.value));
}

TEST(ParseHexFloat, NanPayloads) {
  struct Case {
    std::string text;
    size_t consumed;
    uint64_t bits;
  };
  // Payloads follow C integer prefixes, so 010 is octal 8. An unclosed parenthesis is left unread.
  const Case cases[] = {
      {"nan", 3, kQuietNan},          {"nan()", 5, kQuietNan},
      {"nan(12)", 7, kQuietNan | 12}, {"nan(0x10)", 9, kQuietNan | 16},
      {"nan(010)", 8, kQuietNan | 8}, {"nan(1", 3, kQuietNan},
      {"nan(zz)", 7, kQuietNan},      {"-nan", 4, kQuietNan | (uint64_t{1} << 63)},
  };
  for (const Case& c : cases) {
    const ParsedFloat r = parse_hex_float(c.text.data(), c.text.size());
    EXPECT_EQ(r.consumed, c.consumed) << c.text;
    EXPECT_EQ(bits(r.value), c.bits) << c.text;
  }
}

TEST(ParseHexFloat, ReadsNothingPastTheGivenLength) {
  const std::string text = "12345";
  // The bytes 345 follow directly in memory, so reading on would show in the value.
  const ParsedFloat r = parse_hex_float(text.data(), 2);
  EXPECT_EQ(r.consumed, 2u);
  EXPECT_EQ(r.value, 12.0);
  // A field longer than the short buffer is read whole.
  const std::string digits = std::string(300, '0') + "7";
  EXPECT_EQ(parse_hex_float(digits.data(), digits.size()).value, 7.0);
}

}  // namespace
}  // namespace brevantis::strings::hex_float
