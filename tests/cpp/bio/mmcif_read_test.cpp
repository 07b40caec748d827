/*
 * Feeds whole mmCIF texts to the reader and checks either the structure that comes out or the
 * stage at which reading fails. The helpers read and failure wrap the same call and abort on the
 * opposite outcome, so a test can use the returned value at once. The fixture tests each parse one
 * peptide and ligand file anew and look at different parts of it. The other tests build small
 * texts, often one atom_block with further categories appended to the same data block. The last
 * group checks how models, chains and residues point into one another through row spans.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bio/mmcif/read_structure.hpp"
#include "bio/read/read_structure.hpp"
#include "bio/cif/document.hpp"
#include "bio/to_molecule.hpp"
#include "mmcif_text.hpp"

namespace brevantis::bio::mmcif {
namespace {

using test::atom_block;
using test::fixture_text;

// EXPECT only records the failure and there is no structure to return, so the process aborts after
// the message has been logged.
BioStructure read(const std::string& text) {
  auto s = read::read_mmcif_str(text);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().message());
  if (!s) std::abort();
  return std::move(*s);
}

BioMmcifReadError failure(const std::string& text) {
  auto s = read::read_mmcif_str(text);
  EXPECT_FALSE(s.has_value());
  if (s) std::abort();
  // Moving the whole result first lets the error be moved out rather than copied.
  return std::move(s).error();
}

TEST(MmcifRead, FixtureGivesHierarchyEntitiesAndCoordinates) {
  const BioStructure s = read(fixture_text("peptide_ligand.cif"));
  EXPECT_EQ(s.input_format(), BioCoordinateFormat::Mmcif);
  EXPECT_EQ(s.name(), "1ABC");
  // Sizes are asserted, not just expected, before elements are indexed, since a failed EXPECT
  // would let the test go on and read past the end.
  ASSERT_EQ(s.num_models(), 2u);
  EXPECT_EQ(s.models()[0].source_model_number, 1);
  EXPECT_EQ(s.models()[1].source_model_number, 2);
  // One author chain per model holds the peptide, the ligand and the water.
  ASSERT_EQ(s.num_chains(), 2u);
  // Ids are zero-based positions in the structure's own tables, while source_model_number keeps
  // the file's number: model_id 1 is source model 2. In the same way entity_id 0 is the peptide
  // row in entities().
  EXPECT_EQ(s.chains()[1].model_id, 1u);
  EXPECT_EQ(s.chains()[0].entity_id, 0u);
  EXPECT_EQ(s.num_residues(), 6u);
  EXPECT_EQ(s.num_atoms(), 24u);
  const BioResidueRow& ligand = s.residues()[2];
  EXPECT_EQ(ligand.name.raw(), "LIG");
  EXPECT_EQ(ligand.entity_id, 1u);
  EXPECT_EQ(ligand.entity_kind, EntityKind::NonPolymer);
  EXPECT_EQ(ligand.het_flag, 'H');
  EXPECT_EQ(ligand.source.seq_id->seq_num, 101);
  // The ligand has an author number, 101, but no place in a polymer sequence, so its label number
  // is absent rather than zero.
  EXPECT_FALSE(ligand.source.label_seq_id.has_value());
  EXPECT_EQ(s.residues()[3].entity_kind, EntityKind::Water);
  EXPECT_EQ(s.residues()[0].kind, ResidueKind::AminoAcid);
  EXPECT_EQ(s.residues()[0].source.label_seq_id, 1);
  EXPECT_EQ(s.atoms()[1].name.raw(), "CA");
  EXPECT_EQ(s.atoms()[1].element, 6);
  EXPECT_DOUBLE_EQ(s.atoms()[1].b_iso, 12.0);
  // Narrowed before comparing, so only single-precision agreement is asked for, while b_iso above
  // must match as a double.
  EXPECT_FLOAT_EQ(static_cast<float>(s.atoms()[1].anisou[2]), 0.33f);
  EXPECT_EQ(s.atoms()[0].anisou[0], 0.0);
  EXPECT_DOUBLE_EQ(s.coordinates()[14][0], 50.0);
  ASSERT_EQ(s.num_entities(), 3u);
  const BioEntityRow& peptide = s.entities()[0];
  EXPECT_EQ(peptide.kind, EntityKind::Polymer);
  EXPECT_EQ(peptide.polymer_kind, PolymerKind::PeptideL);
  EXPECT_EQ(peptide.full_sequence, (std::vector<std::string>{"ALA", "GLY"}));
  EXPECT_EQ(peptide.subchains, std::vector<std::string>{"A"});
  ASSERT_EQ(peptide.dbrefs.size(), 1u);
  EXPECT_EQ(peptide.dbrefs[0].accession_code, "P12345");
  // db_end counts in the numbering of the referenced database, seq_end in the entity's own
  // sequence, where 2 is the last of two residues.
  EXPECT_EQ(peptide.dbrefs[0].db_end->seq_num, 11);
  EXPECT_EQ(peptide.dbrefs[0].seq_end->seq_num, 2);
}

TEST(MmcifRead, FixtureGivesHeaderCrystalAndExperiment) {
  const BioStructure s = read(fixture_text("peptide_ligand.cif"));
  // The map is keyed by the full mmCIF tag. at throws on a missing key, which fails the test
  // instead of adding an empty entry.
  const auto& info = s.source_state().info;
  EXPECT_EQ(info.at("_struct.title"), "A dipeptide with a ligand");
  EXPECT_EQ(info.at("_struct_keywords.text"), "PEPTIDE; TEST");
  EXPECT_EQ(info.at("_pdbx_database_status.recvd_initial_deposition_date"), "2001-02-03");
  EXPECT_DOUBLE_EQ(s.resolution(), 1.9);
  ASSERT_TRUE(s.crystal().has_value());
  EXPECT_DOUBLE_EQ(s.crystal()->cell.b, 40.0);
  EXPECT_EQ(s.crystal()->space_group_hm, "P 21 21 21");
  const BioMetadata& m = s.metadata();
  EXPECT_EQ(m.authors, (std::vector<std::string>{"Doe, J.", "Roe, R."}));
  ASSERT_EQ(m.refinement.size(), 1u);
  EXPECT_DOUBLE_EQ(m.refinement[0].basic.r_free, 0.23);
  EXPECT_EQ(m.refinement[0].basic.reflection_count, 1200);
  ASSERT_EQ(m.refinement[0].tls_groups.size(), 1u);
  const BioTlsGroup& tls = m.refinement[0].tls_groups[0];
  EXPECT_EQ(tls.num_id, 1);
  EXPECT_DOUBLE_EQ(tls.origin[2], 3.0);
  // An element without a value is kept as NaN, not 0. NaN never equals itself, so isnan is the
  // only usable check.
  EXPECT_TRUE(std::isnan(tls.s[2][2]));
  ASSERT_EQ(tls.selections.size(), 1u);
  EXPECT_EQ(tls.selections[0].res_end.seq_num, 2);
  ASSERT_EQ(m.experiments.size(), 1u);
  EXPECT_EQ(m.experiments[0].unique_reflections, 1234);
  // The experiment refers to its diffraction by id, while the diffraction record itself sits under
  // its crystal.
  EXPECT_EQ(m.experiments[0].diffraction_ids, std::vector<std::string>{"1"});
  ASSERT_EQ(m.crystals.size(), 1u);
  ASSERT_EQ(m.crystals[0].diffractions.size(), 1u);
  const BioDiffractionInfo& d = m.crystals[0].diffractions[0];
  EXPECT_DOUBLE_EQ(d.temperature, 100.0);
  EXPECT_EQ(d.detector, "CCD");
  EXPECT_EQ(d.mono_or_laue, 'M');
  EXPECT_EQ(d.wavelengths, "0.979");
  ASSERT_EQ(m.software.size(), 2u);
  EXPECT_EQ(m.software[0].classification, BioSoftwareClassification::Refinement);
  EXPECT_EQ(m.software[1].classification, BioSoftwareClassification::DataReduction);
  EXPECT_EQ(m.software[1].version, "");
}

TEST(MmcifRead, FixtureGivesAnnotationsAndAssemblies) {
  const BioStructure s = read(fixture_text("peptide_ligand.cif"));
  ASSERT_EQ(s.helices().size(), 1u);
  EXPECT_EQ(s.helices()[0].pdb_helix_class, BioHelixClass::RAlpha);
  EXPECT_EQ(s.helices()[0].end.residue.name.raw(), "GLY");
  ASSERT_EQ(s.sheets().size(), 1u);
  ASSERT_EQ(s.sheets()[0].strands.size(), 2u);
  // The sense relates a strand to the one before it: -1 is antiparallel, and the first strand has
  // no predecessor, so it gets 0.
  EXPECT_EQ(s.sheets()[0].strands[1].sense, -1);
  EXPECT_EQ(s.sheets()[0].strands[0].sense, 0);
  ASSERT_EQ(s.connections().size(), 1u);
  const BioConnection& c = s.connections()[0];
  EXPECT_EQ(c.kind, BioConnectionKind::Disulf);
  EXPECT_EQ(c.asu, BioAsu::Different);
  EXPECT_EQ(c.reported_sym, (std::array<int16_t, 4>{2, 0, 1, 0}));
  EXPECT_DOUBLE_EQ(c.reported_distance, 2.03);
  EXPECT_EQ(c.partner2.logical_atom_name, "CA");
  EXPECT_EQ(c.partner2.residue.sequence_number, 2);
  ASSERT_EQ(s.cispeps().size(), 1u);
  EXPECT_EQ(s.cispeps()[0].partner_n.residue.name.raw(), "GLY");
  EXPECT_DOUBLE_EQ(s.cispeps()[0].reported_angle, -5.5);
  ASSERT_EQ(s.assemblies().size(), 1u);
  const BioAssembly& a = s.assemblies()[0];
  // The two flags are independent; an assembly can be determined by author and software at once.
  EXPECT_TRUE(a.author_determined);
  EXPECT_TRUE(a.software_determined);
  EXPECT_EQ(a.software_name, "PISA");
  EXPECT_EQ(a.oligomeric_count, 2);
  EXPECT_DOUBLE_EQ(a.buried_surface_area, 120.5);
  EXPECT_TRUE(std::isnan(a.surface_area));
  EXPECT_DOUBLE_EQ(a.solvent_free_energy_change, -10.2);
  ASSERT_EQ(a.generators.size(), 1u);
  // Generators list subchains, so A, B and C appear separately although one author chain per model
  // holds them all.
  EXPECT_EQ(a.generators[0].subchains, (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_EQ(a.generators[0].operators.size(), 2u);
  EXPECT_DOUBLE_EQ(a.generators[0].operators[1].transform.matrix[0][0], -1.0);
  // A translation component without a value stays NaN. Code that applies the operator has to
  // expect this, because one such component makes the transformed coordinate NaN too.
  EXPECT_TRUE(std::isnan(a.generators[0].operators[1].transform.translation[2]));
}

TEST(MmcifRead, FixtureConvertsToMolecule) {
  const BioStructure s = read(fixture_text("peptide_ligand.cif"));
  auto parts = structure_to_molecule_parts(s, BioMoleculeParams{});
  ASSERT_TRUE(parts.has_value()) << parts.error().message();
  // Only a lower bound is set, so the check holds however many of the 24 atoms read are kept, down
  // to 14.
  EXPECT_GE(parts->topology.atom_count(), 14u);
}

TEST(MmcifRead, AtomSiteRowsFormModelsChainsAndResidues) {
  // Chain keys A, A, B, A give three chains; residue 5 seen again joins the first.
  const BioStructure s = read(atom_block(
      "1 C . A ALA CA 5 0 0 0\n"
      "2 C . A GLY CA 6 0 0 0\n"
      "3 C . B ALA CA 1 0 0 0\n"
      "4 C . A ALA CB 5 0 0 0\n"));
  ASSERT_EQ(s.num_models(), 1u);
  EXPECT_EQ(s.models()[0].source_model_number, 1);
  EXPECT_EQ(s.num_chains(), 3u);
  EXPECT_EQ(s.chains()[2].source.label_asym_id, "A");
  // Here no other chain comes between, so the third row goes back to residue 5. Two residues
  // result, the first with two atoms, and the CB of row 3 is stored ahead of the CA of row 2.
  const BioStructure t = read(atom_block(
      "1 C . A ALA CA 5 0 0 0\n"
      "2 C . A GLY CA 6 0 0 0\n"
      "3 C . A ALA CB 5 0 0 0\n"));
  ASSERT_EQ(t.num_residues(), 2u);
  EXPECT_EQ(t.residues()[0].atom_span.len, 2u);
  // The rows carry neither occupancy nor B value, so both fields show their defaults.
  EXPECT_EQ(t.atoms()[0].occupancy, 1.0);
  EXPECT_EQ(t.atoms()[0].b_iso, 20.0);
}

TEST(MmcifRead, AtomSiteValues) {
  const std::string columns =
      "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_alt_id\n_atom_site.label_asym_id\n"
      "_atom_site.auth_asym_id\n_atom_site.label_comp_id\n_atom_site.label_atom_id\n_atom_site.label_seq_id\n"
      "_atom_site.auth_seq_id\n_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
      "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.calc_flag\n_atom_site.pdbx_formal_charge\n"
      "_atom_site.pdbx_PDB_model_num\n";
  // The auth_asym_id column is "?" in two rows, which leaves the author id empty while the label
  // id still names the chain. The third row has author chain B, so it cannot join the first row's
  // chain even though both have label A and model 1.
  const BioStructure s = read("data_v\n" + columns +
                              "12x C A A ? ALA CA 1 12A ? 1 2 3 ? d 1 1\n"
                              "abc D . A ? ALA CB 1 12A A 1 2 3 0.5 dum -2 2\n"
                              "3 C . A B ALA C 1 13 . 1 2 3 0.5 c ? 1\n");
  ASSERT_EQ(s.num_models(), 2u);
  // Models 1, 2, 1: the last row opens a new chain in model 1.
  EXPECT_EQ(s.num_chains(), 3u);
  EXPECT_FALSE(s.chains()[0].source.auth_chain_id.has_value());
  EXPECT_EQ(s.chains()[0].source.label_asym_id, "A");
  EXPECT_EQ(s.chains()[1].source.auth_chain_id->raw(), "B");
  // Atoms are stored by model, not in file order: the third row belongs to model 1 and becomes
  // a[1], and the second row, in model 2, becomes a[2].
  const auto& a = s.atoms();
  // Serials are read from their leading digits: "12x" gives 12, and "abc", with none, gives 0.
  EXPECT_EQ(a[0].source.serial, 12);
  EXPECT_EQ(a[0].altloc, 'A');
  EXPECT_EQ(a[0].calc_flag, BioCalcFlag::Determined);
  // An occupancy of "?" gives the same 1.0 as a missing column.
  EXPECT_EQ(a[0].occupancy, 1.0);
  EXPECT_EQ(a[0].formal_charge, 1);
  EXPECT_EQ(a[2].source.serial, 0);
  // The type symbol D is stored as hydrogen, element 1, with mass number 2.
  EXPECT_EQ(a[2].element, 1);
  EXPECT_EQ(a[2].isotope_mass_number, 2);
  EXPECT_EQ(a[2].calc_flag, BioCalcFlag::Dummy);
  EXPECT_EQ(a[2].formal_charge, -2);
  EXPECT_EQ(a[1].calc_flag, BioCalcFlag::Calculated);
  const BioResidueRow& r = s.residues()[0];
  EXPECT_EQ(r.source.seq_id->seq_num, 12);
  // The insertion code column is "?" here, so the 'A' comes from the "12A" in auth_seq_id.
  EXPECT_EQ(r.source.seq_id->ins_code, 'A');
}

struct FailureCase {
  const char* name;
  std::string text;
  BioMmcifReadStage stage;
  // May be null, in which case only the stage is compared, for failures whose wording is left
  // open.
  const char* message;
};

TEST(MmcifRead, FailuresNameTheirStage) {
  // One valid atom row that several cases extend with another category, so that the atom sites
  // pass and the failure comes from the appended part.
  const std::string two_models = atom_block("1 C . A ALA CA 1 0 0 0\n");
  // Each text is valid up to the stage it names. An atom id of "99999999999" is refused for its
  // size, although ids with stray letters are tolerated. A reflection count of 12.5 is not
  // truncated. Connection partners given by label need a model to be looked up in, so without
  // atoms that stage fails. "~AB" is short enough for the atom sites, but its restored code
  // "ABCDE" is not, so the width has to be checked a second time. Block numbers in messages count
  // from one.
  const FailureCase cases[] = {
      {"not CIF", "data_x\n_a.b\n", BioMmcifReadStage::CifDocument, nullptr},
      {"later block with atom sites", "data_a\n_x.y 1\n" + atom_block("1 C . A ALA CA 1 0 0 0\n"),
       BioMmcifReadStage::CoordinateBlock,
       "mmCIF coordinate block selection failed: 2+ blocks are ok if only the first one has coordinates;\n"
       "_atom_site in block #2: <string>"},
      {"two cell rows",
       "data_c\nloop_\n_cell.length_a\n_cell.length_b\n_cell.length_c\n_cell.angle_alpha\n_cell.angle_beta\n"
       "_cell.angle_gamma\n1 2 3 90 90 90\n1 2 3 90 90 90\n",
       BioMmcifReadStage::CrystalCell, "mmCIF crystal cell failed: cif:1:1: Expected one value, found 2"},
      {"integer count that is not one", "data_r\n_refine.pdbx_refine_id X\n_refine.ls_number_reflns_obs 12.5\n",
       BioMmcifReadStage::Refinement, nullptr},
      {"five-letter residue name", atom_block("1 C . A ABCDE CA 1 0 0 0\n"), BioMmcifReadStage::AtomSites,
       "mmCIF atom sites failed: residue name exceeds the approved BIO representation: \"ABCDE\""},
      {"inconsistent insertion code",
       "data_i\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_alt_id\n_atom_site.label_asym_id\n"
       "_atom_site.label_comp_id\n_atom_site.label_atom_id\n_atom_site.auth_seq_id\n_atom_site.pdbx_PDB_ins_code\n"
       "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n1 C . A ALA CA 12A B 0 0 0\n",
       BioMmcifReadStage::AtomSites, "mmCIF atom sites failed: Inconsistent insertion code in 12A"},
      {"coordinate that is no number", atom_block("1 C . A ALA CA 1 x 0 0\n"), BioMmcifReadStage::AtomSites,
       nullptr},
      {"serial beyond 32 bits", atom_block("99999999999 C . A ALA CA 1 0 0 0\n"), BioMmcifReadStage::AtomSites,
       "mmCIF atom sites failed: mmCIF atom-site id is outside the source-defined integer range: \"99999999999\""},
      {"struct_ref_seq naming no reference",
       two_models + "_entity.id 1\n_struct_ref.id 9\n_struct_ref.entity_id 1\n_struct_ref.db_name U\n"
                    "_struct_ref.db_code C\n_struct_ref_seq.ref_id 1\n_struct_ref_seq.seq_align_beg 1\n"
                    "_struct_ref_seq.seq_align_end 2\n_struct_ref_seq.db_align_beg 1\n_struct_ref_seq.db_align_end 2\n",
       BioMmcifReadStage::EntitySequence, nullptr},
      {"helix class letter",
       two_models + "_struct_conf.conf_type_id HELX_P\n_struct_conf.beg_auth_asym_id A\n"
                    "_struct_conf.beg_label_comp_id ALA\n_struct_conf.beg_auth_seq_id 1\n"
                    "_struct_conf.end_auth_asym_id A\n_struct_conf.end_label_comp_id ALA\n"
                    "_struct_conf.end_auth_seq_id 1\n_struct_conf.pdbx_PDB_helix_class X\n",
       BioMmcifReadStage::Helices, nullptr},
      {"label partner without atom sites",
       "data_n\n_struct_conn.id c1\n_struct_conn.conn_type_id covale\n_struct_conn.ptnr1_label_asym_id A\n"
       "_struct_conn.ptnr1_label_seq_id 1\n_struct_conn.ptnr2_label_asym_id A\n_struct_conn.ptnr2_label_seq_id 2\n"
       "_struct_conn.ptnr1_label_comp_id ALA\n_struct_conn.ptnr2_label_comp_id ALA\n"
       "_struct_conn.ptnr1_label_atom_id C\n_struct_conn.ptnr2_label_atom_id N\n",
       BioMmcifReadStage::Connections, "mmCIF connections failed: no structural models"},
      {"operator range to the largest integer",
       "data_o\n_pdbx_struct_assembly.id 1\n_pdbx_struct_assembly.details author_defined_assembly\n"
       "_pdbx_struct_assembly.method_details ?\n_pdbx_struct_assembly.oligomeric_details ?\n"
       "_pdbx_struct_assembly.oligomeric_count ?\n_pdbx_struct_assembly_gen.assembly_id 1\n"
       "_pdbx_struct_assembly_gen.oper_expression 1-2147483647\n_pdbx_struct_assembly_gen.asym_id_list A\n",
       BioMmcifReadStage::Assemblies,
       "mmCIF assemblies failed: assembly operation range reaches the source-defined undefined signed increment"},
      {"SIFTS entity that is not defined",
       two_models + "_pdbx_sifts_xref_db.entity_id 7\n_pdbx_sifts_xref_db.asym_id A\n"
                    "_pdbx_sifts_xref_db.seq_id_ordinal 1\n_pdbx_sifts_xref_db.seq_id 1\n"
                    "_pdbx_sifts_xref_db.observed y\n_pdbx_sifts_xref_db.unp_res A\n"
                    "_pdbx_sifts_xref_db.unp_num 5\n_pdbx_sifts_xref_db.unp_acc P1\n",
       BioMmcifReadStage::SiftsUnp, "mmCIF SIFTS UNP mapping failed: _pdbx_sifts_xref_db: entity_id not found: 7"},
      {"placeholder code of five letters",
       atom_block("1 C . A ~AB CA 1 0 0 0\n") + "_chem_comp.id ~AB\n_chem_comp.three_letter_code ABCDE\n",
       BioMmcifReadStage::CcdRestoration,
       "mmCIF CCD code restoration failed: residue name width 5 exceeds the BIO representation"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BioMmcifReadError e = failure(c.text);
    EXPECT_EQ(e.stage, c.stage) << e.message();
    if (c.message) {
      EXPECT_EQ(e.message(), c.message);
    }
    // Whatever the stage, the error must keep the underlying one reachable through cause.
    EXPECT_NE(e.cause(), nullptr);
  }
}

TEST(MmcifRead, DocumentWithoutAtomSitesIsEmpty) {
  // Lacking atom sites altogether is no error, in contrast to having them without a needed column.
  const BioStructure s = read("data_e\n_entry.id E\n");
  EXPECT_EQ(s.num_models(), 0u);
  EXPECT_EQ(s.num_atoms(), 0u);
}

TEST(MmcifRead, AtomSitesWithoutARequiredColumnFailNamingIt) {
  std::string text = atom_block("1 C . A ALA CA 1 0 0 0\n");
  // The tag is renamed, not removed, so the number of columns still matches the values and the
  // text passes as CIF; only the atom-site stage can then fail. If the tag were not in the text,
  // replace would throw.
  text.replace(text.find("_atom_site.Cartn_z"), std::string("_atom_site.Cartn_z").size(), "_atom_site.other");
  const BioMmcifReadError e = failure(text);
  EXPECT_EQ(e.stage, BioMmcifReadStage::AtomSites);
  EXPECT_EQ(e.message(), "mmCIF atom sites failed: the atom-site rows have no _atom_site.Cartn_z column");
}

TEST(MmcifRead, SecondBlockWithoutAtomSitesIsIgnored) {
  // Further blocks are accepted as long as the atom sites are in the first; a later block that
  // holds them fails at the CoordinateBlock stage.
  const BioStructure s = read(atom_block("1 C . A ALA CA 1 0 0 0\n") + "data_second\n_x.y 1\n");
  EXPECT_EQ(s.num_atoms(), 1u);
}

TEST(MmcifRead, PlaceholderNamesAreRestored) {
  // The table lists "~AB" twice, and the first pair wins: the name becomes HOH, not GLY. The
  // restoration has to reach the entity sequence as well as the residues, or the two would no
  // longer agree on the name.
  const BioStructure s =
      read(atom_block("1 C . A ~AB CA 1 0 0 0\n") +
           "loop_\n_chem_comp.id\n_chem_comp.three_letter_code\n~AB HOH\nABC XYZ\n~X ~Y\n~AB GLY\n"
           "_entity.id 1\n_entity_poly_seq.entity_id 1\n_entity_poly_seq.num 1\n_entity_poly_seq.mon_id ~AB\n");
  EXPECT_EQ(s.residues()[0].name.raw(), "HOH");
  EXPECT_EQ(s.entities()[0].full_sequence, std::vector<std::string>{"HOH"});
}

TEST(MmcifRead, EntitySequencesKeepHeterogeneity) {
  const BioStructure s = read(atom_block("1 C . A ALA CA 1 0 0 0\n") +
                              "_entity.id 1\n_entity_poly.entity_id 1\n_entity_poly.type 'polypeptide(L)'\n"
                              "loop_\n_entity_poly_seq.entity_id\n_entity_poly_seq.num\n_entity_poly_seq.mon_id\n"
                              "1 1 ALA\n1 2 GLY\n1 2 SER\n1 3 VAL\n1 5 TRP\n");
  const BioEntityRow& e = s.entities()[0];
  // Rows that share a number are alternatives at one position and are joined with a comma, so GLY
  // and SER at 2 become one entry. The number then jumps from 3 to 5, and TRP is not added to the
  // sequence.
  EXPECT_EQ(e.full_sequence, (std::vector<std::string>{"ALA", "GLY,SER", "VAL"}));
  EXPECT_EQ(e.kind, EntityKind::Polymer);
  EXPECT_TRUE(e.reflects_microhetero);
}

}  // namespace
}  // namespace brevantis::bio::mmcif

namespace brevantis::bio::mmcif {
namespace {

TEST(MmcifMaterialization, ModelsOfTwoChainsGiveContiguousSpans) {
  const std::string columns =
      "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_alt_id\n_atom_site.label_asym_id\n"
      "_atom_site.label_comp_id\n_atom_site.label_atom_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n"
      "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n";
  auto s = read::read_mmcif_str("data_m\n" + columns +
                                "1 C . A ALA CA 1 0 0 0 1\n2 C . B ALA CA 1 0 0 0 1\n"
                                "3 C . A ALA CA 1 0 0 0 2\n4 C . B ALA CA 1 0 0 0 2\n"
                                "_struct_asym.id A\n_struct_asym.entity_id 9\n");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  ASSERT_EQ(s->num_chains(), 4u);
  std::vector<BioModelId> models;
  for (const auto& c : s->chains()) models.push_back(c.model_id);
  // Chains of all models share one table, grouped by model, so chain "A" occurs once for each
  // model.
  EXPECT_EQ(models, (std::vector<BioModelId>{0, 0, 1, 1}));
  // A span is a start and a length: model 1 owns chains 2 and 3, and the last chain owns the
  // single residue 3. Each span starts where the previous one ends, so the order of the rows must
  // not change without the spans.
  EXPECT_EQ(s->models()[1].chain_span, (BioRowSpan{2, 2}));
  EXPECT_EQ(s->chains()[3].residue_span, (BioRowSpan{3, 1}));
  // _struct_asym names entity 9, which no _entity row defines. Reading still succeeds and the
  // chain simply has no entity, whereas an undefined entity in the SIFTS rows is an error.
  EXPECT_FALSE(s->chains()[0].entity_id.has_value());
}

}  // namespace
}  // namespace brevantis::bio::mmcif
