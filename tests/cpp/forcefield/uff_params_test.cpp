#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numbers>

#include "forcefield/uff/params.hpp"
#include "uff_fixtures.hpp"

namespace brevantis::forcefield::uff {
namespace {

TEST(UffParameterTable, ReadsRowsWithTheAngleInRadians) {
  const auto table = parse_parameter_table(testing::kTableText).value();
  EXPECT_EQ(table.size(), 14u);
  const UffAtomParams& c3 = table.at("C_3");
  EXPECT_DOUBLE_EQ(c3.theta0, 109.47 * std::numbers::pi / 180.0);
  EXPECT_NEAR(c3.theta0, 1.9106119, 1e-7);
  EXPECT_DOUBLE_EQ(table.at("H_").theta0, std::numbers::pi);
  EXPECT_EQ(c3.r1, 0.757);
  EXPECT_EQ(c3.V1, 2.119);
  EXPECT_EQ(c3.GMP_Radius, 0.759);
  EXPECT_EQ(table.at("P_3+q").GMP_Hardness, 4.0);
}

TEST(UffParameterTable, LaterRowsReplaceEarlierOnesAndExtraFieldsAreIgnored) {
  const auto table = parse_parameter_table(
      "X\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\nX\t2\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\tnote\n");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), 1u);
  EXPECT_EQ(table->at("X").r1, 2.0);
}

TEST(UffParameterTable, ParseFailuresNameTheLineAndField) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const std::string header = "#Atom\tr1\n";
  const Case cases[] = {
      {"label and one number", header + "C_3\t0.757\n",
       "malformed UFF parameter line 2: found 2 tokens before the required field"},
      {"third field not a number", header + "C_3\t0.757\tabc\t3\t4\t5\t6\t7\t8\t9\t10\t11\n",
       "invalid UFF parameter float at line 2, column theta0: abc"},
      {"blank before a number", header + "C_3\t0.757\t1\t 3\t4\t5\t6\t7\t8\t9\t10\t11\n",
       "invalid UFF parameter float at line 2, column x1:  3"},
      {"words are not numbers", header + "C_3\tnan\t1\t3\t4\t5\t6\t7\t8\t9\t10\t11\n",
       "invalid UFF parameter float at line 2, column r1: nan"},
      {"empty token", header + "C_3\t1\t1\t3\t4\t5\t6\t7\t8\t\t10\t11\n",
       "invalid UFF parameter float at line 2, column GMP_Xi: "},
      {"carriage return only", header + "\r\n", "empty UFF parameter line 2"},
      {"empty line", "\n", "empty UFF parameter line 1"},
  };
  for (const Case& c : cases) {
    auto result = parse_parameter_table(c.text);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
  auto result = parse_parameter_table(header + "C_3\t0.757\tabc\t3\t4\t5\t6\t7\t8\t9\t10\t11\n");
  EXPECT_EQ(result.error().debug_text(),
            "ParseFloat { line_number: 2, column_name: \"theta0\", value: \"abc\" }");
}

TEST(UffParameterTable, ReadsSignsExponentsAndCarriageReturns) {
  auto table = parse_parameter_table("A\t+1\t-2.5\t1e2\t.5\t5.\t6E-1\t7\t8\t9\t10\t11\r\n");
  ASSERT_TRUE(table) << table.error().message();
  const UffAtomParams& a = table->at("A");
  EXPECT_EQ(a.r1, 1.0);
  EXPECT_EQ(a.x1, 100.0);
  EXPECT_EQ(a.D1, 0.5);
  EXPECT_EQ(a.zeta, 5.0);
  EXPECT_EQ(a.Z1, 0.6);
  EXPECT_EQ(a.GMP_Radius, 11.0);
}

TEST(UffParameterTable, BuiltInTableIsSharedOrItsAbsenceIsSaid) {
  auto result = load_parameter_table();
  auto other = std::async(std::launch::async, [] { return load_parameter_table(); }).get();
  if (!result) {
    EXPECT_EQ(result.error().message(), "the UFF parameter table is not part of this build");
    EXPECT_EQ(other.error(), result.error());
    return;
  }
  EXPECT_EQ(result->get(), other->get());
  EXPECT_EQ((*result)->size(), 127u);
  EXPECT_NEAR((*result)->at("C_3").theta0, 1.9106119, 1e-7);
}

}  // namespace
}  // namespace brevantis::forcefield::uff
