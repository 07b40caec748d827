/*
 * Checks the atom table and its anisotropic companion: which columns appear, in which order, and
 * what each value looks like. Most tests build rows with `StructureBuilder` and write them through
 * `atoms_block`, which enables the atom group and the two column options. The last test starts
 * from PDB text instead, so it also covers what the reader puts in the rows.
 */
#include <gtest/gtest.h>

#include "bio/pdb/read.hpp"
#include "mmcif_write_fixtures.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using test::column;
using test::loop_tags;
using test::mmcif_text;
using test::only_groups;
using test::parsed_block;
using test::small_protein;
using test::StructureBuilder;

// `only_groups` clears the other groups first, and both options are then assigned outright, so
// their default values have no influence on these tests.
cif::Block atoms_block(const StructureBuilder& b, bool group_pdb = false, bool auth_all = false) {
  BioMmcifWriteParams p = only_groups({&BioMmcifWriteParams::atoms});
  p.group_pdb = group_pdb;
  p.auth_all = auth_all;
  return parsed_block(mmcif_text(b.build(), p));
}

// The prefix must end in a dot: `_atom_site.` does not match the tags of `_atom_site_anisotrop.`.
// The order of the tags is kept, since the tests compare it.
std::vector<std::string> short_tags(const cif::Block& block, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& t : loop_tags(block, prefix)) out.push_back(t.substr(prefix.size()));
  return out;
}

TEST(MmcifAtomSite, ColumnsFollowTheOptionsAndTheAtoms) {
  const std::vector<std::string> plain = {"id",
                                          "type_symbol",
                                          "label_atom_id",
                                          "label_alt_id",
                                          "label_comp_id",
                                          "label_asym_id",
                                          "label_entity_id",
                                          "label_seq_id",
                                          "pdbx_PDB_ins_code",
                                          "Cartn_x",
                                          "Cartn_y",
                                          "Cartn_z",
                                          "occupancy",
                                          "B_iso_or_equiv",
                                          "pdbx_formal_charge",
                                          "auth_seq_id",
                                          "auth_asym_id",
                                          "pdbx_PDB_model_num"};
  EXPECT_EQ(short_tags(atoms_block(small_protein()), "_atom_site."), plain);

  std::vector<std::string> full = plain;
  full.insert(full.begin(), "group_PDB");
  // `auth_seq_id` is at index 15 in `plain` and at 16 once `group_PDB` stands in front, so the two
  // author names land just before it.
  full.insert(full.begin() + 16, {"auth_atom_id", "auth_comp_id"});
  auto flagged = small_protein();
  // One atom with a value is enough to bring in an optional column; the others are filled with a
  // placeholder. The `NoHydrogen` flag of atom 0 is written as `.`, the same as an atom without a
  // flag.
  flagged.parts.atoms[1].calc_flag = BioCalcFlag::Calculated;
  flagged.parts.atoms[0].calc_flag = BioCalcFlag::NoHydrogen;
  flagged.parts.atoms[2].tls_group_id = 3;
  // The fraction column is expected with this flag set. Atoms without a fraction of their own show
  // 0, not `?`.
  flagged.parts.source_state.has_d_fraction = true;
  flagged.parts.atoms[0].fraction = 0.25;
  full.insert(full.end(), {"calc_flag", "pdbx_tls_group_id", "ccp4_deuterium_fraction"});
  const cif::Block block = atoms_block(flagged, true, true);
  EXPECT_EQ(short_tags(block, "_atom_site."), full);
  EXPECT_EQ(column(block, "_atom_site.calc_flag"), (std::vector<std::string>{".", "c", "."}));
  EXPECT_EQ(column(block, "_atom_site.pdbx_tls_group_id"), (std::vector<std::string>{"?", "?", "3"}));
  EXPECT_EQ(column(block, "_atom_site.ccp4_deuterium_fraction"),
            (std::vector<std::string>{"0.25", "0", "0"}));
  EXPECT_EQ(column(block, "_atom_site.auth_comp_id"), (std::vector<std::string>{"ALA", "ALA", "GLY"}));
}

// An explicit `het_flag` decides first: H turns an ALA into HETATM, and A turns a water into ATOM.
// Without a flag the residue's kind and name decide: a GLY marked as non-polymer is HETATM, and so
// are HOH of unknown kind and MSE although it is marked as polymer.
TEST(MmcifAtomSite, GroupOfEachResidue) {
  StructureBuilder b;
  b.model().chain("A");
  b.residue("ALA", 1).atom("CA", 6);
  b.residue("HOH", 2, "B", std::nullopt, EntityKind::Unknown).atom("O", 8);
  b.residue("ALA", 3).atom("CA", 6);
  b.last_residue().het_flag = 'H';
  b.residue("GLY", 4, "C", std::nullopt, EntityKind::NonPolymer).atom("CA", 6);
  b.residue("MSE", 5).atom("SE", 34);
  b.residue("HOH", 6, "B", std::nullopt, EntityKind::Water).atom("O", 8);
  b.last_residue().het_flag = 'A';
  EXPECT_EQ(column(atoms_block(b, true), "_atom_site.group_PDB"),
            (std::vector<std::string>{"ATOM", "HETATM", "HETATM", "HETATM", "HETATM", "ATOM"}));
}

TEST(MmcifAtomSite, EntityOfEachResidue) {
  StructureBuilder b;
  b.model().chain("A");
  b.residue("ALA", 1, "A").atom("CA", 6);
  b.residue("HOH", 2, std::nullopt).atom("O", 8);
  // `entity_id` is an index into `parts.entities`, not the id that is written: index 0 is the
  // entity with source id 1.
  b.last_residue().entity_id = 0;
  b.residue("LIG", 3, std::nullopt).atom("C1", 6);
  b.last_residue().source.label_entity_id = "9";
  b.residue("UNK", 4, std::nullopt).atom("C1", 6);
  // Subchain A is listed by entities 2 and 3, so residue 1 gets 2. The other residues have no
  // subchain and fall through to the index, then to the label id 9, then to `.`.
  const std::pair<const char*, std::vector<std::string>> entities[] = {
      {"1", {"B"}}, {"2", {"B", "A"}}, {"3", {"A"}}};
  for (const auto& [id, subchains] : entities) {
    BioEntityRow e;
    e.source_entity_id = id;
    e.subchains = subchains;
    b.parts.entities.push_back(e);
  }
  // The first entity listing the subchain, else the residue's own entity.
  EXPECT_EQ(column(atoms_block(b), "_atom_site.label_entity_id"),
            (std::vector<std::string>{"2", "1", "9", "."}));
}

TEST(MmcifAtomSite, ValuesOfOneRow) {
  StructureBuilder b;
  // Neither the model nor the chain has a name. The model number is then written as 0 and the
  // author chain as an empty quoted string, while the label chain is `.`.
  b.model(std::nullopt).chain(std::nullopt);
  // The apostrophe in `C1'` makes the writer enclose the name in double quotes, and 1e-5 comes out
  // as `1e-05`.
  b.residue("LIG", 7, std::nullopt).atom("C1'", 6, {12.5, -0.125, 1e-5}).atom("ZN", 30);
  // `residue()` always sets `seq_id`, so the dereference is valid.
  b.last_residue().source.seq_id->ins_code = 'B';
  b.parts.atoms[0].formal_charge = -1;
  b.parts.atoms[0].altloc = 'A';
  b.parts.atoms[0].occupancy = 0.3;
  b.parts.atoms[1].formal_charge = 2;
  // Element 0 stands for unknown and is written as `*`.
  b.parts.atoms[1].element = 0;
  BioEntityRow entity;
  entity.source_entity_id = "3";
  b.parts.entities.push_back(entity);
  b.last_residue().entity_id = 0;
  const cif::Block block = atoms_block(b);
  const std::pair<const char*, std::vector<std::string>> expected[] = {
      {"type_symbol", {"C", "*"}},        {"label_atom_id", {"\"C1'\"", "ZN"}},
      {"label_alt_id", {"A", "."}},       {"label_asym_id", {".", "."}},
      {"label_entity_id", {"3", "3"}},    {"label_seq_id", {".", "."}},
      {"pdbx_PDB_ins_code", {"B", "B"}},  {"Cartn_x", {"12.5", "0"}},
      {"Cartn_y", {"-0.125", "0"}},       {"Cartn_z", {"1e-05", "0"}},
      {"occupancy", {"0.3", "1"}},        {"pdbx_formal_charge", {"-1", "2"}},
      {"auth_seq_id", {"7", "7"}},        {"auth_asym_id", {"''", "''"}},
      {"pdbx_PDB_model_num", {"0", "0"}},
  };
  for (const auto& [tag, values] : expected) {
    EXPECT_EQ(column(block, std::string("_atom_site.") + tag), values) << tag;
  }
}

TEST(MmcifAtomSite, SerialsRunOnAcrossModelsWithTheirAnisotropicRows) {
  StructureBuilder b;
  for (int m = 1; m <= 2; ++m) {
    b.model(m).chain("A");
    b.residue("GLY", 1).atom("N", 7).atom("CA", 6);
  }
  // Atoms are numbered over both models, so index 1 is CA of model 1 with serial 2, and index 2 is
  // N of model 2 with serial 3. The anisotropic rows must repeat those serials.
  b.parts.atoms[1].anisou = {0.01, 0.02, 0.03, 0, 0, -0.001};
  // Five zeros and one value are still a tensor: a row is left out only when all six components
  // are zero.
  b.parts.atoms[2].anisou = {0, 0, 0, 0, 0, 0.5};
  cif::Block block = atoms_block(b);
  EXPECT_EQ(column(block, "_atom_site.id"), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(column(block, "_atom_site.pdbx_PDB_model_num"), (std::vector<std::string>{"1", "1", "2", "2"}));
  EXPECT_EQ(short_tags(block, "_atom_site_anisotrop."),
            (std::vector<std::string>{"id", "type_symbol", "U[1][1]", "U[2][2]", "U[3][3]", "U[1][2]",
                                      "U[1][3]", "U[2][3]", "pdbx_PDB_model_num"}));
  EXPECT_EQ(column(block, "_atom_site_anisotrop.id"), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(column(block, "_atom_site_anisotrop.U[2][3]"), (std::vector<std::string>{"-0.001", "0.5"}));
  EXPECT_EQ(column(block, "_atom_site_anisotrop.pdbx_PDB_model_num"), (std::vector<std::string>{"1", "2"}));

  auto one = small_protein();
  one.parts.atoms[0].anisou = {0.1, 0.1, 0.1, 0, 0, 0};
  // Eight tags, against nine in the structure with two models above.
  EXPECT_EQ(loop_tags(atoms_block(one), "_atom_site_anisotrop.").size(), 8u);
  EXPECT_TRUE(loop_tags(atoms_block(small_protein()), "_atom_site_anisotrop.").empty());
}

TEST(MmcifAtomSite, StructureReadFromPdbText) {
  // PDB records are read by column position, so the spacing inside these strings must be kept
  // exactly.
  const std::string pdb =
      "ATOM      1  N   ALA A   1       1.000   2.000   3.000  1.00 10.00           N\n"
      "ATOM      2  CA  ALA A   1       2.458   2.000   3.000  0.50 12.25           C\n"
      "HETATM    3  O   HOH A 201      30.000   0.000   0.000  1.00 20.00           O\n"
      "END\n";
  auto s = pdb::read_pdb(pdb, "<string>", {});
  // Must be an ASSERT: `*s` below may be used only if the read succeeded.
  ASSERT_TRUE(s) << s.error().message();
  BioMmcifWriteParams p = only_groups({&BioMmcifWriteParams::atoms, &BioMmcifWriteParams::group_pdb});
  const cif::Block block = parsed_block(mmcif_text(*s, p));
  // The numbers come back in their shortest form, so 1.000 in the PDB text is `1` here.
  EXPECT_EQ(column(block, "_atom_site.group_PDB"), (std::vector<std::string>{"ATOM", "ATOM", "HETATM"}));
  EXPECT_EQ(column(block, "_atom_site.label_atom_id"), (std::vector<std::string>{"N", "CA", "O"}));
  EXPECT_EQ(column(block, "_atom_site.Cartn_x"), (std::vector<std::string>{"1", "2.458", "30"}));
  EXPECT_EQ(column(block, "_atom_site.B_iso_or_equiv"), (std::vector<std::string>{"10", "12.25", "20"}));
  EXPECT_EQ(column(block, "_atom_site.auth_seq_id"), (std::vector<std::string>{"1", "1", "201"}));
}

}  // namespace
}  // namespace brevantis::bio::mmcif_write
