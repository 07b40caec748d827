/*
 * Pins down how parameter text is cut into lines and tab-separated fields and how a cell becomes a
 * number. A cell must be a number as a whole, or the parser gives no value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mmff/params_text.hpp"

namespace brevantis::mmff::params_text {
namespace {

TEST(MmffParamsText, UnsignedCells) {
  struct Case {
    const char* cell;
    std::optional<uint32_t> value;
  };
  // A minus sign wraps modulo 2^32, so "-1" gives 4294967295, while 4294967296 is refused instead
  // of wrapping to 0.
  const Case cases[] = {
      {"7", 7u},          {"+7", 7u},       {"007", 7u},         {"4294967295", 4294967295u},
      {"4294967296", {}}, {"+", {}},        {"-", {}},           {"", {}},
      {"1.0", {}},        {"x", {}},        {"1 ", {}},          {"-1", 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(parse_unsigned(c.cell), c.value);
  }
}

TEST(MmffParamsText, FloatCells) {
  struct Case {
    const char* cell;
    std::optional<double> value;
  };
  // Infinity is accepted when spelled out, but a finite number too large for a double, such as
  // 1e999, is refused.
  const Case cases[] = {
      {"12.", 12.0}, {"-0.927", -0.927}, {"+5", 5.0},   {"1e3", 1000.0}, {".5", 0.5},
      {"-inf", -INFINITY}, {"Infinity", INFINITY}, {"1e999", {}}, {"x", {}}, {"", {}},
      {"+-1", {}},   {"0x10", {}},       {"1.0.0", {}}, {"nan(", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(parse_float(c.cell), c.value);
  }
  // NaN never equals itself, so these cells cannot go through the EXPECT_EQ table above.
  for (const char* nan : {"nan", "NaN", "-nan", "nan(1)", "NAN(abc)"}) {
    SCOPED_TRACE(nan);
    const auto v = parse_float(nan);
    ASSERT_TRUE(v.has_value());
    EXPECT_TRUE(std::isnan(*v));
  }
}

TEST(MmffParamsText, FieldsAndLines) {
  // Runs of tabs produce no empty fields, and spaces belong to the field.
  EXPECT_EQ(split_fields("a\t\tb"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(split_fields("\ta b\t"), (std::vector<std::string_view>{"a b"}));
  EXPECT_TRUE(split_fields("\t\t").empty());

  // Each call takes one line off the front of text, so the view itself is the loop state. The
  // carriage return is dropped, an empty line is still returned, and the unterminated tail is
  // consumed without being returned.
  std::string_view text = "one\r\ntwo\n\nlast without line feed";
  std::vector<std::string_view> lines;
  while (auto line = processed_lines(text)) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string_view>{"one", "two", ""}));
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace brevantis::mmff::params_text
