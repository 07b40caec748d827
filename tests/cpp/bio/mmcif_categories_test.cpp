/*
 * Feeds small mmCIF texts to the category readers and checks the records they fill in. block_of
 * turns text into a block, which goes straight to a reader or first through staged, which collects
 * the atom rows. Readers for links, entities and water kinds work on those staged models, so atoms
 * must be read before them. Many cases fix the line between input that is skipped, input that
 * becomes an unknown value, and input that is an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/mmcif/atom_sites.hpp"
#include "bio/mmcif/crystal_categories.hpp"
#include "bio/mmcif/entities.hpp"
#include "bio/mmcif/header_categories.hpp"
#include "bio/mmcif/links.hpp"
#include "bio/mmcif/restoration.hpp"
#include "bio/mmcif/secondary.hpp"
#include "mmcif_text.hpp"

namespace brevantis::bio::mmcif {
namespace {

// Parses text and returns its first block. Taking front() relies on the parser refusing text
// without a block header, so a parsed document has at least one.
cif::Block block_of(const std::string& text) {
  auto doc = cif::parse_document(text, "t.cif");
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  return doc ? doc->blocks.front() : cif::Block{};
}

// Finds the atom table and reads it into models, chains and residues, the form that the link and
// entity readers take.
MmcifStagedAtomSites staged(const cif::Block& block) {
  auto table = find_atom_site_table(block);
  EXPECT_TRUE(table.has_value());
  auto sites = read_atom_sites(*table, false);
  EXPECT_TRUE(sites.has_value()) << (sites ? "" : sites.error().message());
  return sites ? *sites : MmcifStagedAtomSites{};
}

TEST(MmcifHeader, CellRefinementAndEmResolution) {
  BioCrystalInfo crystal;
  ASSERT_TRUE(read_crystal_cell(block_of("data_c\n_cell.length_a 10\n_cell.length_b ?\n_cell.length_c 10\n"
                                         "_cell.angle_alpha 90\n_cell.angle_beta 90\n_cell.angle_gamma 90\n"),
                                crystal));
  // One unknown length is enough to set the whole cell aside: a reads as 1.0 although the text
  // gives 10, and the call still succeeds.
  EXPECT_EQ(crystal.cell.a, 1.0);
  BioMetadata metadata;
  BioStructureSourceState source;
  const auto refine = block_of(
      "data_r\nloop_\n_refine.pdbx_refine_id\n_refine.ls_d_res_high\nA 2.5\nB 1.9\nC abc\n"
      "_em_3d_reconstruction.resolution 3.4\n");
  ASSERT_TRUE(read_refinement(refine, metadata, source));
  // The refinement rows supply the resolution here, so the 3.4 from the reconstruction is not
  // used. The unreadable abc becomes NaN in its own row and does not fail the read.
  EXPECT_DOUBLE_EQ(source.resolution, 1.9);
  EXPECT_TRUE(std::isnan(metadata.refinement[2].basic.resolution_high));
  BioMetadata em_metadata;
  BioStructureSourceState em;
  ASSERT_TRUE(read_refinement(block_of("data_e\n_em_3d_reconstruction.resolution 3.4\n"), em_metadata, em));
  // Without refinement rows the reconstruction's resolution is taken.
  EXPECT_DOUBLE_EQ(em.resolution, 3.4);
}

// Each row has an id and 24 numbers: six for T, six for L, nine for S and three for the origin.
// The tags are generated in that same order, so the values line up with them.
TEST(MmcifHeader, TlsGroupsNeedRefinementsAndTakeLeadingDigits) {
  std::string tls = "data_t\nloop_\n_pdbx_refine_tls.id\n";
  for (const char* m : {"T", "L"}) {
    for (const char* ij : {"[1][1]", "[2][2]", "[3][3]", "[1][2]", "[1][3]", "[2][3]"}) {
      tls += std::string("_pdbx_refine_tls.") + m + ij + "\n";
    }
  }
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) tls += "_pdbx_refine_tls.S[" + std::to_string(i) + "][" + std::to_string(j) + "]\n";
  }
  tls += "_pdbx_refine_tls.origin_x\n_pdbx_refine_tls.origin_y\n_pdbx_refine_tls.origin_z\n";
  const std::string values = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 2 3\n";
  // The three ids test the number parsing: 7B gives 7, a leading blank before 12 is skipped, and A
  // has no digits and gives 0.
  tls += "7B" + values + "' 12'" + values + "A" + values;
  tls += "_pdbx_refine_tls_group.refine_tls_id 9\n";
  const cif::Block block = block_of(tls);
  BioMetadata none;
  ASSERT_TRUE(read_tls(block, none));
  // Groups are stored under a refinement, so with none present the call succeeds and adds nothing.
  // Refinements therefore have to be read first.
  EXPECT_TRUE(none.refinement.empty());
  BioMetadata metadata;
  metadata.refinement.emplace_back();
  ASSERT_TRUE(read_tls(block, metadata));
  const auto& groups = metadata.refinement[0].tls_groups;
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].num_id, 7);
  EXPECT_EQ(groups[1].num_id, 12);
  EXPECT_EQ(groups[2].num_id, 0);
  // The selection row refers to id 9, which no group has, so it is attached nowhere.
  EXPECT_TRUE(groups[0].selections.empty());
}

TEST(MmcifHeader, ExperimentsReflectionsAndSoftware) {
  const cif::Block block = block_of(
      "data_x\nloop_\n_exptl.method\nX-RAY\nNEUTRON\n"
      "_exptl_crystal.id 1\n_diffrn.id 1\n_diffrn.crystal_id 2\n"
      "_reflns.pdbx_diffrn_id 1,2\n_reflns.d_resolution_high ?\n"
      "loop_\n_software.name\n_software.classification\n_software.version\n"
      "a 'DATA COLLECTION' 1\nb data-collection ?\n");
  BioMetadata metadata;
  ASSERT_TRUE(read_experiments(block, metadata));
  // The diffraction names crystal 2 while the one crystal has id 1, so it is not attached.
  EXPECT_TRUE(metadata.crystals[0].diffractions.empty());
  // read_experiments must run first, because this call fills in the experiments it created. The
  // single reflection row goes to the first one, with its id list split at the comma.
  ASSERT_TRUE(read_reflections(block, metadata.experiments));
  EXPECT_EQ(metadata.experiments[0].diffraction_ids, (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(metadata.experiments[1].diffraction_ids.empty());
  // An unknown resolution becomes NaN, while the unreadable abc further down makes this reader
  // fail.
  EXPECT_TRUE(std::isnan(metadata.experiments[0].reflections.resolution_high));
  ASSERT_TRUE(read_software(block, metadata));
  EXPECT_EQ(metadata.software[0].classification, BioSoftwareClassification::DataCollection);
  // The hyphen in data-collection keeps it from matching the known wording with a space, so it
  // falls back to Unspecified.
  EXPECT_EQ(metadata.software[1].classification, BioSoftwareClassification::Unspecified);
  EXPECT_EQ(metadata.software[1].version, "");
  auto bad = read_reflections(block_of("data_b\n_reflns.pdbx_diffrn_id 1\n_reflns.d_resolution_high abc\n"),
                              metadata.experiments);
  EXPECT_FALSE(bad.has_value());
}

// Of four operators two remain. Row 1 is the identity and leaves its id in source.info, and row 4
// has an unknown matrix element. The flag depends on the exact lower-case word given, so GIVEN
// does not set it.
TEST(MmcifCrystal, NcsAndOrigx) {
  const std::string ncs =
      "data_n\nloop_\n_struct_ncs_oper.id\n_struct_ncs_oper.code\n_struct_ncs_oper.matrix[1][1]\n"
      "_struct_ncs_oper.matrix[1][2]\n_struct_ncs_oper.matrix[1][3]\n_struct_ncs_oper.vector[1]\n"
      "_struct_ncs_oper.matrix[2][1]\n_struct_ncs_oper.matrix[2][2]\n_struct_ncs_oper.matrix[2][3]\n"
      "_struct_ncs_oper.vector[2]\n_struct_ncs_oper.matrix[3][1]\n_struct_ncs_oper.matrix[3][2]\n"
      "_struct_ncs_oper.matrix[3][3]\n_struct_ncs_oper.vector[3]\n"
      "1 given 1 0 0 0 0 1 0 0 0 0 1 0\n"
      "2 given 0 1 0 0 1 0 0 0 0 0 1 5\n"
      "3 GIVEN 0 1 0 0 1 0 0 0 0 0 1 5\n"
      "4 . ? 1 0 0 1 0 0 0 0 0 1 5\n";
  BioStructureSourceState source;
  auto ops = read_ncs_operators(block_of(ncs), source);
  ASSERT_TRUE(ops.has_value());
  ASSERT_EQ(ops->size(), 2u);
  EXPECT_TRUE((*ops)[0].given);
  EXPECT_FALSE((*ops)[1].given);
  EXPECT_EQ(source.info.at("_struct_ncs_oper.id"), "1");
  std::string origx = "data_o\n";
  for (const char* tag : {"origx[1][1]", "origx[1][2]", "origx[1][3]", "origx_vector[1]", "origx[2][1]",
                          "origx[2][2]", "origx[2][3]", "origx_vector[2]", "origx[3][1]", "origx[3][2]",
                          "origx[3][3]", "origx_vector[3]"}) {
    origx += std::string("_database_PDB_matrix.") + tag + " ?\n";
  }
  ASSERT_TRUE(read_origx(block_of(origx), source));
  // The presence of the tags sets has_origx, even though all twelve values are unknown and read as
  // NaN.
  EXPECT_TRUE(source.has_origx);
  EXPECT_TRUE(std::isnan(source.origx.matrix[1][1]));
}

TEST(MmcifSecondary, HelicesAndSheets) {
  const cif::Block block = block_of(
      "data_s\nloop_\n_struct_conf.conf_type_id\n_struct_conf.beg_auth_asym_id\n_struct_conf.beg_label_comp_id\n"
      "_struct_conf.beg_auth_seq_id\n_struct_conf.end_auth_asym_id\n_struct_conf.end_label_comp_id\n"
      "_struct_conf.end_auth_seq_id\n_struct_conf.pdbx_PDB_helix_class\n_struct_conf.pdbx_PDB_helix_length\n"
      "TURN_P A ALA 1 A ALA 2 1 2\nhelx_p A ALA 1 A ALA 4 5 ?\nHELX_P A ALA 1 A ALA 4 11 4\n"
      "loop_\n_struct_sheet_range.sheet_id\n_struct_sheet_range.id\n_struct_sheet_range.beg_auth_asym_id\n"
      "_struct_sheet_range.beg_label_comp_id\n_struct_sheet_range.beg_auth_seq_id\n"
      "_struct_sheet_range.end_auth_asym_id\n_struct_sheet_range.end_label_comp_id\n"
      "_struct_sheet_range.end_auth_seq_id\nS 1 A ALA 1 A ALA 3\nS 2 A GLY 7 A GLY 9\n"
      "loop_\n_struct_sheet_order.sheet_id\n_struct_sheet_order.range_id_2\n_struct_sheet_order.sense\n"
      "S 2 parallel\nS 9 anti-parallel\n"
      "loop_\n_pdbx_struct_sheet_hbond.sheet_id\n_pdbx_struct_sheet_hbond.range_id_2\n"
      "_pdbx_struct_sheet_hbond.range_1_auth_asym_id\n_pdbx_struct_sheet_hbond.range_1_label_comp_id\n"
      "_pdbx_struct_sheet_hbond.range_1_auth_seq_id\n_pdbx_struct_sheet_hbond.range_1_label_atom_id\n"
      "_pdbx_struct_sheet_hbond.range_2_auth_asym_id\n_pdbx_struct_sheet_hbond.range_2_label_comp_id\n"
      "_pdbx_struct_sheet_hbond.range_2_auth_seq_id\n_pdbx_struct_sheet_hbond.range_2_label_atom_id\n"
      "S 2 A ALA 2 O A GLY 8 N\nS 5 A ALA 2 O A GLY 8 N\n");
  auto helices = read_helices(block);
  ASSERT_TRUE(helices.has_value());
  // The TURN_P row is passed over, and the lower-case helx_p counts as a helix.
  ASSERT_EQ(helices->size(), 2u);
  EXPECT_EQ((*helices)[0].pdb_helix_class, BioHelixClass::R310);
  // An unknown helix length is stored as -1, and class number 11 has no matching kind, so it
  // becomes UnknownHelix.
  EXPECT_EQ((*helices)[0].length, -1);
  EXPECT_EQ((*helices)[1].pdb_helix_class, BioHelixClass::UnknownHelix);
  auto sheets = read_sheets(block);
  ASSERT_TRUE(sheets.has_value());
  ASSERT_EQ(sheets->size(), 1u);
  // Order and hydrogen-bond rows find their strand by sheet id and range_id_2, so those for range
  // 2 land on the second strand. The rows for ranges 9 and 5 match no strand and are ignored.
  const BioStrand& second = (*sheets)[0].strands[1];
  EXPECT_EQ(second.sense, 1);
  EXPECT_EQ(second.hbond_atom1.logical_atom_name, "O");
  EXPECT_EQ(second.hbond_atom2.residue.sequence_number, 8);
  // A name that is too long is an error and not shortened, and the message says which end of the
  // helix it belongs to.
  auto long_name = read_helices(block_of(
      "data_h\n_struct_conf.conf_type_id HELX_P\n_struct_conf.beg_auth_asym_id A\n"
      "_struct_conf.beg_label_comp_id ABCDE\n_struct_conf.beg_auth_seq_id 1\n_struct_conf.end_auth_asym_id A\n"
      "_struct_conf.end_label_comp_id ALA\n_struct_conf.end_auth_seq_id 2\n"));
  ASSERT_FALSE(long_name.has_value());
  EXPECT_EQ(long_name.error().message(),
            "start helix residue name exceeds the approved BIO representation: \"ABCDE\"");
}

// These residues have no entity to take a kind from, so the residue name decides: hoh in lower
// case and DOD are water, while HO is not.
TEST(MmcifSecondary, EntityKindsOfResiduesWithoutEntity) {
  MmcifStagedAtomSites sites = staged(block_of(test::atom_block(
      "1 O . W HOH O . 0 0 0\n2 O . W hoh O . 0 0 0\n3 O . W DOD O . 0 0 0\n4 O . W HO O . 0 0 0\n")));
  assign_entity_kinds(sites.models, {});
  const auto& residues = sites.models[0].chains[0].residues;
  ASSERT_EQ(residues.size(), 4u);
  EXPECT_EQ(residues[1].entity_kind, EntityKind::Water);
  EXPECT_EQ(residues[2].entity_kind, EntityKind::Water);
  EXPECT_EQ(residues[3].entity_kind, EntityKind::Unknown);
}

// A symmetry code is an operator number and three cell digits, where 5 means no shift: 2_565 gives
// operator 2 and shifts 0, 1, 0.
TEST(MmcifLinks, SymmetryAndLabelAddresses) {
  struct Case {
    const char* sym1;
    const char* sym2;
    BioAsu asu;
    std::array<int16_t, 4> reported;
  };
  const Case cases[] = {
      {"1_555", "1_555", BioAsu::Same, {0, 0, 0, 0}},   {"1_555", "2_565", BioAsu::Different, {2, 0, 1, 0}},
      {"2_555", "3_555", BioAsu::Different, {99, 0, 0, 0}}, {"1_555", "?", BioAsu::Any, {0, 0, 0, 0}},
      {"1_555", "2_5555", BioAsu::Different, {0, 0, 0, 0}},
  };
  const cif::Block sites_block = block_of(test::atom_block(
      "1 C . A ALA CA 1 0 0 0\n2 C . B GLY CA 1 0 0 0\n"));
  const MmcifStagedAtomSites sites = staged(sites_block);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sym1) + " " + c.sym2);
    const cif::Block block = block_of(
        std::string("data_c\n_struct_conn.id c\n_struct_conn.conn_type_id COVALE\n") +
        "_struct_conn.ptnr1_label_asym_id B\n_struct_conn.ptnr1_label_seq_id 1\n"
        "_struct_conn.ptnr2_label_asym_id Z\n_struct_conn.ptnr2_label_seq_id 1\n"
        "_struct_conn.ptnr1_label_comp_id GLY\n_struct_conn.ptnr2_label_comp_id ALA\n"
        "_struct_conn.ptnr1_label_atom_id CA\n_struct_conn.ptnr2_label_atom_id CA\n"
        "_struct_conn.ptnr1_symmetry " + c.sym1 + "\n_struct_conn.ptnr2_symmetry " + c.sym2 + "\n");
    auto conns = read_struct_conn(block, sites.models);
    ASSERT_TRUE(conns.has_value()) << conns.error().message();
    const BioConnection& conn = (*conns)[0];
    // The upper-case COVALE is not matched to a bond kind, so the connection is kept as Unknown.
    EXPECT_EQ(conn.kind, BioConnectionKind::Unknown);
    EXPECT_EQ(conn.asu, c.asu);
    EXPECT_EQ(conn.reported_sym, c.reported);
    // Label addresses are looked up among the staged atoms. Chain B with residue 1 is found there;
    // chain Z is not, so partner 2 stays without chain name and number, and the call still
    // succeeds.
    EXPECT_EQ(conn.partner1.chain_name.raw(), "B");
    EXPECT_EQ(conn.partner1.residue.sequence_number, 1);
    EXPECT_EQ(conn.partner2.chain_name.raw(), "");
    EXPECT_FALSE(conn.partner2.residue.sequence_number.has_value());
  }
}

TEST(MmcifLinks, CisPeptidesAndModifiedResidues) {
  const cif::Block block = block_of(
      "data_c\n_struct_mon_prot_cis.pdbx_PDB_model_num 1\n_struct_mon_prot_cis.auth_asym_id A\n"
      "_struct_mon_prot_cis.auth_seq_id 5\n_struct_mon_prot_cis.label_comp_id PRO\n"
      "_pdbx_struct_mod_residue.auth_asym_id A\n_pdbx_struct_mod_residue.auth_seq_id 100A\n"
      "_pdbx_struct_mod_residue.label_comp_id MSE\n_pdbx_struct_mod_residue.parent_comp_id MET\n");
  auto cis = read_struct_mon_prot_cis(block);
  ASSERT_TRUE(cis.has_value());
  EXPECT_EQ((*cis)[0].partner_c.residue.name.raw(), "PRO");
  // The text describes just the C side, so the N side has no sequence number and the missing angle
  // reads as NaN.
  EXPECT_FALSE((*cis)[0].partner_n.residue.sequence_number.has_value());
  EXPECT_TRUE(std::isnan((*cis)[0].reported_angle));
  auto mods = read_pdbx_struct_mod_residue(block);
  ASSERT_TRUE(mods.has_value());
  // The trailing letter of 100A is split off as the insertion code.
  EXPECT_EQ((*mods)[0].res_id.sequence_number, 100);
  EXPECT_EQ((*mods)[0].res_id.insertion_code, 'A');
  EXPECT_EQ((*mods)[0].parent_comp_id, "MET");
  auto bad = read_struct_mon_prot_cis(block_of(
      "data_b\n_struct_mon_prot_cis.pdbx_PDB_model_num 1\n_struct_mon_prot_cis.auth_asym_id A\n"
      "_struct_mon_prot_cis.auth_seq_id 12B\n_struct_mon_prot_cis.pdbx_PDB_ins_code C\n"));
  ASSERT_FALSE(bad.has_value());
  // 12B already carries the code B, so a separate code C contradicts it and the row is refused.
  EXPECT_EQ(bad.error().message(), "invalid C cis-peptide sequence identifier: Inconsistent insertion code in 12B");
}

// The second mapping row is the one that should reach residue 2. The row with ordinal 2 and the
// unobserved row name the same residue but must not replace it.
TEST(MmcifEntities, SubchainsFromResiduesAndSiftsMapping) {
  const cif::Block block = block_of(
      "data_e\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_alt_id\n_atom_site.label_asym_id\n"
      "_atom_site.label_comp_id\n_atom_site.label_atom_id\n_atom_site.label_seq_id\n_atom_site.label_entity_id\n"
      "_atom_site.auth_asym_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
      "1 C . A ALA CA 1 1 X 0 0 0\n2 C . A GLY CA 2 1 X 0 0 0\n3 C . B LIG C1 . 2 X 0 0 0\n"
      "loop_\n_entity.id\n1\n2\n"
      "loop_\n_pdbx_sifts_xref_db.entity_id\n_pdbx_sifts_xref_db.asym_id\n_pdbx_sifts_xref_db.seq_id_ordinal\n"
      "_pdbx_sifts_xref_db.seq_id\n_pdbx_sifts_xref_db.observed\n_pdbx_sifts_xref_db.unp_res\n"
      "_pdbx_sifts_xref_db.unp_num\n_pdbx_sifts_xref_db.unp_acc\n"
      "1 A 1 1 y A 10 P12345\n1 A 1 2 y G 11 Q99999\n1 A 2 2 y S 12 P12345\n1 A 1 2 n S 13 P12345\n");
  MmcifStagedAtomSites sites = staged(block);
  auto entities = read_entities(block, sites.models);
  ASSERT_TRUE(entities.has_value());
  // The entity table lists ids alone, so the subchains come from the residues: label chains A and
  // B, though both lie in author chain X.
  EXPECT_EQ((*entities)[0].subchains, std::vector<std::string>{"A"});
  EXPECT_EQ((*entities)[1].subchains, std::vector<std::string>{"B"});
  // This call needs the entities read above and writes into both arguments: accessions go to the
  // entity, and residue mappings go to the staged models.
  ASSERT_TRUE(read_sifts_xref(block, *entities, sites.models));
  EXPECT_EQ((*entities)[0].sifts_unp_accessions, (std::vector<std::string>{"P12345", "Q99999"}));
  const auto& residues = sites.models[0].chains[0].residues;
  ASSERT_TRUE(residues[1].sifts_unp.has_value());
  // The residue stores an index into its entity's accession list, not the accession itself. The
  // list has no duplicates and is in order of first appearance, so Q99999 is index 1.
  EXPECT_EQ(residues[1].sifts_unp->accession_index, 1);
  EXPECT_EQ(residues[1].sifts_unp->number, 11);
  EXPECT_EQ(residues[1].sifts_unp->residue, 'G');
  // The ligand has no sequence number for a mapping row to match, so it stays unmapped.
  EXPECT_FALSE(residues[2].sifts_unp.has_value());
}

}  // namespace
}  // namespace brevantis::bio::mmcif
