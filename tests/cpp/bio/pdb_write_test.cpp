/*
 * Checks PDB output by reading small texts into a BioStructure, writing them with write_pdb and
 * comparing columns, record order or the structure read back. For values at or past a field's
 * limit, one_atom takes a structure apart into BioStructureParts, edits it and rebuilds it with
 * from_parts before the write. The helpers read and write record a failed expectation and go on
 * with an empty value, so tests that expect an error call write_pdb directly. Offsets given to
 * substr are 0-based, while the columns in the case tables are 1-based.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "bio/pdb/read.hpp"
#include "bio/pdb_write.hpp"
#include "pdb_text.hpp"

namespace brevantis::bio::pdb_write {
namespace {

using test::atom_line;

// A failed read is recorded as a test failure and replaced by a structure built from empty parts,
// so the calling test can run on.
BioStructure read(const std::string& text) {
  auto s = pdb::read_pdb(text, "<string>", {});
  EXPECT_TRUE(s) << (s ? "" : s.error().message());
  return s ? std::move(*s) : *BioStructure::from_parts({});
}

// The result is an empty string after a failure, which the caller sees as a text without lines.
std::string write(const BioStructure& s, BioPdbWriteParams params = {}) {
  auto text = write_pdb(s, params);
  EXPECT_TRUE(text) << (text ? "" : text.error().message());
  return text ? *text : std::string();
}

// getline drops the line feed and gives no extra empty entry after a final one, so the size is the
// number of records and a full record has length 80.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Everything a PDB text carries about the hierarchy, atoms and bonds.
std::string summary(const BioStructure& s) {
  // Numbers go out with the stream's default six significant digits, so two structures compare
  // equal when their coordinates agree to that precision.
  std::ostringstream out;
  for (const auto& m : s.models())
    out << "model " << m.source_model_number.value_or(-1) << " " << m.chain_span.len << "\n";
  for (const auto& c : s.chains()) {
    out << "chain " << (c.source.auth_chain_id ? c.source.auth_chain_id->as_str() : "-") << " "
        << c.residue_span.len << "\n";
  }
  // Absent values become placeholders such as "-" and -99999, so a value lost on the way changes
  // the text. The int casts print codes as numbers, also where the type would stream as a
  // character.
  for (const auto& r : s.residues()) {
    out << "residue " << r.name.raw() << " " << (r.source.seq_id ? r.source.seq_id->seq_num : -99999) << " "
        << int(r.het_flag.value_or(0)) << " " << int(r.entity_kind) << " "
        << r.source.subchain_id.value_or("-") << " " << r.atom_span.len << "\n";
  }
  // Atoms and coordinates are separate arrays that share one index.
  for (size_t i = 0; i < s.num_atoms(); ++i) {
    const auto& a = s.atoms()[i];
    const auto& p = s.coordinates()[i];
    out << "atom [" << a.name.raw() << "] " << int(a.element) << " " << int(a.formal_charge) << " "
        << int(a.altloc.value_or(0)) << " " << a.occupancy << " " << a.b_iso << " " << p[0] << " " << p[1]
        << " " << p[2] << "\n";
  }
  // Targets are printed with repeats and in stored order, so a double bond listed twice in CONECT
  // must come back twice.
  for (const auto& [from, to] : s.source_state().conect_map) {
    out << "conect " << from;
    for (int32_t t : to) out << " " << t;
    out << "\n";
  }
  return out.str();
}

// The second model is the first moved by 0.1 along x (1.458 becomes 1.558), so a mix-up of the
// models shows in the coordinates. Serials start again at 1 in the second model, as the writer is
// expected to do too.
std::string two_models() {
  return "MODEL        1\n" + atom_line("ATOM", 1, " N", ' ', "GLY", 'A', 1, 0.0, 0.0, 0.0, "N") +
         atom_line("ATOM", 2, " CA", ' ', "GLY", 'A', 1, 1.458, 0.0, 0.0, "C") +
         "TER\nENDMDL\nMODEL        2\n" +
         atom_line("ATOM", 1, " N", ' ', "GLY", 'A', 1, 0.1, 0.0, 0.0, "N") +
         atom_line("ATOM", 2, " CA", ' ', "GLY", 'A', 1, 1.558, 0.0, 0.0, "C") + "TER\nENDMDL\nEND\n";
}

// The inputs cover a polymer alone, several models, and a polymer with HETATM and CONECT records.
TEST(PdbWriter, WrittenTextReadsBackToTheSameStructure) {
  const std::string inputs[] = {
      test::dipeptide() + "TER\n",
      two_models(),
      test::dipeptide() + "TER\n" + test::ligand_and_waters(),
  };
  for (const auto& input : inputs) {
    const BioStructure s = read(input);
    BioPdbWriteParams params;
    // The ligand's serials start at 20 and the CONECT lines name them. Without this flag the atoms
    // would be renumbered from 12, and the two summaries would differ in their conect lines.
    params.preserve_serial = true;
    const std::string text = write(s, params);
    for (const auto& l : lines(text)) EXPECT_EQ(l.size(), 80u) << l;
    const BioStructure again = read(text);
    EXPECT_EQ(summary(again), summary(s)) << text;
    // Writing the reread structure must give the same bytes, which also catches differences that
    // summary leaves out or rounds away.
    EXPECT_EQ(write(again, params), text);
  }
}

// Ten atoms, one TER and one END make the 12 lines.
TEST(PdbWriter, DipeptideColumnsAndTer) {
  const auto out = lines(write(read(test::dipeptide() + "TER\n")));
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[0].substr(0, 66), "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00 10.00");
  EXPECT_EQ(out[9].substr(0, 30), "ATOM     10  OXT GLY A   2    ");
  // From column 67 on come ten blanks, the element right-aligned in columns 77-78 and the charge,
  // digit before sign, in 79-80.
  EXPECT_EQ(out[9].substr(66), "           O1-");
  // TER takes the serial after the last atom, 10 + 1 = 11, and repeats that atom's residue name,
  // chain and number.
  EXPECT_EQ(out[10].substr(0, 26), "TER      11      GLY A   2");
  EXPECT_EQ(out[11].substr(0, 4), "END ");
  BioPdbWriteParams bare;
  bare.numbered_ter = false;
  bare.end_record = false;
  const auto plain = lines(write(read(test::dipeptide() + "TER\n"), bare));
  ASSERT_EQ(plain.size(), 11u);
  // An unnumbered TER carries no residue either, but is still padded to 80 columns.
  EXPECT_EQ(plain[10], "TER" + std::string(77, ' '));
}

// Each model gives five lines: MODEL, two atoms, TER and ENDMDL. TER uses up serial 3, and the
// count is back at 1 for the first atom of model 2.
TEST(PdbWriter, TwoModelsRestartSerials) {
  const auto out = lines(write(read(two_models())));
  EXPECT_EQ(out[0].substr(0, 14), "MODEL        1");
  EXPECT_EQ(out[1].substr(6, 5), "    1");
  EXPECT_EQ(out[3].substr(0, 11), "TER       3");
  EXPECT_EQ(out[4].substr(0, 6), "ENDMDL");
  EXPECT_EQ(out[5].substr(0, 14), "MODEL        2");
  EXPECT_EQ(out[6].substr(6, 5), "    1");
}

TEST(PdbWriter, TerFollowsPolymerRunsUnlessTypesAreIgnored) {
  const BioStructure s = read(test::dipeptide() + "TER\n" + test::ligand_and_waters());
  // Turns a written text into one letter per line, so the order of records can be compared as a
  // single string; a record without its own letter counts as E.
  auto records = [](const std::string& text) {
    std::string out;
    for (const auto& l : lines(text))
      out += l.substr(0, 3) == "TER"      ? "T"
             : l.substr(0, 4) == "ATOM"   ? "a"
             : l.substr(0, 6) == "HETATM" ? "h"
             : l.substr(0, 6) == "CONECT" ? "c"
                                          : "E";
    return out;
  };
  EXPECT_EQ(records(write(s)), "aaaaaaaaaaThhhhhcccE");
  BioPdbWriteParams ignore;
  // With types ignored, the ligand, water and zinc count as part of chain A's run, so its TER
  // moves from behind the tenth atom to behind the fifteenth.
  ignore.ter_ignores_type = true;
  EXPECT_EQ(records(write(s, ignore)), "aaaaaaaaaahhhhhTcccE");
  BioPdbWriteParams none;
  none.ter_records = false;
  EXPECT_EQ(records(write(s, none)), "aaaaaaaaaahhhhhcccE");
  // CONECT serials follow the renumbered atoms.
  const auto out = lines(write(s));
  // The input line was 20 21 21 22. The dipeptide uses serials 1-10 and TER 11, so the ligand
  // atoms become 12, 13 and 14. The line has index 16 after 10 atoms, TER and 5 HETATM lines.
  EXPECT_EQ(out[16].substr(0, 26), "CONECT   12   13   13   14");
}

// Gives a glycine CA atom after a change to its parts, which can set values that do not fit the
// PDB columns. The edit must leave parts that from_parts accepts, as the result is moved out of
// it. A plain function pointer is enough because the lambdas capture nothing.
BioStructure one_atom(void (*edit)(BioStructureParts&)) {
  BioStructureParts parts =
      read(atom_line("ATOM", 1, " CA", ' ', "GLY", 'A', 1, 1.0, 2.0, 3.0, "C")).into_parts();
  edit(parts);
  auto s = BioStructure::from_parts(std::move(parts));
  EXPECT_TRUE(s);
  return std::move(*s);
}

// The atom line is the first line of the output, so a column can be looked up in the whole text as
// column - 1.
TEST(PdbWriter, FieldsAtTheirLimits) {
  struct Case {
    const char* name;
    void (*edit)(BioStructureParts&);
    size_t column;  // 1-based
    const char* text;
  };
  // Five columns hold decimal serials up to 99999; from 100000 on hybrid36 takes over with A0000.
  // The four sequence columns switch in the same way, from 9999 to A000.
  const Case cases[] = {
      {"serial 99999", [](BioStructureParts& p) { p.atoms[0].source.serial = 99999; }, 7, "99999"},
      {"serial 100000", [](BioStructureParts& p) { p.atoms[0].source.serial = 100000; }, 7, "A0000"},
      {"sequence 9999",
       [](BioStructureParts& p) {
         p.residues[0].source.seq_id = PdbSeqId{9999, {}};
       },
       23, "9999 "},
      {"sequence 10000",
       [](BioStructureParts& p) {
         // The insertion code has its own column after the number, so it stays in place when the
         // number turns to hybrid36.
         p.residues[0].source.seq_id = PdbSeqId{10000, 'B'};
       },
       23, "A000B"},
      {"sequence -999",
       [](BioStructureParts& p) {
         p.residues[0].source.seq_id = PdbSeqId{-999, {}};
       },
       23, "-999 "},
      {"near zero",
       [](BioStructureParts& p) {
         // -0.0004 loses its sign when it rounds to zero, while -0.0005 is expected to keep it.
         p.coordinates[0] = {-0.0004, -0.0005, 1.0005};
       },
       31, "   0.000  -0.000   1.001"},
      {"calcium name",
       [](BioStructureParts& p) {
         p.atoms[0].name = *AtomName::from_ascii("CA");
         // With calcium as element the name starts in column 13. The next case keeps carbon, and
         // the same name CA moves to column 14.
         p.atoms[0].element = 20;
       },
       13, "CA  "},
      {"carbon name", [](BioStructureParts& p) { p.atoms[0].name = *AtomName::from_ascii("CA"); }, 13,
       " CA "},
      {"deuterium",
       [](BioStructureParts& p) {
         p.atoms[0].name = *AtomName::from_ascii("D1");
         p.atoms[0].element = 1;
         // Deuterium is stored as hydrogen with mass number 2, and its name is still indented like
         // that of a one-letter element.
         p.atoms[0].isotope_mass_number = 2;
       },
       13, " D1 "},
      {"two-letter chain",
       [](BioStructureParts& p) { p.chains[0].source.auth_chain_id = *PdbChainId::from_ascii("AB"); }, 21,
       "AB"},
      {"altloc", [](BioStructureParts& p) { p.atoms[0].altloc = 'b'; }, 17, "B"},
      {"occupancy rounding and B cap",
       [](BioStructureParts& p) {
         // 0.125 is exact in binary, so printf's usual rounding of ties to even would give 0.12;
         // the writer is expected to round up to 0.13. A B value above the six-column field is
         // capped at 999.99 and not refused.
         p.atoms[0].occupancy = 0.125;
         p.atoms[0].b_iso = 1234.0;
       },
       55, "  0.13999.99"},
      {"negative charge", [](BioStructureParts& p) { p.atoms[0].formal_charge = -2; }, 79, "2-"},
  };
  for (const auto& c : cases) {
    BioPdbWriteParams params;
    // Lets the edited serials reach the text; renumbering would replace them by 1.
    params.preserve_serial = true;
    const std::string text = write(one_atom(c.edit), params);
    EXPECT_EQ(text.substr(c.column - 1, std::string(c.text).size()), c.text) << c.name << "\n" << text;
  }
}

TEST(PdbWriter, Hybrid36SerialsReadBack) {
  // 43770015 is the last serial with an upper-case first letter, ZZZZZ: 100000 + 26 * 36^4 - 1.
  for (int32_t serial : {99999, 100000, 43770015}) {
    BioStructureParts parts =
        read(atom_line("ATOM", 1, " CA", ' ', "GLY", 'A', 1, 1.0, 2.0, 3.0, "C")).into_parts();
    parts.atoms[0].source.serial = serial;
    BioPdbWriteParams params;
    params.preserve_serial = true;
    const std::string text = write(*BioStructure::from_parts(std::move(parts)), params);
    EXPECT_EQ(read(text).atoms()[0].source.serial, serial) << text;
  }
  // For four columns the last such value is 10000 + 26 * 36^3 - 1 = 1223055.
  for (int32_t number : {-999, 9999, 10000, 1223055}) {
    BioStructureParts parts =
        read(atom_line("ATOM", 1, " CA", ' ', "GLY", 'A', 1, 1.0, 2.0, 3.0, "C")).into_parts();
    parts.residues[0].source.seq_id = PdbSeqId{number, 'C'};
    const std::string text = write(*BioStructure::from_parts(std::move(parts)));
    EXPECT_EQ(read(text).residues()[0].source.seq_id, (PdbSeqId{number, 'C'})) << text;
  }
  BioStructureParts parts =
      read(atom_line("ATOM", 1, " CA", ' ', "GLY", 'A', 1, 1.0, 2.0, 3.0, "C")).into_parts();
  // One past ZZZZZ is refused; the writer does not go on to the lower-case range of hybrid36.
  parts.atoms[0].source.serial = 43770016;
  BioPdbWriteParams params;
  params.preserve_serial = true;
  auto text = write_pdb(*BioStructure::from_parts(std::move(parts)), params);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "unrepresentable serial: 43770016");
}

// ANISOU values are stored times 10^4 as integers: 0.0123 becomes 123, and 0.00005, which scales
// to 0.5, becomes 1.
TEST(PdbWriter, AnisouFollowsItsAtom) {
  const auto s = one_atom(
      [](BioStructureParts& p) { p.atoms[0].anisou = {0.0123, 0.0234, 0.0345, -0.0012, 0.00005, 0.0}; });
  const auto out = lines(write(s));
  ASSERT_EQ(out[1].substr(0, 6), "ANISOU");
  // Serial, atom name, residue and insertion code must match the atom line, as must the last eight
  // columns with element and charge.
  EXPECT_EQ(out[1].substr(6, 22), out[0].substr(6, 22));
  EXPECT_EQ(out[1].substr(28, 42), "    123    234    345    -12      1      0");
  EXPECT_EQ(out[1].substr(72), out[0].substr(72));
  // Without anisotropic values the next line is END already, so no ANISOU line of zeros is
  // written.
  EXPECT_EQ(lines(write(one_atom([](BioStructureParts&) {})))[1].substr(0, 3), "END");
}

TEST(PdbWriter, FailuresNameTheField) {
  struct Case {
    const char* name;
    void (*edit)(BioStructureParts&);
    const char* kind;
    const char* message;
  };
  // A field is refused when its text is too wide: 10000.000 needs nine characters where a
  // coordinate has eight, and a charge of 12 leaves no room for its sign. Serial 2147483000 fails
  // earlier, since 2147483000 - 100000 + 10 * 36^4 exceeds the 32-bit range.
  const Case cases[] = {
      {"three-letter chain",
       [](BioStructureParts& p) { p.chains[0].source.auth_chain_id = *PdbChainId::from_ascii("ABC"); },
       "ChainNameTooLong", "chain name too long for the PDB format (3 bytes): ABC"},
      {"negative serial", [](BioStructureParts& p) { p.atoms[0].source.serial = -5; }, "NegativeSerial",
       "negative atom serial: -5"},
      {"serial offset", [](BioStructureParts& p) { p.atoms[0].source.serial = 2147483000; },
       "SerialOffsetOverflow", "hybrid36 offset overflows i32 at serial 2147483000"},
      {"base36 below zero",
       [](BioStructureParts& p) {
         // The hybrid36 value is number - 10000 + 10 * 36^3, here -500000 - 10000 + 466560 =
         // -43440, which has no base 36 digits.
         p.residues[0].source.seq_id = PdbSeqId{-500000, {}};
       },
       "NegativeBase36Value", "base36 requires non-negative value: -43440"},
      {"sequence too low",
       [](BioStructureParts& p) {
         // The same sum gives 455560, which is not negative, so this number is reported as a field
         // that does not fit.
         p.residues[0].source.seq_id = PdbSeqId{-1000, {}};
       },
       "UnrepresentableField", "unrepresentable sequence number: -1000"},
      {"wide coordinate", [](BioStructureParts& p) { p.coordinates[0][1] = 10000.0; }, "UnrepresentableField",
       "unrepresentable y coordinate: 10000.000"},
      {"NaN coordinate", [](BioStructureParts& p) { p.coordinates[0][2] = std::nan(""); },
       "UnrepresentableField", "unrepresentable z coordinate: nan"},
      {"wide charge", [](BioStructureParts& p) { p.atoms[0].formal_charge = 12; }, "UnrepresentableField",
       "unrepresentable formal charge: 12"},
      {"four-letter residue",
       [](BioStructureParts& p) { p.residues[0].name = *ResidueName::from_ascii("ABCD"); },
       "UnrepresentableField", "unrepresentable residue name: ABCD"},
  };
  for (const auto& c : cases) {
    BioPdbWriteParams params;
    params.preserve_serial = true;
    auto text = write_pdb(one_atom(c.edit), params);
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().kind(), c.kind) << c.name;
    EXPECT_EQ(text.error().message(), c.message) << c.name;
  }
}

TEST(PdbWriter, FileWriteReplacesWholeFileAndReportsFailure) {
  // The process id keeps test runs that go on at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("bv_pdb_write_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "out.pdb").string();
  { std::ofstream(path) << std::string(5000, 'x'); }
  // The file already holds 5000 bytes, more than the new text, so bytes left over from the old
  // content would show in the comparison.
  const BioStructure s = read(test::dipeptide());
  ASSERT_TRUE(write_pdb_file(s, path));
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), write(s));
  // The parent directory does not exist and is not created by the write, so the file cannot be
  // opened.
  auto failed = write_pdb_file(s, (dir / "missing" / "x.pdb").string());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), "Io");
  EXPECT_TRUE(
      failed.error().message().starts_with("failed to write " + (dir / "missing" / "x.pdb").string()));
  std::filesystem::remove_all(dir);
}

// The count is in UTF-8 characters, not bytes: two characters of the first text are three bytes,
// as the accented letter takes two. A count past the end gives the whole text.
TEST(PdbWriter, TakeCharsKeepsWholeCharacters) {
  EXPECT_EQ(take_chars("h\xc3\xa9llo", 2), "h\xc3\xa9");
  EXPECT_EQ(take_chars("ab", 5), "ab");
  EXPECT_EQ(take_chars("ab", 0), "");
}

}  // namespace
}  // namespace brevantis::bio::pdb_write
