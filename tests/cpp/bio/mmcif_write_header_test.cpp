/*
 * Checks the mmCIF groups that describe the entry as a whole: cell, symmetry, entities, sequence
 * references, chemical components, experiments, status, authors and keywords. Each test fills the
 * parts of a StructureBuilder, and header() builds, writes and parses back only the requested
 * groups. The columns then hold raw CIF text, so quotes belong to the expected values, and ? or .
 * shows how a missing value is written. Several tests change the same builder and write again to
 * see which columns or categories appear with the new data.
 */
#include <gtest/gtest.h>

#include "mmcif_write_fixtures.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using P = BioMmcifWriteParams;
using test::column;
using test::has_category;
using test::mmcif_text;
using test::only_groups;
using test::parsed_block;
using test::small_protein;
using test::StructureBuilder;
using Values = std::vector<std::string>;

// The text goes through the CIF parser again, so the tests depend on tags and values and not on
// spacing.
cif::Block header(const StructureBuilder& b, std::initializer_list<bool P::*> groups) {
  return parsed_block(mmcif_text(b.build(), only_groups(groups)));
}

// Only these five fields are set; dbrefs keeps its default and is filled in by the test that needs
// it. An element of sequence may hold alternatives for one position, separated by commas, as in
// GLY,ALA.
BioEntityRow polymer(std::string id, PolymerKind kind, std::vector<std::string> sequence,
                     std::vector<std::string> subchains) {
  BioEntityRow e;
  e.source_entity_id = std::move(id);
  e.kind = EntityKind::Polymer;
  e.polymer_kind = kind;
  e.full_sequence = std::move(sequence);
  e.subchains = std::move(subchains);
  return e;
}

// Without crystal data the cell is still written, with lengths of 1 and angles of 90, and the
// space group name is an empty quoted string. The space group number and Z_PDB are left out
// altogether.
TEST(MmcifHeader, CellAndSymmetryWithoutCrystal) {
  const cif::Block block = header(small_protein(), {&P::cell, &P::symmetry});
  EXPECT_EQ(column(block, "_cell.length_c"), Values{"1"});
  EXPECT_EQ(column(block, "_cell.angle_beta"), Values{"90"});
  EXPECT_EQ(column(block, "_symmetry.space_group_name_H-M"), Values{"''"});
  EXPECT_FALSE(has_category(block, "_symmetry.Int_Tables_number"));
  EXPECT_FALSE(has_category(block, "_cell.Z_PDB"));

  auto b = small_protein();
  BioCrystalInfo crystal;
  // The parameters go in as one call whose result is checked, so a rejected cell stops the test
  // before the output is compared.
  ASSERT_TRUE(crystal.set_parameters(52.5, 60, 70.25, 90, 101.5, 90));
  crystal.space_group_hm = "P 1 21 1";
  crystal.set_z_pdb("4");
  b.parts.crystal = crystal;
  const cif::Block with = header(b, {&P::cell, &P::symmetry});
  EXPECT_EQ(column(with, "_cell.length_a"), Values{"52.5"});
  EXPECT_EQ(column(with, "_cell.angle_beta"), Values{"101.5"});
  EXPECT_EQ(column(with, "_cell.Z_PDB"), Values{"4"});
  EXPECT_EQ(column(with, "_symmetry.space_group_name_H-M"), Values{"'P 1 21 1'"});
}

TEST(MmcifHeader, EntitiesAndOneLetterSequences) {
  auto b = small_protein();
  // The first sequence becomes A(MSE)G(XYZ): of GLY,ALA only the first alternative counts, and
  // residues without a one-letter code for the polymer kind stand in parentheses. The kind decides
  // this, so DA and DT give AT in DNA but (DA)(DT) in a peptide. An entity of unknown polymer kind
  // gets an _entity row but no _entity_poly row.
  b.parts.entities = {polymer("1", PolymerKind::PeptideL, {"ALA", "MSE", "GLY,ALA", "XYZ"}, {"A"}),
                      polymer("2", PolymerKind::Dna, {"DA", "DT"}, {"Z"}),
                      polymer("3", PolymerKind::PeptideL, {"DA", "DT"}, {}),
                      polymer("4", PolymerKind::Unknown, {"ALA"}, {})};
  BioEntityRow water;
  water.source_entity_id = "5";
  water.kind = EntityKind::Water;
  b.parts.entities.push_back(water);
  const cif::Block block = header(b, {&P::entity, &P::entity_poly});
  EXPECT_EQ(column(block, "_entity.type"), (Values{"polymer", "polymer", "polymer", "polymer", "water"}));
  EXPECT_EQ(column(block, "_entity_poly.entity_id"), (Values{"1", "2", "3"}));
  EXPECT_EQ(column(block, "_entity_poly.type"),
            (Values{"polypeptide(L)", "polydeoxyribonucleotide", "polypeptide(L)"}));
  // Subchain Z matches nothing in the structure and the third entity lists no subchains, so both
  // strand ids are unknown.
  EXPECT_EQ(column(block, "_entity_poly.pdbx_strand_id"), (Values{"A", "?", "?"}));
  EXPECT_EQ(column(block, "_entity_poly.pdbx_seq_one_letter_code"),
            (Values{"A(MSE)G(XYZ)", "AT", "(DA)(DT)"}));
}

TEST(MmcifHeader, ReferencesNumberedAcrossEntities) {
  StructureBuilder b;
  b.model().chain("A");
  // After the residue name come the author number, the subchain and the label position. Author 10
  // and 11 are thus label 1 and 2 on chain A.
  b.residue("ALA", 10, "A", 1).atom("CA", 6).residue("GLY", 11, "A", 2).atom("CA", 6);
  // This water belongs to chain A but has no label position. It must not influence the conversion
  // between author and label numbers.
  b.residue("HOH", 100, "C", std::nullopt, EntityKind::Water).atom("O", 8);
  b.chain("B").residue("SER", 5, "B", 1).atom("CA", 6);
  BioEntityDbRef ref;
  ref.db_name = "UNP";
  ref.accession_code = "P12345";
  ref.seq_begin = PdbSeqId{10, std::nullopt};
  ref.seq_end = PdbSeqId{11, std::nullopt};
  ref.db_begin = PdbSeqId{20, std::nullopt};
  ref.db_end = PdbSeqId{21, std::nullopt};
  // Each reference is written once per strand, in the order of the subchains. Two references over
  // two strands give four alignments, and neither the reference ids nor the alignment ids restart
  // at the second entity.
  auto first = polymer("1", PolymerKind::PeptideL, {"ALA", "GLY"}, {"A", "B"});
  first.dbrefs = {ref};
  BioEntityDbRef labelled;
  labelled.label_seq_begin = 1;
  labelled.label_seq_end = 1;
  auto second = polymer("2", PolymerKind::PeptideL, {"SER"}, {"B", "A"});
  second.dbrefs = {labelled};
  b.parts.entities = {first, second};
  const cif::Block block = header(b, {&P::struct_ref});
  EXPECT_EQ(column(block, "_struct_ref.id"), (Values{"1", "2"}));
  EXPECT_EQ(column(block, "_struct_ref.db_name"), (Values{"UNP", "."}));
  EXPECT_EQ(column(block, "_struct_ref.pdbx_db_accession"), (Values{"P12345", "?"}));
  EXPECT_EQ(column(block, "_struct_ref_seq.align_id"), (Values{"1", "2", "3", "4"}));
  EXPECT_EQ(column(block, "_struct_ref_seq.ref_id"), (Values{"1", "1", "2", "2"}));
  EXPECT_EQ(column(block, "_struct_ref_seq.pdbx_strand_id"), (Values{"A", "B", "B", "A"}));
  // Label positions converted from the author range; on chain B the
  // residue 5 at label 1 puts author 10 at label 6.
  EXPECT_EQ(column(block, "_struct_ref_seq.seq_align_beg"), (Values{"1", "6", "1", "1"}));
  // The end follows the same offset as the start: on chain B, author 11 is 6 after residue 5 at
  // label 1, which gives label 7.
  EXPECT_EQ(column(block, "_struct_ref_seq.seq_align_end"), (Values{"2", "7", "1", "1"}));
  EXPECT_EQ(column(block, "_struct_ref_seq.db_align_beg"), (Values{"20", "20", "?", "?"}));
  // Author positions converted from the label range over each strand's polymer residues.
  EXPECT_EQ(column(block, "_struct_ref_seq.pdbx_auth_seq_align_beg"), (Values{"10", "10", "5", "10"}));
  EXPECT_EQ(column(block, "_struct_ref_seq.pdbx_seq_align_beg_ins_code"), (Values{"?", "?", "?", "?"}));
}

TEST(MmcifHeader, ChemCompExperimentsAndReflections) {
  auto b = small_protein();
  b.parts.entities = {polymer("1", PolymerKind::PeptideL, {"ALA", "TRP,GLY", "SER"}, {"A"})};
  b.parts.source_state.info["_exptl.method"] = "X-RAY DIFFRACTION; NEUTRON DIFFRACTION";
  BioExperimentalCrystalInfo crystal;
  crystal.id = "1";
  BioDiffractionInfo d;
  d.id = "1";
  d.source = "SYNCHROTRON";
  crystal.diffractions = {d};
  b.parts.metadata.crystals = {crystal};
  cif::Block block = header(b, {&P::chem_comp, &P::exptl, &P::diffrn, &P::reflns});
  // Component ids come from the residues and from the entity sequences, with comma alternatives
  // split. They are sorted and free of duplicates, so GLY appears once although both sources
  // contain it.
  EXPECT_EQ(column(block, "_chem_comp.id"), (Values{"ALA", "GLY", "SER", "TRP"}));
  // With no experiment records the methods come from the source info, split at the semicolon with
  // the blank after it removed.
  EXPECT_EQ(column(block, "_exptl.method"), (Values{"'X-RAY DIFFRACTION'", "'NEUTRON DIFFRACTION'"}));
  EXPECT_EQ(column(block, "_exptl_crystal.description"), Values{"?"});
  EXPECT_FALSE(has_category(block, "_exptl_crystal_grow."));
  EXPECT_EQ(column(block, "_diffrn.ambient_temp"), Values{"?"});
  EXPECT_EQ(column(block, "_diffrn_radiation.pdbx_monochromatic_or_laue_m_l"), Values{"?"});
  EXPECT_EQ(column(block, "_diffrn_source.source"), Values{"SYNCHROTRON"});
  EXPECT_FALSE(has_category(block, "_reflns."));

  BioExperimentInfo x;
  x.method = "X-RAY DIFFRACTION";
  x.unique_reflections = 5000;
  x.reflections.resolution_high = 1.8;
  x.diffraction_ids = {"1", "2"};
  BioReflectionsInfo shell;
  shell.resolution_high = 1.8;
  shell.resolution_low = 1.9;
  // Two identical shells are kept as two rows and told apart only by their ordinal.
  x.shells = {shell, shell};
  b.parts.metadata.experiments = {x};
  // The pH is what brings in _exptl_crystal_grow, which was absent in the first output.
  b.parts.metadata.crystals[0].ph = 7.5;
  block = header(b, {&P::exptl, &P::reflns});
  EXPECT_EQ(column(block, "_exptl.crystals_number"), Values{"?"});
  EXPECT_EQ(column(block, "_exptl_crystal_grow.pH"), Values{"7.5"});
  // Several diffraction ids share one field, joined by a comma.
  EXPECT_EQ(column(block, "_reflns.pdbx_diffrn_id"), Values{"1,2"});
  EXPECT_EQ(column(block, "_reflns.number_obs"), Values{"5000"});
  EXPECT_EQ(column(block, "_reflns.d_resolution_low"), Values{"?"});
  EXPECT_EQ(column(block, "_reflns_shell.pdbx_ordinal"), (Values{"1", "2"}));
  EXPECT_EQ(column(block, "_reflns_shell.d_res_low"), (Values{"1.9", "1.9"}));
}

TEST(MmcifHeader, StatusAuthorsTitleAndKeywords) {
  auto b = small_protein();
  // The assignment replaces the whole info map, so these two entries are the only source items the
  // writer can use.
  b.parts.source_state.info = {{"_pdbx_database_status.recvd_initial_deposition_date", "1998-05-04"},
                               {"_struct_keywords.text", "HYDROLASE, ZINC"}};
  b.parts.metadata.authors = {"Smith, J.", "Doe, A."};
  cif::Block block = header(b, {&P::database_status, &P::author, &P::title_keywords});
  EXPECT_EQ(column(block, "_pdbx_database_status.recvd_initial_deposition_date"), Values{"1998-05-04"});
  EXPECT_EQ(column(block, "_audit_author.name"), (Values{"'Smith, J.'", "'Doe, A.'"}));
  // The entry id is empty because block_name is not among the requested groups.
  EXPECT_EQ(column(block, "_struct_keywords.entry_id"), Values{"''"});
  EXPECT_EQ(column(block, "_struct_keywords.text"), Values{"'HYDROLASE, ZINC'"});
  // There is no title, so _struct is missing. The dot matters because _struct_keywords is in the
  // same block.
  EXPECT_FALSE(has_category(block, "_struct."));
}

}  // namespace
}  // namespace brevantis::bio::mmcif_write
