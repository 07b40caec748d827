#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bio/pdb/remark.hpp"
#include "pdb_remark_text.hpp"

namespace brevantis::bio::pdb {
namespace {

using test::remark;

double resolution_of(const std::string& text) {
  auto s = test::read_remark_text(text);
  EXPECT_TRUE(s) << s.error().message();
  return s ? s->resolution() : -1.0;
}

TEST(PdbRemarks, ResolutionComesFromTheFirstRemark2OrTheRefinement) {
  const std::string two_50 = remark(2, "RESOLUTION.    2.50 ANGSTROMS.");
  const std::string refinement =
      remark(3, " DATA USED IN REFINEMENT.") + remark(3, "  RESOLUTION RANGE HIGH (ANGSTROMS) : 1.80");
  struct Case {
    const char* name;
    std::string text;
    double resolution;
  } cases[] = {
      {"remark 2", two_50, 2.5},
      {"a second remark 2 changes nothing", two_50 + remark(2, "RESOLUTION.    3.10 ANGSTROMS."), 2.5},
      {"not applicable", remark(2, "RESOLUTION. NOT APPLICABLE."), 0.0},
      {"refinement without remark 2", refinement, 1.8},
      {"remark 2 after the refinement is not read", refinement + two_50, 1.8},
      {"remark 2 before the refinement wins", two_50 + refinement, 2.5},
      {"other numbers are not read", remark(999, "RESOLUTION.    2.50 ANGSTROMS."), 0.0},
      {"a line of 11 bytes is not read", "REMARK   2 \n", 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(resolution_of(c.text), c.resolution) << c.name;
}

TEST(PdbRemarks, FailuresEndTheReadWithTheirVariantPath) {
  EXPECT_EQ(test::read_remark_text(remark(2, "RES. 2.5 ANGSTROM")).error().message(),
            "PDB input failed during Finalization: "
            "Finalization(Remarks(RemarkMetadata(UndefinedResolutionField { remark_length: 28 })))");
  // The line is valid UTF-8, but the appended text would start inside a character.
  EXPECT_EQ(test::remark_failure(remark(300, "REMARK: X") + "REMARK 300\xC3\xA9 Y\n"),
            "RemarkMetadata(TextBoundaryNotUtf8 { offset: 11 })");
  // A fixed field that ends inside a character.
  EXPECT_EQ(test::remark_failure(remark(350, "BIOMOLECULE: " + std::string(18, 'A') + "\xC3\xA9")),
            "Remark350(TextNotUtf8 { field_offset: 23, "
            "valid_up_to: 18 })");
}

TEST(PdbRemarks, SkippedRemarksLeaveTheMetadataEmptyAndKeepTheLines) {
  const std::string text = remark(2, "RES. 2.5 ANGSTROM") + remark(300, "REMARK: X");
  BioPdbReadParams params;
  params.skip_remarks = true;
  auto s = read_pdb(text, "<string>", params);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->resolution(), 0.0);
  EXPECT_EQ(s->metadata().remark_300_detail, "");
  EXPECT_EQ(s->source_state().raw_remarks,
            (std::vector<std::string>{"REMARK   2 RES. 2.5 ANGSTROM", "REMARK 300 REMARK: X"}));
}

TEST(PdbRemarks, Remark300DetailStartsAtRemarkAndTakesEveryLaterLine) {
  const BioMetadata m = test::remark_metadata(remark(300, "BIOMOLECULE: 1") + remark(300, "REMARK:  ") +
                                              remark(300, "REMARK: X  ") + remark(300, "Y") +
                                              remark(300, " Z") + remark(300, "   "));
  EXPECT_EQ(m.remark_300_detail, "X\nY\n Z\n");
}

TEST(PdbRemarks, SoftwareListsSplitIntoNamesVersionsAndDates) {
  struct Case {
    const char* value;
    std::vector<std::vector<std::string>> items;  // name, version, date
  } cases[] = {
      {"PHENIX (1.10.1_2155), REFMAC 5.8.0135", {{"PHENIX", "1.10.1_2155", ""}, {"REFMAC", "5.8.0135", ""}}},
      {"REFMAC 5.8, 0238", {{"REFMAC", "5.8, 0238", ""}}},
      {"A,,B", {{"A", "", ""}, {"", "", ""}, {"B", "", ""}}},
      {"", {{"", "", ""}}},
      {"XDS (VERSION JUNE 2017)", {{"XDS", "JUNE 2017", ""}}},
      {"XDS version 1.2", {{"XDS", "1.2", ""}}},
      {"SCALA 3.3 (01-JAN-2020)", {{"SCALA", "3.3", "2020-01-01"}}},
      {"SCALA 3.3  (25-MAY-17)", {{"SCALA", "3.3", "2017-05-25"}}},
      {"SCALA 3.3 (01-JAN-2020X)", {{"SCALA", "3.3 (01-JAN-2020X)", ""}}},
      {"SCALA 3.3 (01-QQQ-2020)", {{"SCALA", "3.3 (01-QQQ-2020)", ""}}},
  };
  for (const Case& c : cases) {
    BioMetadata m;
    ASSERT_TRUE(parse_software_list(c.value, BioSoftwareClassification::Phasing, m)) << c.value;
    std::vector<std::vector<std::string>> got;
    for (const BioSoftwareItem& item : m.software) {
      got.push_back({item.name, item.version, item.date});
      EXPECT_EQ(item.classification, BioSoftwareClassification::Phasing);
    }
    EXPECT_EQ(got, c.items) << c.value;
  }
  BioMetadata m;
  EXPECT_EQ(parse_software_list("AB\xFF", BioSoftwareClassification::Phasing, m).error().debug_text(false),
            "TextNotUtf8 { valid_up_to: 2 }");
}

TEST(PdbRemarks, IntegerFieldReaders) {
  EXPECT_EQ(parse_remark_int("  -12x"), -12);
  EXPECT_EQ(parse_remark_int("+7"), 7);
  EXPECT_EQ(parse_remark_int("abc"), std::nullopt);
  EXPECT_EQ(parse_remark_int("-"), std::nullopt);
  EXPECT_EQ(parse_remark_int("-2147483648"), INT32_MIN);
  EXPECT_FALSE(parse_remark_int("2147483648").has_value());
  const auto n = parse_leading_unsigned(" 42;");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->value, 42u);
  EXPECT_EQ(n->end, 3u);
  EXPECT_TRUE(n->has_digits);
  EXPECT_FALSE(parse_leading_unsigned(" ;")->has_digits);
  EXPECT_EQ(parse_leading_unsigned("2147483648"), std::nullopt);
  EXPECT_EQ(trim_blanks("\t a \v\r\n"), "a \v");
}

}  // namespace
}  // namespace brevantis::bio::pdb
