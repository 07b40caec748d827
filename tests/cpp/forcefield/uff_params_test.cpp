/*
 * Pins the parser of the UFF parameter text and the built-in table made from it. Small
 * hand-written texts cover accepted number forms, repeated labels and the exact failure messages.
 * The built-in text is then checked for size and label order, and the loaded table for sharing
 * across threads and for agreement with the fixture rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <numbers>

#include "forcefield/uff/params.hpp"
#include "uff_fixtures.hpp"

namespace brevantis::forcefield::uff {
namespace {

// The header line starting with # does not count as a row, hence ten entries. theta0 is converted
// on reading, 109.47 degrees becoming about 1.9106 radians, while the other values checked are
// stored as written.
TEST(UffParameterTable, ReadsRowsWithTheAngleInRadians) {
  const auto table = parse_parameter_table(testing::kPrintedRows).value();
  EXPECT_EQ(table.size(), 10u);
  const UffAtomParams& c3 = table.at("C_3");
  EXPECT_DOUBLE_EQ(c3.theta0, 109.47 * std::numbers::pi / 180.0);
  EXPECT_NEAR(c3.theta0, 1.9106119, 1e-7);
  EXPECT_DOUBLE_EQ(table.at("H_").theta0, std::numbers::pi);
  EXPECT_EQ(c3.r1, 0.757);
  EXPECT_EQ(c3.V1, 2.119);
  EXPECT_EQ(c3.GMP_Radius, 0.759);
  EXPECT_EQ(table.at("P_3+q").GMP_Hardness, 4.0);
}

// The second X row ends in a thirteenth field, which is ignored, and its r1 of 2 overwrites the 1
// read first.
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
  // Placed before a row, the header makes the faulty line number 2, which shows that header lines
  // are counted in messages.
  const std::string header = "#Atom\tr1\n";
  // Fields are not trimmed, so the blank before 3 stays in the message and makes the number
  // invalid. Two adjacent tabs yield an empty token that still fills its column, here GMP_Xi. A
  // carriage return is removed before the emptiness check, so a line holding nothing else counts
  // as empty. The word nan is refused, although common C++ number parsers accept it.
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
  // The last field must read as 11 despite the carriage return after it. A negative theta0 also
  // parses, since the reader checks the form of a number and not its range.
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

TEST(UffParameterTable, BuiltInTextHoldsTheLabelsInOrder) {
  const std::string_view text = builtin_parameter_text();
  EXPECT_EQ(text.size(), 7637u);
  // One header line plus 127 rows, the size expected of the loaded table further down.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 128);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(text.starts_with("#Atom\tr1\ttheta0\tx1\tD1\tzeta\tZ1\tVi\tUj\tXi\tHard\tRadius\n"));
  std::string labels;
  // Starts after the header and jumps from newline to newline, taking the text up to the first tab
  // as the label. The loop relies on the final newline checked above: it brings the position to
  // text.size(), whereas a failed find would wrap it round to 0.
  for (size_t at = text.find('\n') + 1; at < text.size(); at = text.find('\n', at) + 1) {
    if (!labels.empty()) labels += ' ';
    labels += text.substr(at, text.find('\t', at) - at);
  }
  EXPECT_EQ(labels,
            "H_ H_b He4+4 Li Be3+2 B_3 B_2 C_3 C_R C_2 C_1 N_3 N_R N_2 N_1 O_3 O_3_z O_R O_2 O_1 F_ Ne4+4 "
            "Na Mg3+2 Al3 Si3 P_3+3 P_3+5 P_3+q S_3+2 S_3+4 S_3+6 S_R S_2 Cl Ar4+4 K_ Ca6+2 Sc3+3 Ti3+4 "
            "Ti6+4 V_3+5 Cr6+3 Mn6+2 Fe3+2 Fe6+2 Co6+3 Ni4+2 Cu3+1 Zn3+2 Ga3+3 Ge3 As3+3 Se3+2 Br Kr4+4 Rb "
            "Sr6+2 Y_3+3 Zr3+4 Nb3+5 Mo6+6 Mo3+6 Tc6+5 Ru6+2 Rh6+3 Pd4+2 Ag1+1 Cd3+2 In3+3 Sn3 Sb3+3 Te3+2 "
            "I_ Xe4+4 Cs Ba6+2 La3+3 Ce6+3 Pr6+3 Nd6+3 Pm6+3 Sm6+3 Eu6+3 Gd6+3 Tb6+3 Dy6+3 Ho6+3 Er6+3 "
            "Tm6+3 Yb6+3 Lu6+3 Hf3+4 Ta3+5 W_6+6 W_3+4 W_3+6 Re6+5 Re3+7 Os6+6 Ir6+3 Pt4+2 Au4+3 Hg1+2 "
            "Tl3+3 Pb3 Bi3+3 Po3+2 At Rn4+4 Fr Ra6+2 Ac6+3 Th6+4 Pa6+4 U_6+4 Np6+4 Pu6+4 Am6+4 Cm6+3 Bk6+3 "
            "Cf6+3 Es6+3 Fm6+3 Md6+3 No6+3 Lw6+3");
}

TEST(UffParameterTable, BuiltInTableIsSharedAndAgreesWithThePrintedRows) {
  auto result = load_parameter_table();
  auto other = std::async(std::launch::async, [] { return load_parameter_table(); }).get();
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_TRUE(other);
  // Compares addresses, not contents: a load on another thread must return the same table object.
  EXPECT_EQ(result->get(), other->get());
  const UffParamTable& table = **result;
  EXPECT_EQ(table.size(), 127u);
  EXPECT_NEAR(table.at("C_3").theta0, 1.9106119, 1e-7);
  EXPECT_DOUBLE_EQ(table.at("H_").theta0, std::numbers::pi);
  const UffParamTable printed = parse_parameter_table(testing::kPrintedRows).value();
  for (const auto& [label, row] : printed) {
    ASSERT_TRUE(table.contains(label)) << label;
    // Whole rows are compared without tolerance, so both texts must hold the same digits in each
    // column.
    EXPECT_EQ(table.at(label), row) << label;
  }
}

}  // namespace
}  // namespace brevantis::forcefield::uff
