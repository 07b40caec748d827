/*
 * Feeds hand-built molfile text to read_mol_block and checks the record or the exact error string
 * that comes back. Small builders put together the header lines, so a test supplies little more
 * than the counts line and what follows it; a second builder does the same for V3000 text. Each
 * result is tested for truth before the record or the error is read from it. V2000 input depends
 * on fixed columns, so the spaces inside the literals are part of the test, while V3000 lines are
 * split into words. The number and text helpers in the molfile namespace are also called directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avalon/mol_reader.hpp"

namespace brevantis::avalon {
namespace {

// The default second line is laid out by column: two for the initials, eight for the program, six
// for the date, four for the time, two for the dimension code, then the scaling numbers. Adding or
// dropping one space shifts all later fields.
std::string block(const std::string& counts, const std::vector<std::string>& rest,
                  const std::string& line2 = "  demo    01012412002D 1   1.00000     0.00000     0") {
  std::string s = "name\n" + line2 + "\ncomment\n" + counts + "\n";
  for (const auto& l : rest) s += l + "\n";
  return s;
}

// The coordinates take ten characters each, the symbol starts at offset 31 and the charge code
// fills offsets 36 to 38. AtomColumns cuts this string at 30, 36 and 39, so its padding must stay
// as it is.
const std::string kCarbon = "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0";
const std::string kOxygen = "    1.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0";
const std::string kRAtom = "    1.0000    0.0000    0.0000 R   0  0  0  0  0  0  0  0  0  0  0  0";

std::string counts(int atoms, int bonds, int lists = 0, int limit = 999,
                   const std::string& version = "V2000") {
  char buf[64];
  // Each number fills three columns, which puts the limit at offset 30 and the version at offset
  // 34. A value above 999 would widen its field and push the rest to the right. With a five-letter
  // version the text is 39 characters and fits in buf.
  std::snprintf(buf, sizeof buf, "%3d%3d%3d  0  0  0  0  0  0  0%3d %s", atoms, bonds, lists, limit,
                version.c_str());
  return buf;
}

TEST(AvalonMolBlock, NewRecordHoldsOnlyTheDummyProgramName) {
  AvalonMolecule m;
  EXPECT_EQ(m.program_name, "DUMMY");
  EXPECT_TRUE(m.atoms.empty() && m.name.empty() && m.version.empty());
  EXPECT_EQ(m.registry_number, 0);
}

TEST(AvalonMolBlock, ReadsHeaderCountsAtomsAndBonds) {
  auto m = read_mol_block(block(counts(2, 1), {kCarbon, kOxygen, "  1  2  2  0", "M  END"}));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->name, "name");
  // The first two columns are blank, and the result is an empty string rather than two spaces; the
  // program name loses its padding in the same way.
  EXPECT_EQ(m->user_initials, "");
  EXPECT_EQ(m->program_name, "demo");
  EXPECT_EQ(m->date, "010124");
  EXPECT_EQ(m->time, "1200");
  EXPECT_EQ(m->dimensionality, "2D");
  EXPECT_EQ(m->scale1, 1);
  EXPECT_FLOAT_EQ(m->scale2, 1.0f);
  EXPECT_EQ(m->registry_number, 0);
  EXPECT_EQ(m->comment, "comment");
  EXPECT_EQ(m->version, "V2000");
  ASSERT_EQ(m->atoms.size(), 2u);
  EXPECT_EQ(m->atoms[1].atom_symbol, "O");
  EXPECT_FLOAT_EQ(m->atoms[1].x, 1.0f);
  ASSERT_EQ(m->bonds.size(), 1u);
  // Bond ends keep the 1-based numbers of the text while the atoms vector is 0-based, so bond end
  // 2 is atoms[1].
  EXPECT_EQ(m->bonds[0].atoms[0], 1);
  EXPECT_EQ(m->bonds[0].atoms[1], 2);
  EXPECT_EQ(m->bonds[0].bond_type, 2);
}

TEST(AvalonMolBlock, ShortHeaderLinesAndVersions) {
  // This line has 21 characters. One is left for the dimension code, which is read as a lone 3,
  // and none for the scale, which falls back to 0.
  auto m = read_mol_block(block(counts(0, 0), {"M  END"}, "  prog    01012412003"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->dimensionality, "3");
  EXPECT_EQ(m->scale1, 0);
  // At 20 characters the line ends right after the time, and the dimension code defaults to 2D.
  m = read_mol_block(block(counts(0, 0), {"M  END"}, "  prog    0101241200"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->dimensionality, "2D");
  // V2001 is stored as V2000, whereas the unknown XXXXX below is kept as written. The limit is 0
  // in both, so no property line has to follow.
  m = read_mol_block(block(counts(0, 0, 0, 0, "V2001"), {}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->version, "V2000");
  m = read_mol_block(block(counts(0, 0, 0, 0, "XXXXX"), {}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->version, "XXXXX");
  // The counts line stops after the bond count. The version becomes a single space, and the read
  // succeeds with nothing after it, so an absent limit does not demand property lines as 999 does.
  m = read_mol_block(block("  0  0", {}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->version, " ");
}

TEST(AvalonMolBlock, DataHeaderGivesAnEmptyRecord) {
  // Text that opens with a data header has no structure to read. That is a success with the values
  // of a fresh AvalonMolecule, not an error.
  auto m = read_mol_block("> <NAME>\nanything\n");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->atoms.empty());
  EXPECT_EQ(m->program_name, "DUMMY");
}

TEST(AvalonMolBlock, PropertyLimitZeroReadsNoPropertyLine) {
  // Limit 0 leaves the CHG line unread, so the charge stays 0; the same lines under the default
  // 999 give -1.
  auto m = read_mol_block(block(counts(1, 0, 0, 0), {kCarbon, "M  CHG  1   1  -1", "M  END"}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->atoms[0].charge, 0);
  m = read_mol_block(block(counts(1, 0), {kCarbon, "M  CHG  1   1  -1", "M  END"}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->atoms[0].charge, -1);
}

TEST(AvalonMolBlock, AtomColumns) {
  // Thirty characters cover just the coordinates, so the symbol is absent and is stored as a
  // question mark.
  auto short_atom = kCarbon.substr(0, 30);
  // A nonzero charge code is turned into 4 minus the code, so 8 gives -4. Code 4 comes out as
  // charge 0 and sets the radical to 2 instead. Code 0, as in kCarbon, means no charge.
  auto charged = kCarbon.substr(0, 36) + "  4" + kCarbon.substr(39);
  auto anion = kCarbon.substr(0, 36) + "  8" + kCarbon.substr(39);
  auto m = read_mol_block(block(counts(3, 0), {short_atom, charged, anion, "M  END"}));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->atoms[0].atom_symbol, "?");
  EXPECT_EQ(m->atoms[1].charge, 0);
  EXPECT_EQ(m->atoms[1].radical, 2);
  EXPECT_EQ(m->atoms[2].charge, -4);
}

TEST(AvalonMolBlock, BondLineFields) {
  auto m = read_mol_block(block(counts(2, 1), {kCarbon, kOxygen, "  1  2  1", "M  END"}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->bonds[0].stereo_symbol, 0);
  EXPECT_EQ(m->bonds[0].topology, 0);
  // A bond naming an atom past the table is kept as written.
  m = read_mol_block(block(counts(2, 1), {kCarbon, kOxygen, "  1  9  1", "M  END"}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->bonds[0].atoms[1], 9);
}

TEST(AvalonMolBlock, AtomListsAreStoredLastFirst) {
  const std::string c = kCarbon;
  auto m = read_mol_block(
      block(counts(5, 0, 2), {c, c, c, c, c, "  3 F    2   6   7", "  5 T    1   8", "M  END"}));
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->symbol_lists.size(), 2u);
  // The list line read last is at index 0. F marks an including list and T an excluding one: the
  // line for atom 3 has F, a count of 2 and the atomic numbers 6 and 7, which become the inclusive
  // list C,N.
  EXPECT_EQ(m->symbol_lists[0].atom, 5);
  EXPECT_FALSE(m->symbol_lists[0].inclusive);
  EXPECT_EQ(m->symbol_lists[1].atom, 3);
  EXPECT_EQ(m->symbol_lists[1].symbols, "C,N");
  EXPECT_TRUE(m->symbol_lists[1].inclusive);
}

TEST(AvalonMolBlock, PropertyLines) {
  const std::string r = kRAtom;
  // CHG holds two atom and value pairs, -1 for atom 1 and 1 for atom 3. ISO gives an absolute mass
  // that is stored as a difference, 13 - 12 = 1 for carbon. The second V line has no value and
  // leaves the 2.5 in place. An A line takes the line after it as its text, so the two must stay
  // adjacent.
  auto m = read_mol_block(block(
      counts(3, 0), {kCarbon, r, kCarbon, "M  CHG  2   1  -1   3   1", "M  ISO  1   1  13", "V    1 2.5",
                     "V    1", "A    2", "OMe", "M  ALS   1  1 F C", "M  ZCH  1", "M  END"}));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->atoms[0].charge, -1);
  EXPECT_EQ(m->atoms[2].charge, 1);
  EXPECT_EQ(m->atoms[0].mass_difference, 1);
  EXPECT_FLOAT_EQ(m->atoms[0].value, 2.5f);
  EXPECT_EQ(m->atoms[1].atom_text, "OMe");
  // Lines whose data went into an atom are not kept, and neither are the ALS line and M  END. The
  // ZCH line is stored word for word.
  EXPECT_EQ(m->prop_lines, std::vector<std::string>{"M  ZCH  1"});
}

TEST(AvalonMolBlock, UnmatchedIsotopesAndAtomTextsAreStored) {
  const std::string na = "    0.0000    0.0000    0.0000 Na  0  0  0  0  0  0  0  0  0  0  0  0";
  auto m =
      read_mol_block(block(counts(2, 0), {na, kCarbon, "M  ISO  1   1  23", "A    2", "text", "M  END"}));
  ASSERT_TRUE(m) << m.error();
  // The ISO line for Na and the text for a plain carbon stay as raw lines, in input order, with
  // the text as an entry of its own. In PropertyLines the R atom took its text and nothing was
  // stored.
  EXPECT_EQ(m->prop_lines, (std::vector<std::string>{"M  ISO  1   1  23", "A    2", "text"}));
}

TEST(AvalonMolBlock, LongLinesAreCutAt4001Bytes) {
  // M  END is not stored, as PropertyLines shows, so two entries mean that the run of x was split
  // and its remainder was read as a second line. That uses up the limit of 2. The stored text is
  // also held to 200 characters.
  std::string text = block(counts(0, 0, 0, 2), {std::string(5000, 'x'), "M  END"});
  auto m = read_mol_block(text);
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->prop_lines.size(), 2u);
  EXPECT_EQ(m->prop_lines[0].size(), 200u);
}

struct FailureCase {
  const char* what;
  // The case owns this string because block builds it at run time; the other two members point to
  // literals.
  std::string text;
  const char* message;
};

TEST(AvalonMolBlock, FailuresNameTheirCause) {
  const std::string c = kCarbon;
  // Near misses show which check answers. Atomic number 300 is out of range, while 200 passes that
  // check and fails later for lack of a symbol. A CHG line announcing 2 entries needs four
  // numbers, so three are not enough.
  const FailureCase cases[] = {
      {"empty text", "", "unexpected end of MolBlock"},
      {"missing counts line", "a\nb\nc\n", "unexpected end of MolBlock"},
      {"bad atom count", block(" x  0", {}), "invalid V2000 atom count"},
      {"negative bond count", block("  0 -1", {}), "negative V2000 bond count"},
      {"missing atom line", block(counts(2, 0), {c}), "unexpected end of MolBlock"},
      {"blank coordinate", block(counts(1, 0), {"          " + c.substr(10)}), "invalid V2000 atom x"},
      {"short bond line", block(counts(2, 1), {c, c, "  1  2"}),
       "V2000 bond line has fewer than three fields"},
      {"list without index", block(counts(1, 0, 1), {c, ""}), "atom list is missing atom index"},
      {"list atom not a number", block(counts(1, 0, 1), {c, "  x F    1   6"}), "invalid atom-list index"},
      {"list without count", block(counts(1, 0, 1), {c, "  1 F"}), "atom list is missing element count"},
      {"list element out of range", block(counts(1, 0, 1), {c, "  1 F    1 300"}),
       "invalid atom-list atomic number"},
      {"list element without symbol", block(counts(1, 0, 1), {c, "  1 F    1 200"}),
       "periodic-table field symbol is unavailable for atomic number 200"},
      {"nine charges", block(counts(1, 0), {c, "M  CHG  9   1   1"}),
       "property line entry count exceeds its source fields"},
      {"half a pair", block(counts(1, 0), {c, "M  CHG  2   1   1   1"}),
       "property line entry count exceeds its source fields"},
      {"charge off the table", block(counts(1, 0), {c, "M  CHG  1   2   1"}),
       "property atom index is outside the atom table"},
      {"bad charge value", block(counts(1, 0), {c, "M  CHG  1   1   x"}), "invalid property value"},
      {"value atom not a number", block(counts(1, 0), {c, "V    x 2.5"}), "invalid value atom index"},
      {"missing property line", block(counts(1, 0), {c}), "unexpected end of MolBlock"},
      {"atom text at the end", block(counts(1, 0), {c, "A    1"}), "unexpected end of MolBlock"},
  };
  for (const auto& k : cases) {
    auto m = read_mol_block(k.text);
    ASSERT_FALSE(m) << k.what;
    EXPECT_EQ(m.error(), k.message) << k.what;
  }
}

TEST(AvalonMolBlock, FieldReaders) {
  using namespace molfile;
  EXPECT_EQ(int_field_or_zero(" +12 "), 12);
  // Partly numeric text yields 0, not its leading digits. 2147483648 is one above the int32
  // maximum and also gives 0, while -2147483648 is exactly the minimum and still fits.
  EXPECT_EQ(int_field_or_zero("1x"), 0);
  EXPECT_EQ(int_field_or_zero("-"), 0);
  EXPECT_EQ(int_field_or_zero("2147483648"), 0);
  EXPECT_EQ(int_field_or_zero("-2147483648"), INT32_MIN);
  EXPECT_FALSE(parse_unsigned("-1"));
  EXPECT_EQ(parse_unsigned("+7"), 7u);
  EXPECT_FALSE(parse_real("", "x"));
  EXPECT_FLOAT_EQ(*parse_real(" +1.5e1 ", "x"), 15.0f);
  // Characters are counted, not bytes: C3 A9 is the first and t the second, so two characters take
  // three bytes.
  EXPECT_EQ(take_chars("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
}

// ---- V3000 ----

std::string v3000(const std::vector<std::string>& lines) {
  // The old-style counts are all zero here; the real ones come from the COUNTS line in the
  // caller's lines. CTAB is opened here and closing it is left to the caller.
  std::string s = "name\n  prog\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n";
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(AvalonV3000, ReadsCountsAtomsAndBonds) {
  auto m = read_mol_block(
      v3000({"M  V30 COUNTS 2 1 0 0 1", "M  V30 BEGIN ATOM", "M  V30 1 C 0 0 0 0 CHG=-1 MASS=13",
             "M  V30 2 O 1 0 0 0", "M  V30 END ATOM", "M  V30 BEGIN BOND", "M  V30 1 1 1 2 CFG=2",
             "M  V30 END BOND", "M  V30 END CTAB"}));
  ASSERT_TRUE(m) << m.error();
  // The record reports V2000 although the text was V3000.
  EXPECT_EQ(m->version, "V2000");
  EXPECT_EQ(m->chiral_flag, 1);
  EXPECT_EQ(m->atoms[0].charge, -1);
  EXPECT_EQ(m->atoms[0].mass_difference, 1);
  EXPECT_EQ(m->bonds[0].bond_type, 1);
  EXPECT_EQ(m->bonds[0].stereo_symbol, 0);
}

TEST(AvalonV3000, SymbolsAndLists) {
  auto m = read_mol_block(v3000({"M  V30 COUNTS 4 0 0 0 0", "M  V30 BEGIN ATOM", "M  V30 1 Xyzw 0 0 0 0",
                                 "M  V30 2 [C,N,O] 0 0 0 0", "M  V30 3 [C] 0 0 0 0",
                                 "M  V30 4 NOT[C,N] 0 0 0 0 CHG=2 "
                                 "A=1 A=2 A=3 A=4 A=5 A=6 A=7 A=8 A=9 CHG=3",
                                 "M  V30 END ATOM", "M  END"}));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->atoms[0].atom_symbol, "Unk");
  EXPECT_EQ(m->atoms[1].atom_symbol, "L");
  // A list of one element keeps its brackets as the symbol and adds no entry to symbol_lists,
  // hence two lists below and not three.
  EXPECT_EQ(m->atoms[2].atom_symbol, "[C]");
  // Counted from the atom number, CHG=2 is word 7, A=1 to A=9 are words 8 to 16 and CHG=3 is word
  // 17, so the first charge stands.
  EXPECT_EQ(m->atoms[3].charge, 2) << "the 17th word is not read";
  ASSERT_EQ(m->symbol_lists.size(), 2u);
  EXPECT_EQ(m->symbol_lists[0].atom, 4);
  EXPECT_FALSE(m->symbol_lists[0].inclusive);
  EXPECT_EQ(m->symbol_lists[0].symbols, "C,N");
  EXPECT_EQ(m->symbol_lists[1].symbols, "C,N,O");
  EXPECT_TRUE(m->symbol_lists[1].inclusive);
}

TEST(AvalonV3000, MassConversion) {
  EXPECT_EQ(molfile::mass_difference_from_mass("C", 13.0f), 1);
  // A difference of about half a unit from carbon becomes 0. L has no mass of its own to subtract,
  // so 13 comes back whole.
  EXPECT_EQ(molfile::mass_difference_from_mass("C", 12.5f), 0);
  EXPECT_EQ(molfile::mass_difference_from_mass("L", 13.0f), 13);
}

TEST(AvalonV3000, Failures) {
  // The number of lines read must equal COUNTS, so three atoms against 2 fail, as does one atom
  // with no COUNTS line. The bad charge case also lacks END ATOM yet reports the charge, so an
  // atom line is checked before the end of the block is looked for.
  const FailureCase cases[] = {
      {"too many atoms",
       v3000({"M  V30 COUNTS 2 0 0 0 0", "M  V30 BEGIN ATOM", "M  V30 1 C 0 0 0 0", "M  V30 2 C 0 0 0 0",
              "M  V30 3 C 0 0 0 0", "M  V30 END ATOM"}),
       "V3000 parsed atom or bond count differs from COUNTS"},
      {"no counts", v3000({"M  V30 BEGIN ATOM", "M  V30 1 C 0 0 0 0", "M  V30 END ATOM"}),
       "V3000 parsed atom or bond count differs from COUNTS"},
      {"short counts", v3000({"M  V30 COUNTS 1 0 0 0"}), "V3000 COUNTS has fewer than five fields"},
      {"bad counts", v3000({"M  V30 COUNTS x 0 0 0 0"}), "invalid V3000 atom count"},
      {"short atom line", v3000({"M  V30 COUNTS 1 0 0 0 0", "M  V30 BEGIN ATOM", "M  V30 1 C 0 0 0"}),
       "incorrect number of arguments on V3000 atom line"},
      {"bad charge", v3000({"M  V30 COUNTS 1 0 0 0 0", "M  V30 BEGIN ATOM", "M  V30 1 C 0 0 0 0 CHG=x"}),
       "invalid V3000 atom charge"},
      {"long property",
       v3000({"M  V30 COUNTS 1 0 0 0 0", "M  V30 BEGIN ATOM", "M  V30 1 C 0 0 0 0 CHG=11111111111111111"}),
       "V3000 atom property exceeds Avalon's source buffer capacity"},
      {"open atom block", v3000({"M  V30 COUNTS 1 0 0 0 0", "M  V30 BEGIN ATOM", "M  V30 1 C 0 0 0 0"}),
       "unexpected end of MolBlock"},
      {"bad bond end", v3000({"M  V30 COUNTS 0 1 0 0 0", "M  V30 BEGIN BOND", "M  V30 1 1 1 x"}),
       "invalid V3000 bond end"},
      {"open collection", v3000({"M  V30 BEGIN COLLECTION", "M  V30 MDLV30/STEABS ATOMS=(1 1)"}),
       "unexpected end of MolBlock"},
  };
  for (const auto& k : cases) {
    auto m = read_mol_block(k.text);
    ASSERT_FALSE(m) << k.what;
    EXPECT_EQ(m.error(), k.message) << k.what;
  }
}

}  // namespace
}  // namespace brevantis::avalon
