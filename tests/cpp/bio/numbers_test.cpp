/*
 * Pins exact results for number parsing and number formatting by running literal inputs through
 * tables of expected values. The parser cases check the value, the offset where parsing stopped
 * and the status together, since a caller needs all three to tell a short number from none. The
 * formatter cases compare whole strings, so rounding, sign and exponent layout are all fixed.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "bio/decimal.hpp"
#include "bio/numeric.hpp"

namespace brevantis::bio {
namespace {

using numeric::NumericPrefixStatus;
using numeric::parse_f64_prefix;

TEST(NumericPrefix, LongestNumberWithEndAndStatus) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string field;
    double value;
    size_t end;
    NumericPrefixStatus status;
  };
  // A single leading plus is consumed by itself, which is why "+-5" gives -5 with end 3 and "++5"
  // stops at 1 without a number. An incomplete tail is left unread: "1e+" ends at 1 and "infinit"
  // at 3. 9007199254740993 is 2^53 + 1, a tie that rounds to the even neighbour.
  const Case cases[] = {
      {"", 0.0, 0, NumericPrefixStatus::NoNumber},
      {"   ", 0.0, 3, NumericPrefixStatus::NoNumber},
      {"  12.5  ", 12.5, 6, NumericPrefixStatus::Valid},
      {"1.5e3x", 1500.0, 5, NumericPrefixStatus::Valid},
      {"1,5", 1.0, 1, NumericPrefixStatus::Valid},
      {"0x1A", 0.0, 1, NumericPrefixStatus::Valid},
      {"1e+", 1.0, 1, NumericPrefixStatus::Valid},
      {"5.", 5.0, 2, NumericPrefixStatus::Valid},
      {".", 0.0, 0, NumericPrefixStatus::NoNumber},
      {"1e400", inf, 5, NumericPrefixStatus::OutOfRange},
      {"-1e400", -inf, 6, NumericPrefixStatus::OutOfRange},
      {"1e-400", 0.0, 6, NumericPrefixStatus::OutOfRange},
      {"0.000e-400", 0.0, 10, NumericPrefixStatus::Valid},
      {"INFINITY", inf, 8, NumericPrefixStatus::Valid},
      {"-Infinity", -inf, 9, NumericPrefixStatus::Valid},
      {"infinit", inf, 3, NumericPrefixStatus::Valid},
      {"+-5", -5.0, 3, NumericPrefixStatus::Valid},
      {"++5", 0.0, 1, NumericPrefixStatus::NoNumber},
      {"-+5", 0.0, 0, NumericPrefixStatus::NoNumber},
      {std::string("12\0"
                   "34",
                   5),
       12.0, 2, NumericPrefixStatus::Valid},
      {"9007199254740993", 9007199254740992.0, 16, NumericPrefixStatus::Valid},
  };
  for (const Case& c : cases) {
    const auto r = parse_f64_prefix(c.field);
    // Equality cannot tell -0.0 from 0.0 and is false for NaN, so those inputs are checked by sign
    // or bit pattern after the loop.
    EXPECT_EQ(r.value, c.value) << c.field;
    EXPECT_EQ(r.end, c.end) << c.field;
    EXPECT_EQ(r.status, c.status) << c.field;
    // An out-of-range number still counts as converted; 1e400 yields infinity with converted set.
    EXPECT_EQ(r.converted, c.status != NumericPrefixStatus::NoNumber) << c.field;
  }
  EXPECT_TRUE(std::signbit(parse_f64_prefix("-0").value));
  const auto nan = parse_f64_prefix("nan(abc_1)");
  EXPECT_EQ(nan.end, 10u);
  EXPECT_EQ(std::bit_cast<uint64_t>(nan.value), 0x7FF8000000000000ull);
  EXPECT_EQ(parse_f64_prefix("nan(a-b)").end, 3u);
  EXPECT_EQ(std::bit_cast<uint64_t>(parse_f64_prefix("-nan").value), 0xFFF8000000000000ull);
  // Eight hundred significant digits still round correctly.
  const std::string long_digits = "0." + std::string(799, '3') + "4";
  EXPECT_EQ(parse_f64_prefix(long_digits).value, 1.0 / 3.0);
}

TEST(DecimalFormatting, GeneralAndFixedForms) {
  using cif::write_float_fixed;
  using cif::write_float_general;
  struct General {
    double x;
    const char* text;
  };
  // With six digits, 9.9999999 rounds up to 10 and loses its trailing zeros. Exponent form starts
  // below 0.0001 and once the exponent reaches the precision.
  for (const General& c :
       {General{100, "100"}, General{0.0001, "0.0001"}, General{0.00001, "1e-05"},
        General{123456789, "1.23457e+08"}, General{1e100, "1e+100"}, General{9.9999999, "10"},
        General{-0.0, "-0"}, General{std::numeric_limits<double>::infinity(), "Inf"},
        General{-std::numeric_limits<double>::infinity(), "-Inf"}, General{1.5, "1.5"}}) {
    EXPECT_EQ(write_float_general(c.x, 6), c.text) << c.text;
  }
  struct Fixed {
    double x;
    int decimals;
    const char* text;
  };
  // Ties go away from zero: 12.5 becomes 13, not the even 12. A negative value that rounds to zero
  // keeps its sign.
  for (const Fixed& c :
       {Fixed{0.0006, 3, "0.001"}, Fixed{0.00049, 3, "0.000"}, Fixed{-0.0001, 3, "-0.000"},
        Fixed{2.5, 3, "2.500"}, Fixed{1e20, 3, "100000000000000000000.000"}, Fixed{12.5, 0, "13"},
        Fixed{-12.5, 0, "-13"}, Fixed{-3.14159, 3, "-3.142"}, Fixed{1234.5678, 3, "1234.568"}}) {
    EXPECT_EQ(write_float_fixed(c.x, c.decimals), c.text) << c.text;
  }
  // The smallest normal double and the subnormal just below it must print alike at six digits.
  EXPECT_EQ(write_float_general(2.2250738585072014e-308, 6), "2.22507e-308");
  EXPECT_EQ(write_float_general(2.225073858507201e-308, 6), "2.22507e-308");
}

}  // namespace
}  // namespace brevantis::bio
