/*
 * Runs whole PDB texts through read_pdb and checks the resulting tables or the exact error text.
 * Successful inputs go through read(), which returns the structure, and rejected ones through
 * failure(), which returns the message. Atom lines build models, chains, residues and atoms in
 * order, while connection records wait until the atoms are known. That gives two error forms: one
 * naming a line and record, and one naming the finalization stage. The spans and ids in the
 * expectations are row indices into the structure's tables, so they depend on the order of the
 * input lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "bio/pdb/read.hpp"
#include "pdb_text.hpp"

namespace brevantis::bio::pdb {
namespace {

using test::atom_line;

// A failed read is reported with its message and replaced by an empty structure, because gtest's
// ASSERT macros cannot be used in a function that returns a value. The path passed here is where
// the structure name "1abc" comes from.
BioStructure read(const std::string& text, BioPdbReadParams params = {}) {
  auto s = read_pdb(text, "dir/1abc.pdb.gz", params);
  EXPECT_TRUE(s) << (s ? "" : s.error().message());
  return s ? std::move(*s) : *BioStructure::from_parts({});
}

// Returns "ok" on success, so one string comparison covers both outcomes. The source name
// "<string>" reappears in the message for CIF input.
std::string failure(const std::string& text, BioPdbReadParams params = {}) {
  auto s = read_pdb(text, "<string>", params);
  return s ? std::string("ok") : s.error().message();
}

// Gives one entry per residue, in row order. A missing id becomes "-", which keeps it distinct
// from an id that is present but empty.
std::vector<std::string> subchains(const BioStructure& s) {
  std::vector<std::string> out;
  for (const auto& r : s.residues()) out.push_back(r.source.subchain_id.value_or("-"));
  return out;
}

TEST(PdbReader, DipeptideBecomesOneModelChainAndTwoResidues) {
  // Each pair holds a one-based column and the text that starts there.
  const BioStructure s =
      read(test::record({{1, "HEADER"}, {11, "PEPTIDE"}, {51, "03-JUN-98"}, {63, "1ABC"}}) +
           test::dipeptide() + "TER      11      GLY A   2\nEND\n");
  // The name follows the lower-case source path, while _entry.id below keeps the header's
  // upper-case 1ABC.
  EXPECT_EQ(s.name(), "1abc");
  ASSERT_EQ(s.num_models(), 1u);
  EXPECT_EQ(s.models()[0].source_model_number, 1);
  ASSERT_EQ(s.num_chains(), 1u);
  EXPECT_EQ(s.chains()[0].source.auth_chain_id->raw(), "A");
  ASSERT_EQ(s.num_residues(), 2u);
  EXPECT_EQ(s.residues()[0].name.raw(), "ALA");
  EXPECT_EQ(s.residues()[0].kind, ResidueKind::AminoAcid);
  EXPECT_EQ(s.residues()[0].entity_kind, EntityKind::Polymer);
  // A span is a first row and a length: the second residue owns atoms 5 to 9, after the five atoms
  // of the first.
  EXPECT_EQ(s.residues()[1].atom_span, (BioRowSpan{5, 5}));
  EXPECT_EQ(subchains(s), (std::vector<std::string>{"Axp", "Axp"}));
  ASSERT_EQ(s.num_atoms(), 10u);
  const BioAtomRow& oxt = s.atoms()[9];
  // The raw name keeps its leading blank, since the column position carries meaning; address
  // lookups use the trimmed logical name instead.
  EXPECT_EQ(oxt.name.raw(), " OXT");
  EXPECT_EQ(oxt.element, 8);
  EXPECT_EQ(oxt.formal_charge, -1);
  EXPECT_EQ(oxt.source.serial, 10);
  EXPECT_EQ(s.coordinates()[9][2], -4.356);
  // The two-digit year 98 is expanded to 1998 and the date reordered to ISO form.
  EXPECT_EQ(s.source_state().info.at("_pdbx_database_status.recvd_initial_deposition_date"), "1998-06-03");
  EXPECT_EQ(s.source_state().info.at("_entry.id"), "1ABC");
  EXPECT_EQ(s.source_state().ter_status, 'y');
}

TEST(PdbReader, LigandWaterAndConectAfterTer) {
  const BioStructure s = read(test::dipeptide() + "TER\n" + test::ligand_and_waters());
  // TER separates the polymer, "xp", from what follows it. Waters share "xw" and use up no number,
  // so the ligand after the water is Ax2, not Ax3.
  EXPECT_EQ(subchains(s), (std::vector<std::string>{"Axp", "Axp", "Ax1", "Axw", "Ax2"}));
  EXPECT_EQ(s.residues()[2].het_flag, 'H');
  EXPECT_EQ(s.residues()[3].kind, ResidueKind::Water);
  EXPECT_EQ(s.atoms()[14].element, 30);
  EXPECT_EQ(s.atoms()[14].formal_charge, 2);
  const auto& conect = s.source_state().conect_map;
  // Repeated partners are kept, in order; atom 20 lists 21 twice, so code that treats the list as
  // a set would lose information.
  EXPECT_EQ(conect.at(20), (std::vector<int32_t>{21, 21, 22}));
  EXPECT_EQ(conect.at(21), (std::vector<int32_t>{20, 20}));
}

TEST(PdbReader, WithoutTerNoResidueIsNamedPolymer) {
  const BioStructure s = read(test::dipeptide() + test::ligand_and_waters());
  // The ids are present but empty here, not absent, since without a TER there is no point at which
  // the polymer can be said to end.
  EXPECT_EQ(subchains(s), (std::vector<std::string>{"", "", "", "", ""}));
  EXPECT_EQ(s.residues()[0].entity_kind, EntityKind::Unknown);
}

TEST(PdbReader, TwoModelsAndChainBreaks) {
  const std::string text =
      "MODEL        1\n" + atom_line("ATOM", 1, " CA", ' ', "ALA", 'A', 1, 0, 0, 0, "C") +
      atom_line("ATOM", 2, " CA", ' ', "GLY", 'B', 1, 4, 0, 0, "C") +
      atom_line("ATOM", 3, " CA", ' ', "SER", 'A', 2, 8, 0, 0, "C") +
      atom_line("ATOM", 4, " CB", ' ', "ALA", 'A', 1, 1, 0, 0, "C") + "ENDMDL\nMODEL        2\n" +
      atom_line("ATOM", 1, " CA", ' ', "ALA", 'A', 1, 0, 0, 1, "C") + "ENDMDL\n";
  const BioStructure s = read(text);
  ASSERT_EQ(s.num_models(), 2u);
  // Three chains from row 0: a change of chain letter starts a new chain row even when the letter
  // was used before.
  EXPECT_EQ(s.models()[0].chain_span, (BioRowSpan{0, 3}));
  EXPECT_EQ(s.models()[1].source_model_number, 2);
  // A, B, then A again: three chains; the last atom rejoins residue 1 of
  // the second chain A only when it continues that chain.
  EXPECT_EQ(s.chains()[2].source.auth_chain_id->raw(), "A");
  // Four residues belong to model 1 and one to model 2. The late ALA 1 atom finds no residue 1 in
  // the second chain A, which holds only SER 2, so it opens row 3.
  EXPECT_EQ(s.residues().size(), 5u);
  EXPECT_EQ(s.residues()[3].name.raw(), "ALA");
  EXPECT_EQ(s.residues()[3].chain_id, 2u);
}

TEST(PdbReader, ResidueSplitWithinAChainIsJoined) {
  const std::string text = atom_line("ATOM", 1, " N", ' ', "ALA", 'A', 5, 0, 0, 0, "N") +
                           atom_line("ATOM", 2, " N", ' ', "GLY", 'A', 6, 3, 0, 0, "N") +
                           atom_line("ATOM", 3, " CA", ' ', "ALA", 'A', 5, 1.4, 0, 0, "C");
  const BioStructure s = read(text);
  ASSERT_EQ(s.num_residues(), 2u);
  // The CA arrives after glycine 6 but belongs to alanine 5. Because a span is one contiguous
  // range, a length of two means the atom was stored beside its N rather than in line order.
  EXPECT_EQ(s.residues()[0].atom_span.len, 2u);
}

TEST(PdbReader, AlternateLocationsAndAnisou) {
  const std::string text =
      atom_line("ATOM", 1, " OG", 'A', "SER", 'A', 1, 0, 0, 0, "O", "  ", 0.6) +
      "ANISOU    1  OG ASER A   1    10000   2000   3000   -100    200    300       O\n" +
      atom_line("ATOM", 2, " OG", 'B', "SER", 'A', 1, 0.5, 0, 0, "O", "  ", 0.4);
  const BioStructure s = read(text);
  ASSERT_EQ(s.num_atoms(), 2u);
  EXPECT_EQ(s.atoms()[0].altloc, 'A');
  EXPECT_EQ(s.atoms()[1].altloc, 'B');
  // Occupancy passes through single precision, so the stored value is 0.4f widened to double,
  // which differs from the double 0.4.
  EXPECT_EQ(s.atoms()[1].occupancy, static_cast<double>(0.4f));
  // The record holds integers in units of 0.0001, so 10000 becomes 1.0; the product is also formed
  // in single precision.
  EXPECT_EQ(s.atoms()[0].anisou[0], 1.0);
  EXPECT_EQ(s.atoms()[0].anisou[3], static_cast<double>(-100.0f * 0.0001f));
  // ANISOU applies to the atom just before it, so the second atom keeps zeros.
  EXPECT_EQ(s.atoms()[1].anisou[0], 0.0);
}

TEST(PdbReader, RecordFailuresNameTheLineAndTheRecord) {
  const std::string atom = atom_line("ATOM", 1, " CA", ' ', "ALA", 'A', 1, 0, 0, 0, "C");
  // The stage shows the first four bytes of the record name in decimal; 65, 84, 79, 77 spell ATOM.
  EXPECT_EQ(failure(atom.substr(0, 54)),
            "PDB input failed at line 1 during Record([65, 84, 79, 77]): AtomFields(TooShort { len: 54 })");
  // The line end counts towards the length: 54 bytes are too short, but the same text with a
  // newline makes 55 and passes.
  EXPECT_EQ(failure(atom.substr(0, 54) + "\n"), "ok");
  const auto short_line = read_pdb(atom.substr(0, 54), "<string>", {});
  EXPECT_EQ(
      short_line.error().debug_text(false),
      "PdbReaderError { line_number: Some(1), stage: Record([65, 84, 79, 77]), cause: AtomFields(TooShort { "
      "len: 54 }) }");
  // The next three cases fix the model rules: a number may not repeat, a model must be closed
  // before the next opens, and no atom may follow ENDMDL outside a model. Each error is reported
  // at the line that breaks the rule.
  EXPECT_EQ(
      failure("MODEL        1\n" + atom + "ENDMDL\nMODEL        1\n" + atom),
      "PDB input failed at line 4 during Record([77, 79, 68, 69]): ModelTransition(DuplicateModelNumber { "
      "number: 1 })");
  EXPECT_EQ(failure("MODEL        1\n" + atom + "MODEL        2\n"),
            "PDB input failed at line 3 during Record([77, 79, 68, 69]): ModelTransition(ModelWithoutEnd)");
  EXPECT_EQ(failure("MODEL        2\n" + atom + "ENDMDL\n" + atom),
            "PDB input failed at line 4 during Record([65, 84, 79, 77]): ModelTransition(AtomBetweenModels)");
  EXPECT_EQ(failure("ANISOU    1  CA  ALA A   1    10000\n"),
            "PDB input failed at line 1 during Record([65, 78, 73, 83]): ModelTransition(AnisouWithoutAtom)");
  std::string charged = atom;
  // Offset 78 is the two-character charge field. The message gives both characters as bytes: 49 is
  // '1' and 120 is 'x'.
  charged.replace(78, 2, "1x");
  EXPECT_EQ(
      failure(charged),
      "PDB input failed at line 1 during Record([65, 84, 79, 77]): AtomFields(Charge(PdbChargeError { digit: "
      "49, sign: 120 }))");
  std::string no_y = atom;
  // Offsets in messages are zero-based, so the y field at offset 38 is column 39 of the format.
  no_y.replace(38, 8, "   x.yz ");
  EXPECT_EQ(failure(no_y),
            "PDB input failed at line 1 during Record([65, 84, 79, 77]): AtomFields(CoordinateNotNumeric { "
            "field_offset: 38 })");
  std::string nan_z = atom;
  // Text reading "nan" is refused as a coordinate, even though the numeric prefix parser accepts
  // it as a value.
  nan_z.replace(46, 8, "     nan");
  EXPECT_EQ(failure(nan_z),
            "PDB input failed at line 1 during Record([65, 84, 79, 77]): AtomFields(CoordinateNotNumeric { "
            "field_offset: 46 })");
  // valid_up_to counts from the start of the field, not the line: C, A and F are valid, then a
  // lead byte has no continuation byte.
  EXPECT_EQ(failure("TITLE     CAF\xC3\n"),
            "PDB input failed at line 1 during Record([84, 73, 84, 76]): Header(TextFieldNotUtf8 { "
            "field_offset: 10, "
            "valid_up_to: 3 })");
  // The first angle is 0.00, which cannot form a cell, so the crystal data is rejected while its
  // own line is being read.
  EXPECT_EQ(failure(test::record({{1, "CRYST1"},
                                  {7, "   10.000"},
                                  {16, "   10.000"},
                                  {25, "   10.000"},
                                  {34, "   0.00"},
                                  {41, "  90.00"},
                                  {48, "  90.00"}})),
            "PDB input failed at line 1 during Record([67, 82, 89, 83]): Crystal(BioStructureData("
            "ImpossibleCrystalAngle))");
  // A first line starting with data_ marks the input as CIF. The same line after an atom record,
  // as in the next check, is passed over.
  EXPECT_EQ(failure("data_1ABC\n"),
            "PDB input failed at line 1 during Record([100, 97, 116, 97]): InputFormat(Cif { source: "
            "\"<string>\" })");
  EXPECT_EQ(failure(atom + "data_1ABC\n"), "ok");
}

TEST(PdbReader, LinesAreCutAndReadingStopsAtEnd) {
  const std::string atom = atom_line("ATOM", 1, " CA", ' ', "ALA", 'A', 1, 0, 0, 0, "C");
  // The second atom would join the same residue if reading went past END, so a count of one proves
  // the stop.
  const BioStructure s = read(atom + "END\n" + atom_line("ATOM", 2, " CB", ' ', "ALA", 'A', 1, 1, 0, 0, "C"));
  EXPECT_EQ(s.num_atoms(), 1u);
  // With lines cut after column 60 the B factor takes its default and the
  // element comes from the atom name.
  BioPdbReadParams short_lines;
  short_lines.max_line_length = 60;
  // The name "CA" starts in the first column of its field, so the fallback gives calcium, 20,
  // rather than carbon, 6.
  const BioStructure cut = read(atom_line("HETATM", 1, "CA", ' ', " CA", 'A', 1, 0, 0, 0, "CA"), short_lines);
  EXPECT_EQ(cut.atoms()[0].b_iso, 20.0);
  EXPECT_EQ(cut.atoms()[0].element, 20);
  // Empty input is not an error and still yields one model.
  EXPECT_EQ(read("").num_models(), 1u);
}

TEST(PdbReader, HeaderSequenceAndCrystalRecords) {
  const std::string text =
      std::string(
          "TITLE     CRYSTAL STRUCTURE\n"
          "TITLE    2 OF X\n"
          "AUTHOR    J.SMITH,A.B.\n"
          "AUTHOR   2 JONES\n") +
      test::record({{1, "SEQRES"}, {8, "  1"}, {12, "A"}, {14, "   2"}, {20, "ALA"}, {24, "GLY"}}) +
      test::record({{1, "DBREF"},
                    {8, "1ABC"},
                    {13, "A"},
                    {15, "   1"},
                    {21, "   2"},
                    {27, "UNP"},
                    {34, "P12345"},
                    {43, "TEST_HUMAN"},
                    {56, "    1"},
                    {63, "    2"},
                    {68, " "}}) +
      test::record({{1, "HELIX"},
                    {16, "ALA"},
                    {20, "A"},
                    {22, "   1"},
                    {28, "GLY"},
                    {32, "A"},
                    {34, "   2"},
                    {39, " 2"},
                    {73, "    2"}}) +
      test::record({{1, "SHEET"},
                    {12, "  A"},
                    {18, "ALA"},
                    {22, "A"},
                    {23, "   1"},
                    {29, "GLY"},
                    {33, "A"},
                    {34, "   2"},
                    {39, " 0"}}) +
      test::record({{1, "SHEET"},
                    {12, "  A"},
                    {18, "ALA"},
                    {22, "A"},
                    {23, "   1"},
                    {29, "GLY"},
                    {33, "A"},
                    {34, "   2"},
                    {39, "-1"}}) +
      test::record({{1, "CRYST1"},
                    {7, "   50.000"},
                    {16, "   60.000"},
                    {25, "   70.000"},
                    {34, "  90.00"},
                    {41, "  90.00"},
                    {48, "  90.00"},
                    {56, "P 21 21 21"},
                    {67, "   4"}}) +
      test::dipeptide() + "TER\n";
  const BioStructure s = read(text);
  const auto& info = s.source_state().info;
  // The continuation number is dropped and the two title pieces are joined with a single space.
  EXPECT_EQ(info.at("_struct.title"), "CRYSTAL STRUCTURE OF X");
  // The second author is split across two lines, "A.B." and "JONES", so the lines must be joined
  // before the list is cut at commas.
  EXPECT_EQ(s.metadata().authors, (std::vector<std::string>{"SMITH, J.", "JONES, A.B."}));
  ASSERT_EQ(s.num_entities(), 1u);
  EXPECT_EQ(s.entities()[0].full_sequence, (std::vector<std::string>{"ALA", "GLY"}));
  // The entity is tied to the atoms through the subchain id, which exists here because the text
  // ends with TER.
  EXPECT_EQ(s.entities()[0].subchains, (std::vector<std::string>{"Axp"}));
  ASSERT_EQ(s.entities()[0].dbrefs.size(), 1u);
  EXPECT_EQ(s.entities()[0].dbrefs[0].db_name, "UNP");
  EXPECT_EQ(s.entities()[0].dbrefs[0].accession_code, "P12345");
  EXPECT_EQ(s.chains()[0].entity_id, 0u);
  ASSERT_EQ(s.helices().size(), 1u);
  // The class comes from the number 2 in the record.
  EXPECT_EQ(s.helices()[0].pdb_helix_class, BioHelixClass::ROmega);
  EXPECT_EQ(s.helices()[0].length, 2);
  ASSERT_EQ(s.sheets().size(), 1u);
  // Both SHEET lines carry the identifier A, so they become two strands of one sheet; the first
  // has sense 0 and the second -1, antiparallel.
  EXPECT_EQ(s.sheets()[0].strands.size(), 2u);
  EXPECT_EQ(s.sheets()[0].strands[1].sense, -1);
  ASSERT_TRUE(s.crystal());
  EXPECT_EQ(s.crystal()->cell.c, 70.0);
  EXPECT_EQ(s.crystal()->space_group_hm, "P 21 21 21");
  EXPECT_EQ(s.crystal()->z_pdb, "4");
  // No SCALE records are given, so the matrix is computed from the cell. With right angles the
  // middle diagonal entry is 1/b = 1/60, and the comparison allows for rounding.
  EXPECT_DOUBLE_EQ(s.crystal()->fractional.matrix[1][1], 1.0 / 60.0);
}

TEST(PdbReader, ConnectionRecordsAreResolvedAtTheEnd) {
  // The zinc and the three SG positions lie on the x axis, so distances can be read straight from
  // the coordinates: SG 3 is 2.0 from position A of SG 8 and 2.5 from position B.
  const std::string cys = atom_line("ATOM", 1, " SG", ' ', "CYS", 'A', 3, 0, 0, 0, "S") +
                          atom_line("ATOM", 2, " SG", 'A', "CYS", 'A', 8, 2.0, 0, 0, "S") +
                          atom_line("ATOM", 3, " SG", 'B', "CYS", 'A', 8, 2.5, 0, 0, "S") +
                          atom_line("HETATM", 4, "ZN", ' ', " ZN", 'A', 50, 5, 0, 0, "ZN");
  const std::string text = test::record({{1, "SSBOND"},
                                         {8, "  1"},
                                         {12, "CYS"},
                                         {16, "A"},
                                         {18, "   3"},
                                         {26, "CYS"},
                                         {30, "A"},
                                         {32, "   8"},
                                         {60, "  1555"},
                                         {67, "  1555"},
                                         {74, " 2.04"}}) +
                           test::record({{1, "LINK"},
                                         {13, "ZN  "},
                                         {18, " ZN"},
                                         {22, "A"},
                                         {23, "  50"},
                                         {43, " SG "},
                                         {48, "CYS"},
                                         {52, "A"},
                                         {53, "   3"},
                                         {60, "  1555"},
                                         {67, "  1555"},
                                         {74, " 2.30"}}) +
                           test::record({{1, "CISPEP"},
                                         {8, "  1"},
                                         {12, "CYS"},
                                         {16, "A"},
                                         {18, "   3"},
                                         {26, "CYS"},
                                         {30, "A"},
                                         {32, "   8"},
                                         {44, "  0"},
                                         {54, " -1.23"}}) +
                           cys;
  const BioStructure s = read(text);
  ASSERT_EQ(s.connections().size(), 2u);
  const BioConnection& ss = s.connections()[0];
  // Names are numbered separately for each kind, so the LINK below is metalc1 and not metalc2.
  EXPECT_EQ(ss.name, "disulf1");
  EXPECT_EQ(ss.kind, BioConnectionKind::Disulf);
  // Both symmetry fields read 1555, the identity, so the partners lie in the same asymmetric unit.
  EXPECT_EQ(ss.asu, BioAsu::Same);
  EXPECT_EQ(ss.partner1.logical_atom_name, "SG");
  EXPECT_EQ(ss.partner2.altloc, 'A');  // the nearer of the two SG positions
  // The distance is the one written in the record; the coordinates would give 2.0.
  EXPECT_EQ(ss.reported_distance, 2.04);
  EXPECT_EQ(s.connections()[1].name, "metalc1");
  EXPECT_EQ(s.connections()[1].kind, BioConnectionKind::MetalC);
  ASSERT_EQ(s.cispeps().size(), 1u);
  // The record's model field holds 0, and the result refers to model 1, the only one in this text.
  EXPECT_EQ(s.cispeps()[0].model_num, 1);
  EXPECT_EQ(s.cispeps()[0].reported_angle, -1.23);
  // The record is checked only at finalization, so the message has no line number. Its length of
  // 36 is 35 characters plus the newline.
  EXPECT_EQ(
      failure("CISPEP   1 CYS A    3    CYS A    8\n"),
      "PDB input failed during Finalization: Finalization(Connection(CisPepRecord(RequiredFieldsPastRecord { "
      "record_len: 36, required_len: 59 })))");
}

TEST(PdbReader, StructureNames) {
  // The .gz ending is removed before .pdb, and only from the end, so "x.gz.pdb" keeps its inner
  // ".gz". A bare ".pdb" stays whole because stripping it would leave an empty name.
  EXPECT_EQ(structure_name_from_source("a/b/x.pdb.gz"), "x");
  EXPECT_EQ(structure_name_from_source("x.gz.pdb"), "x.gz");
  EXPECT_EQ(structure_name_from_source(".pdb"), ".pdb");
  EXPECT_EQ(structure_name_from_source("dir\\1abc.pdb/"), "1abc");
}

}  // namespace
}  // namespace brevantis::bio::pdb

namespace brevantis::bio::pdb {
namespace {

// Builds an address that differs only in altloc, so each lookup below tests the altloc rule alone.
// The dereferences rely on the literals being valid names.
AtomAddress ca_address(uint8_t altloc) {
  AtomAddress a;
  a.chain_name = *PdbChainId::from_ascii("A");
  a.residue.sequence_number = 1;
  a.residue.name = *ResidueName::from_ascii("SER");
  a.logical_atom_name = "CA";
  a.altloc = altloc;
  return a;
}

TEST(PdbReader, AddressesResolveToRowsWithTheirAltlocRules) {
  const BioStructure s = read(test::atom_line("ATOM", 1, " CA", 'A', "SER", 'A', 1, 0, 0, 0, "C") +
                              test::atom_line("ATOM", 2, " CA", 'B', "SER", 'A', 1, 1, 0, 0, "C") +
                              test::atom_line("ATOM", 3, " CA", ' ', "SER", 'A', 1, 2, 0, 0, "C"));
  auto plain = s.resolve_atom_address(0, ca_address(0), false);
  // The result has two layers: the outer one fails on a bad model index, and the inner one is
  // empty when no atom matches.
  ASSERT_TRUE(plain && *plain);
  // Altloc 0 matches only the blank position, row 2, although rows 0 and 1 come first. '*' accepts
  // whichever comes first, row 0, and 'B' must match exactly.
  EXPECT_EQ((*plain)->atom, 2u);
  EXPECT_EQ((*s.resolve_atom_address(0, ca_address('*'), false))->atom, 0u);
  EXPECT_EQ((*s.resolve_atom_address(0, ca_address('B'), false))->atom, 1u);
  AtomAddress other = ca_address(0);
  other.residue.sequence_number = 2;
  // An unknown residue is an ordinary miss: the outer result holds and the inner one is empty.
  EXPECT_FALSE(*s.resolve_atom_address(0, other, false));
  EXPECT_EQ(s.resolve_atom_address(1, ca_address(0), false).error().message(),
            "RowReferenceOutOfBounds { table: \"models\", index: 1, table_len: 1 }");
}

TEST(PdbReader, LongComponentNamesAndEarlyStops) {
  const std::string hetnam = test::record({{1, "HETNAM"}, {12, "LIG"}, {16, "SOME LIGAND"}, {72, "LIGAND"}});
  const std::string ligand = test::atom_line("HETATM", 1, " C1", ' ', "LIG", 'A', 1, 0, 0, 0, "C");
  // The long name in column 72 is limited in width: six characters fail at finalization, while the
  // four of LIGX replace the short LIG in the residue row.
  EXPECT_EQ(failure(hetnam + ligand),
            "PDB input failed during Finalization: Finalization(Ccd(ResidueNameTooWide { width: 6 }))");
  const std::string four = test::record({{1, "HETNAM"}, {12, "LIG"}, {72, "LIGX"}});
  const BioStructure restored = read(four + ligand);
  EXPECT_EQ(restored.residues()[0].name.raw(), "LIGX");
  // A DBREF2 line without its DBREF1 ends the reading there.
  const BioStructure cut = read(ligand + test::record({{1, "DBREF2"}, {13, "B"}}) + ligand);
  // The early stop is not an error, since read() would have reported one; atoms seen before it are
  // kept.
  EXPECT_EQ(cut.num_atoms(), 1u);
  // REMARK lines are kept whole without their line ends; the first
  // non-ASCII line is recorded on request.
  BioPdbReadParams check;
  check.check_non_ascii = true;
  const BioStructure remarks = read("REMARK   1 FIRST\r\nREMARK   2 CAF\xC3\xA9\n" + ligand, check);
  // The two-byte character survives unchanged, while both CR and LF are removed.
  EXPECT_EQ(remarks.source_state().raw_remarks,
            (std::vector<std::string>{"REMARK   1 FIRST", "REMARK   2 CAF\xC3\xA9"}));
  // Lines are counted from one, and the first REMARK is pure ASCII, so the second is recorded.
  EXPECT_EQ(remarks.source_state().non_ascii_line, 2);
}

}  // namespace
}  // namespace brevantis::bio::pdb
