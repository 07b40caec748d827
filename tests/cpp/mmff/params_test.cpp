/*
 * Checks the MMFF parameter tables from two sides. The embedded ones are reached through accessors
 * that return a result and are spot-checked by row count and a few rows; the parsers are fed short
 * tab-separated texts to pin down row rules, error positions and error chains. A table that has
 * been loaded stays loaded for the whole process, so the test of separate variant loading depends
 * on which tests ran before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mmff/param_lookup.hpp"
#include "mmff/params.hpp"

namespace brevantis::mmff::params {
namespace {

// Each result is asserted before it is read, because only ASSERT leaves the test; an EXPECT would
// go on to dereference an empty result.
TEST(MmffParams, EmbeddedTablesLoadWithTheirRows) {
  const auto& vdw = mmff_vdw_table();
  ASSERT_TRUE(vdw.has_value()) << vdw.error().message();
  EXPECT_EQ(vdw->rows.size(), 95u);
  EXPECT_EQ(vdw->power, 0.25);
  EXPECT_EQ(vdw->darad, 0.8);
  const MmffVdwParams* carbon = find_row(*vdw, 1);
  ASSERT_NE(carbon, nullptr);
  // The expected radius is derived, not copied: 3.890 times 1.050 raised to the table's power of
  // 0.25, about 3.938.
  EXPECT_DOUBLE_EQ(carbon->r_star, 3.890 * std::pow(1.050, 0.25));
  EXPECT_EQ(find_row(*vdw, 48)->da, 'A');
  // Type 83 is a gap in the numbering, and a lookup there gives null instead of a neighbouring
  // row. With 95 rows for numbers that reach 99, a type number is not a row position.
  EXPECT_EQ(find_row(*vdw, 83), nullptr);

  const auto& defs = mmff_definition_table();
  ASSERT_TRUE(defs.has_value());
  // A row lists what a type may be matched as, from specific to general. Type 32 is tried as 32,
  // then 7, then 6, then the wildcard 0; type 20 falls back to 1; type 87 stays 87 at every level.
  EXPECT_EQ(*defs->row(1), (std::array<uint8_t, 4>{1, 1, 1, 0}));
  EXPECT_EQ(*defs->row(20), (std::array<uint8_t, 4>{20, 1, 1, 0}));
  EXPECT_EQ(*defs->row(32), (std::array<uint8_t, 4>{32, 7, 6, 0}));
  EXPECT_EQ(*defs->row(87), (std::array<uint8_t, 4>{87, 87, 87, 87}));
  EXPECT_EQ(defs->row(83), nullptr);
  EXPECT_EQ(defs->row(0), nullptr);
  EXPECT_EQ(defs->symbols[3], "C=O");
  size_t defined = 0;
  // Summing the presence flags counts the defined types, which must agree with the 95 van der
  // Waals rows.
  for (uint8_t p : defs->present) defined += p;
  EXPECT_EQ(defined, 95u);

  // Both variants have equally many rows, so these counts cannot tell a mix-up of the two; the
  // torsion values compared in the next test can.
  for (MmffVariant v : {MmffVariant::Mmff94, MmffVariant::Mmff94s}) {
    ASSERT_TRUE(mmff_torsion_table(v).has_value());
    EXPECT_EQ(mmff_torsion_table(v)->rows.size(), 926u);
    ASSERT_TRUE(mmff_oop_table(v).has_value());
    EXPECT_EQ(mmff_oop_table(v)->koop.size(), 117u);
  }

  const auto& prop = mmff_prop_table();
  ASSERT_TRUE(prop.has_value());
  EXPECT_EQ(prop->rows.size(), 95u);
  // The row starts with the element, the neighbour count and the valence: type 1 is carbon with
  // four of each. The type number is kept apart, in the parallel atom_types column.
  EXPECT_EQ(prop->rows.front(), (MmffPropRow{6, 4, 4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(prop->atom_types.back(), 99);
  EXPECT_EQ(prop->rows.back(), (MmffPropRow{12, 0, 0, 0, 0, 0, 0, 0}));

  const auto& bond = mmff_bond_table();
  ASSERT_TRUE(bond.has_value());
  EXPECT_EQ(bond->rows.size(), 493u);
  EXPECT_EQ(bond->rows.front(), (MmffBondParams{4.258, 1.508}));
  ASSERT_TRUE(mmff_bond_default_table().has_value());
  EXPECT_EQ(mmff_bond_default_table()->rows.size(), 58u);
  ASSERT_TRUE(mmff_angle_table().has_value());
  EXPECT_EQ(mmff_angle_table()->rows.size(), 2342u);
  ASSERT_TRUE(mmff_stretch_bend_table().has_value());
  EXPECT_EQ(mmff_stretch_bend_table()->rows.size(), 282u);
  const auto& dfsb = mmff_default_stretch_bend_table();
  ASSERT_TRUE(dfsb.has_value());
  // The three keys are periodic table rows of the angle's atoms, not atom types.
  EXPECT_EQ(dfsb->rows.at(4).at(2).at(4), (MmffStretchBendParams{0.25, 0.25}));
  const auto& chg = mmff_bond_charge_table();
  ASSERT_TRUE(chg.has_value());
  EXPECT_EQ(chg->bci.size(), 498u);
  const auto& pbci = mmff_pbci_table();
  ASSERT_TRUE(pbci.has_value());
  // Unlike the tables with 95 rows, this one has a slot for each number up to 99, so a type is
  // found at its number minus one. The size is asserted first because the indexing below is
  // unchecked.
  ASSERT_EQ(pbci->rows.size(), 99u);
  EXPECT_EQ(pbci->rows[31].fcadj, 0.5);  // type 32
  EXPECT_EQ(pbci->rows[98].pbci, 2.0);   // type 99
  ASSERT_TRUE(mmff_herschbach_laurie_table().has_value());
  EXPECT_EQ(mmff_herschbach_laurie_table()->rows.size(), 25u);
  ASSERT_TRUE(mmff_covrad_pauele_table().has_value());
  EXPECT_EQ(mmff_covrad_pauele_table()->rows.size(), 18u);
}

TEST(MmffParams, VariantsDifferInTheirTorsionRows) {
  // The key columns run parallel to rows, so one index n addresses a whole entry. If no entry
  // matches, default parameters come back and the comparisons below report the mismatch.
  auto row = [](MmffVariant v) {
    const MmffTorsionTable& t = *mmff_torsion_table(v);
    for (size_t n = 0; n < t.rows.size(); ++n) {
      if (t.torsion_type[n] == 0 && t.i[n] == 1 && t.j[n] == 1 && t.k[n] == 3 && t.l[n] == 10) return t.rows[n];
    }
    return MmffTorsionParams{};
  };
  EXPECT_EQ(row(MmffVariant::Mmff94), (MmffTorsionParams{-0.927, 1.112, 1.388}));
  EXPECT_EQ(row(MmffVariant::Mmff94s), (MmffTorsionParams{-0.763, 1.244, 0.986}));
}

TEST(MmffParams, OneVariantDoesNotParseTheOther) {
  // Loading cannot be undone within a process, and the embedded table test loads both variants.
  // Without the skip, the last expectation would fail just because of test order.
  if (torsion_table_loaded(MmffVariant::Mmff94)) GTEST_SKIP() << "another test in this process loaded MMFF94";
  ASSERT_TRUE(mmff_torsion_table(MmffVariant::Mmff94s).has_value());
  EXPECT_TRUE(torsion_table_loaded(MmffVariant::Mmff94s));
  EXPECT_FALSE(torsion_table_loaded(MmffVariant::Mmff94));
}

// Reads a text with one parser and gives the error message, or "" on success.
template <class Parse>
std::string error_of(Parse parse, std::string_view text) {
  // Works with any parser whose result converts to bool and whose error has a message. Giving ""
  // on success lets an accepted text sit in the same case table as the failing ones.
  auto result = parse(text);
  return result ? std::string() : result.error().message();
}

// Lines count from 1 and include comment lines; tokens count from 0. A torsion line with seven
// tokens fills positions 0 to 6, so the missing one is reported as token 7.
TEST(MmffParams, ParseErrorsNameTableLineAndToken) {
  struct Case {
    const char* name;
    std::string message;
    std::string expected;
  };
  const std::string nine_comments = "*\n*\n*\n*\n*\n*\n*\n*\n*\n";
  // The parsers run while this array is being initialised; the loop below only compares finished
  // messages. Tables differ on a line of tabs alone: stretch-bend reports a missing token, angle
  // and definitions an empty line.
  const Case cases[] = {
      {"torsion line with seven tokens", error_of(parse_torsion_table, "*c\n0\t1\t1\t1\t1\t0.1\t0.2\n"),
       "MMFF Tor parse error at physical line 2 token 7: missing token"},
      {"letter in a stretch-bend key",
       error_of(parse_stretch_bend_table, nine_comments + "0\t1\tx\t1\t0.2\t0.2\n"),
       "MMFF Stbn parse error at physical line 10 token 2: invalid unsigned integer \"x\""},
      {"letter in a bond length", error_of(parse_bond_table, "*\n*\n*\n*\n*\n*\n0\t1\t1\tx\t1.5\n"),
       "MMFF Bond parse error at physical line 7 token 3: invalid floating point number \"x\""},
      {"overflowing float", error_of(parse_pbci_table, "0\t1\t1e999\t0\n"),
       "MMFF PBCI parse error at physical line 1 token 2: invalid floating point number \"1e999\""},
      {"lone plus sign", error_of(parse_prop_table, "+\t6\t4\t4\t0\t0\t0\t0\t0\n"),
       "MMFF Prop parse error at physical line 1 token 0: invalid unsigned integer \"+\""},
      {"comment between data lines counts",
       error_of(parse_oop_table, "1\t2\t1\t2\t0.03\n*\n1\t2\t2\n"),
       "MMFF Oop parse error at physical line 3 token 3: missing token"},
      {"empty line", error_of(parse_bond_charge_table, "0\t1\t1\t0.0\n\n"),
       "MMFF Chg parse error at physical line 2 token 0: empty processed line"},
      {"tabs only, stretch-bend", error_of(parse_stretch_bend_table, "\t\t\n"),
       "MMFF Stbn parse error at physical line 1 token 0: missing token"},
      {"tabs only, angle", error_of(parse_angle_table, "\t\t\n"),
       "MMFF Angle parse error at physical line 1 token 0: empty processed line"},
      {"tabs only, definitions", error_of(parse_definition_table, "\t\n"),
       "MMFF Def parse error at physical line 1 token 0: empty processed line"},
      {"van der Waals without data", error_of(parse_vdw_table, "* only a comment\n"),
       "MMFF VdW source has no processed constants record"},
      {"van der Waals row without DA", error_of(parse_vdw_table, "0.25\t0.2\t12.\t0.8\t0.5\n1\t1\t2\t3\t4\n"),
       "MMFF VdW parse error at physical line 2 token 5: missing token"},
      {"text after the last line feed is not read", error_of(parse_covrad_pauele_table, "1\t0.33\t2.20\n3\tx"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message, c.expected);
  }
}

TEST(MmffParams, ParseErrorStructure) {
  auto bad = parse_bond_table("0\t1\t1\tx\t1.5\n");
  ASSERT_FALSE(bad.has_value());
  // The debug text calls the position a column, but it is the same zero-based token number: "x" is
  // the fourth cell, so 3.
  EXPECT_EQ(bad.error().debug_text(),
            "MmffParamParseError { table: Bond, line: 1, column: 3, cause: InvalidFloat { cell: \"x\" } }");
  // A parse error on its own is the end of the chain and has no cause beneath it.
  EXPECT_EQ(bad.error().cause(), nullptr);
  // Through the van der Waals source the parse record is a link of the chain;
  // through any other table it is not.
  const MmffParamsError vdw = MmffParamsError::Vdw{MmffTableError::Table{bad.error()}};
  ASSERT_NE(vdw.cause(), nullptr);
  EXPECT_EQ(vdw.cause()->type_name(), "MmffParamParseError");
  EXPECT_EQ(MmffParamsError(MmffParamsError::Table{bad.error()}).cause(), nullptr);
  const MmffParamsError angle = MmffParamsError::Angle{MmffParamLookupError::MissingDefinition{17}};
  // The message does not say which table was being used; only the debug text keeps the Angle
  // wrapper.
  EXPECT_EQ(angle.message(), "missing MMFF definition for atom type 17");
  EXPECT_EQ(angle.debug_text(), "Angle(MissingDefinition { atom_type: 17 })");
}

TEST(MmffParams, TableRules) {
  // The same key (0, 1, 0) appears twice and the later line wins, giving 0.5 and 0.6. The
  // definition table below does the opposite and keeps the first.
  auto dfsb = parse_default_stretch_bend_table("0\t1\t0\t0.15\t0.15\n0\t1\t0\t0.5\t0.6\n");
  ASSERT_TRUE(dfsb.has_value());
  EXPECT_EQ(dfsb->rows.at(0).at(1).at(0), (MmffStretchBendParams{0.5, 0.6}));

  // The row's position gives the type, whatever its first cells say.
  auto pbci = parse_pbci_table("x\ty\t0.25\t0.5\n");
  // "x" and "y" would be errors if they were read as numbers; success shows that they are skipped.
  // The first line lands in row 0, the slot of type 1.
  ASSERT_TRUE(pbci.has_value());
  EXPECT_EQ(pbci->rows.at(0).pbci, 0.25);

  // Later lines of a type are sub-cases; the first defines the type.
  auto defs = parse_definition_table("A\t5\t5\t5\t5\t0\nB\t5\t1\t1\t1\t1\n");
  ASSERT_TRUE(defs.has_value());
  // The first number is the key and the next four form the row, so 5 5 5 5 0 is stored as {5, 5,
  // 5, 0}. Had line B replaced it, the row would be all ones.
  EXPECT_EQ(*defs->row(5), (std::array<uint8_t, 4>{5, 5, 5, 0}));
  EXPECT_EQ(defs->symbols[5], "A");
}

}  // namespace
}  // namespace brevantis::mmff::params
