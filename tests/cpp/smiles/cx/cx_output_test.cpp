/*
 * Checks the small building blocks for writing CX text: number formatting, escaping, coordinate
 * rows and the numbering of stereo groups.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smiles/cx/output.hpp"

namespace brevantis::smiles::cx {
namespace {

TEST(CxOutput, NumbersInTheSixDigitStyle) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {100.0, "100"},
      {1e6, "1e+06"},
      {999999.7, "1e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-1.25e-7, "-1.25e-07"},
      {1234567.0, "1.23457e+06"},
      {1e100, "1e+100"},
      {1.5, "1.5"},
      {2.0, "2"},
      {123456.7, "123457"},
      {0.000123456789, "0.000123457"},
      {-0.5, "-0.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_cx_number(c.value), c.text) << c.value;
}

TEST(CxOutput, EscapingAndCoordinateEntries) {
  EXPECT_EQ(escape_cx_label("a b|c"), "a b&#124;c");
  // Escaping works byte by byte: this one two-byte UTF-8 character becomes two codes.
  EXPECT_EQ(escape_cx_label("\xc3\xa9"), "&#195;&#169;");
  std::string out = "x";
  escape_cx_text(out, "", kLabelSafe);
  EXPECT_EQ(out, "x");
  const std::vector<model::Point3D> rows{{0, 1.5, 0}, {2, -0.00001, 3}};
  const std::vector<size_t> order{0, 1};
  // Coordinates are rounded before they are formatted, so -0.00001 prints as 0 rather than -1e-05,
  // and a zero height is left empty.
  EXPECT_EQ(*write_coordinates(rows, true, order), "0,1.5,;2,0,3");
  EXPECT_EQ(*write_coordinates(rows, false, order), "0,1.5,;2,0,");
}

TEST(CxOutput, StereoGroupIdsAreMadeUniquePerKind) {
  using K = model::StereoGroupKind;
  std::vector<StereoGroupWriteEntry> entries{{K::Or, 2}, {K::Or, 2}, {K::And, 2}, {K::Or, 0}};
  // The first Or group keeps 2, the second takes the free 1 and the unnumbered one gets 3. And
  // groups are counted apart, so theirs also keeps 2.
  dedupe_stereo_group_ids(entries);
  std::vector<uint32_t> ids;
  for (const auto& e : entries) ids.push_back(e.write_id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{2, 1, 2, 3}));
}

}  // namespace
}  // namespace brevantis::smiles::cx
