/*
 * Checks the mmCIF groups for refinement, TLS, software, modified residues, the scale matrix, atom
 * types and polymer sequences. written() writes the chosen groups of a StructureBuilder and parses
 * them back, and short_tags() reduces a loop to its column names. The main subject is which
 * columns exist: many depend on whether some record has the value, and then the other records show
 * a null. Tests therefore write a builder, add data to it and write again.
 */
#include <gtest/gtest.h>

#include "mmcif_write_fixtures.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using P = BioMmcifWriteParams;
using test::column;
using test::has_category;
using test::loop_tags;
using test::mmcif_text;
using test::only_groups;
using test::parsed_block;
using test::small_protein;
using test::StructureBuilder;
using Values = std::vector<std::string>;

cif::Block written(const StructureBuilder& b, std::initializer_list<bool P::*> groups) {
  return parsed_block(mmcif_text(b.build(), only_groups(groups)));
}

// The prefix includes the dot, so _refine. does not mix in tags such as _refine_analyze, and what
// remains is the bare item name.
std::vector<std::string> short_tags(const cif::Block& block, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& t : loop_tags(block, prefix)) out.push_back(t.substr(prefix.size()));
  return out;
}

TEST(MmcifRefinement, ColumnsPresentWhenAnyRecordHasTheValue) {
  auto b = small_protein();
  BioRefinementInfo first;
  first.id = "X-RAY DIFFRACTION";
  first.basic.resolution_high = 1.5;
  first.basic.resolution_low = 30;
  // The observed count is not given and is derived as work set plus free set: 900 + 100 = 1000.
  first.basic.work_set_count = 900;
  first.basic.rfree_set_count = 100;
  first.aniso_b[1] = 0.5;  // without u11 no aniso_B column
  b.parts.metadata.refinement = {first};
  cif::Block block = written(b, {&P::refine});
  EXPECT_EQ(short_tags(block, "_refine."),
            (Values{"entry_id", "pdbx_refine_id", "ls_d_res_high", "ls_d_res_low", "ls_percent_reflns_obs",
                    "ls_number_reflns_obs", "ls_number_reflns_R_work", "ls_number_reflns_R_free"}));
  EXPECT_EQ(column(block, "_refine.ls_number_reflns_obs"), Values{"1000"});
  // The completeness is unknown, yet its column is kept and holds a dot, not a question mark.
  EXPECT_EQ(column(block, "_refine.ls_percent_reflns_obs"), Values{"."});
  // The other refinement loops are there without rows (and print nothing).
  auto doc = build_mmcif_document(b.build(), only_groups({&P::refine}));
  ASSERT_TRUE(doc);
  std::vector<std::string> loops;
  for (const cif::Item& item : doc->blocks[0].items) {
    loops.push_back(item.loop()->tags[0].substr(0, item.loop()->tags[0].find('.')) + "/" +
                    std::to_string(item.loop()->row_count()));
  }
  EXPECT_EQ(loops, (Values{"_refine/1", "_refine_analyze/0", "_refine_ls_restr/0", "_refine_ls_shell/0"}));

  BioRefinementInfo second;
  second.id = "NEUTRON";
  // Here the derivation runs the other way: 1000 reflections minus 100 in the free set leave 900
  // in the work set.
  second.basic.reflection_count = 1000;
  second.basic.rfree_set_count = 100;
  second.basic.r_free = 0.25;
  // This value gives the second refinement a row in _refine_analyze; the first has none and gets
  // no row.
  second.luzzati_error = 0.2;
  BioRefinementRestraint restraint;
  restraint.name = "r_bond_refined_d";
  restraint.dev_ideal = 0.012;
  second.restr_stats = {restraint};
  BioBasicRefinementInfo bin;
  bin.resolution_high = 1.5;
  // Setting only the free value also brings in the work column, which then holds a question mark.
  // The correlation columns stay out because no bin has such a value.
  bin.fsc_free = 0.9;
  second.bins = {bin};
  b.parts.metadata.refinement = {first, second};
  b.parts.metadata.solved_by = "MOLECULAR REPLACEMENT";
  block = written(b, {&P::refine});
  EXPECT_EQ(column(block, "_refine.ls_number_reflns_R_work"), (Values{"900", "900"}));
  // The column exists because the second record has an R-free, so the first must fill its place
  // with a null.
  EXPECT_EQ(column(block, "_refine.ls_R_factor_R_free"), (Values{"?", "0.25"}));
  // The method belongs to the metadata as a whole and is repeated in each refinement row.
  EXPECT_EQ(column(block, "_refine.pdbx_method_to_determine_struct"),
            (Values{"'MOLECULAR REPLACEMENT'", "'MOLECULAR REPLACEMENT'"}));
  EXPECT_EQ(column(block, "_refine_analyze.pdbx_refine_id"), Values{"NEUTRON"});
  EXPECT_EQ(column(block, "_refine_ls_restr.number"), Values{"?"});
  EXPECT_EQ(column(block, "_refine_ls_restr.pdbx_restraint_function"), Values{"?"});
  EXPECT_EQ(column(block, "_refine_ls_shell.pdbx_fsc_work"), Values{"?"});
  EXPECT_EQ(column(block, "_refine_ls_shell.pdbx_fsc_free"), Values{"0.9"});
  EXPECT_FALSE(has_category(block, "_refine_ls_shell.correlation_coeff_Fo_to_Fc"));
}

TEST(MmcifRefinement, TlsGroupsAndSoftware) {
  auto b = small_protein();
  BioRefinementInfo refine;
  refine.id = "X-RAY DIFFRACTION";
  BioTlsGroup group;
  // A selection holds the chain, the first and last residue with optional insertion codes, and a
  // free text. The second one leaves out the chain, which is written as a question mark.
  group.selections = {{"A", {10, std::nullopt}, {20, std::nullopt}, ""},
                      {"", {1, 'B'}, {5, std::nullopt}, "all"}};
  // Only the first tensor element is set. The others are written as unknown, while the origin that
  // was not set is written as 0.
  group.t[0] = 0.1;
  refine.tls_groups = {group};
  b.parts.metadata.refinement = {refine};
  BioSoftwareItem collect;
  collect.name = "HKL-2000";
  collect.classification = BioSoftwareClassification::DataCollection;
  BioSoftwareItem other;
  other.name = "COOT";
  b.parts.metadata.software = {collect, other};
  cif::Block block = written(b, {&P::tls, &P::software});
  EXPECT_EQ(column(block, "_pdbx_refine_tls.id"), Values{"."});
  EXPECT_EQ(column(block, "_pdbx_refine_tls.T[1][1]"), Values{"0.1"});
  EXPECT_EQ(column(block, "_pdbx_refine_tls.T[2][2]"), Values{"?"});
  EXPECT_EQ(column(block, "_pdbx_refine_tls.origin_x"), Values{"0"});
  // Selections are numbered from 1, and refine_tls_id repeats the id of their group. That id is
  // empty here, so it is a dot in both tables.
  EXPECT_EQ(column(block, "_pdbx_refine_tls_group.id"), (Values{"1", "2"}));
  EXPECT_EQ(column(block, "_pdbx_refine_tls_group.refine_tls_id"), (Values{".", "."}));
  EXPECT_EQ(column(block, "_pdbx_refine_tls_group.beg_auth_asym_id"), (Values{"A", "?"}));
  EXPECT_EQ(column(block, "_pdbx_refine_tls_group.beg_PDB_ins_code"), (Values{"?", "B"}));
  EXPECT_EQ(column(block, "_pdbx_refine_tls_group.end_auth_seq_id"), (Values{"20", "5"}));
  EXPECT_EQ(column(block, "_pdbx_refine_tls_group.selection_details"), (Values{"?", "all"}));
  EXPECT_EQ(short_tags(block, "_software."), (Values{"pdbx_ordinal", "classification", "name", "version"}));
  EXPECT_EQ(column(block, "_software.classification"), (Values{"'data collection'", "''"}));
  EXPECT_EQ(column(block, "_software.version"), (Values{".", "."}));

  b.parts.metadata.refinement[0].tls_groups.clear();
  // One date is enough to add the column for both programs; before this, the list of tags had no
  // date.
  b.parts.metadata.software[1].date = "2020-01-01";
  block = written(b, {&P::tls, &P::software});
  EXPECT_FALSE(has_category(block, "_pdbx_refine_tls"));
  EXPECT_EQ(column(block, "_software.date"), (Values{"?", "2020-01-01"}));
}

TEST(MmcifStructureParts, ModifiedResiduesAndTransforms) {
  auto b = small_protein();
  BioModRes mod;
  mod.chain_name = *PdbChainId::from_ascii("A");
  mod.res_id.sequence_number = 5;
  mod.parent_comp_id = "MET";
  b.parts.mod_residues = {mod};
  cif::Block block = written(b, {&P::modres, &P::scale});
  // The count is taken while mod_id is still unset; the second write checks ccp4_mod_id once it
  // has a value.
  EXPECT_EQ(loop_tags(block, "_pdbx_struct_mod_residue.").size(), 8u);
  EXPECT_EQ(column(block, "_pdbx_struct_mod_residue.PDB_ins_code"), Values{"?"});
  EXPECT_EQ(column(block, "_pdbx_struct_mod_residue.auth_comp_id"), Values{"."});
  EXPECT_EQ(column(block, "_pdbx_struct_mod_residue.label_comp_id"), Values{"?"});
  EXPECT_EQ(column(block, "_pdbx_struct_mod_residue.parent_comp_id"), Values{"MET"});
  EXPECT_FALSE(has_category(block, "_atom_sites."));

  BioCrystalInfo crystal;
  ASSERT_TRUE(crystal.set_parameters(40, 50, 60, 90, 90, 90));
  BioTransform scale = crystal.fractional;
  // The shift makes the scale differ from the transform derived from the cell. The matrix element
  // stays 1/40 = 0.025 for the length of 40.
  scale.translation[0] = 0.25;
  crystal.set_scale(scale);
  b.parts.crystal = crystal;
  b.parts.mod_residues[0].mod_id = "MSE";
  block = written(b, {&P::modres, &P::scale});
  EXPECT_EQ(column(block, "_pdbx_struct_mod_residue.ccp4_mod_id"), Values{"MSE"});
  EXPECT_EQ(column(block, "_atom_sites.fract_transf_matrix[1][1]"), Values{"0.025"});
  EXPECT_EQ(column(block, "_atom_sites.fract_transf_vector[1]"), Values{"0.25"});
}

TEST(MmcifStructureParts, AtomTypesAndPolymerSequences) {
  auto b = small_protein();
  b.atom("H", 1).atom("D", 1).atom("O", 8).atom("H2", 1);
  // The fixture holds three atoms, so the added H has index 3 and the D index 4. Both are element
  // 1, and only the mass number 2 makes this one a D in the output.
  b.parts.atoms[4].isotope_mass_number = 2;
  BioEntityRow polymer;
  polymer.source_entity_id = "1";
  polymer.kind = EntityKind::Polymer;
  polymer.full_sequence = {"ALA", "GLY,SER", "VAL"};
  // The copy keeps the sequence and changes only id and kind, so any rows for it would show that
  // the kind is ignored.
  BioEntityRow ligand = polymer;
  ligand.source_entity_id = "2";
  ligand.kind = EntityKind::NonPolymer;
  b.parts.entities = {polymer, ligand};
  const cif::Block block = written(b, {&P::atom_type, &P::entity_poly_seq});
  // The symbols are in order of atomic number, with D after the others. H2 is an atom name, not an
  // element, and adds nothing to H.
  EXPECT_EQ(column(block, "_atom_type.symbol"), (Values{"H", "C", "N", "O", "D"}));
  // The alternatives GLY,SER give two rows with the same number 2, both marked y as heterogeneous.
  // Positions with one residue get a question mark.
  EXPECT_EQ(column(block, "_entity_poly_seq.num"), (Values{"1", "2", "2", "3"}));
  EXPECT_EQ(column(block, "_entity_poly_seq.mon_id"), (Values{"ALA", "GLY", "SER", "VAL"}));
  EXPECT_EQ(column(block, "_entity_poly_seq.hetero"), (Values{"?", "y", "y", "?"}));
}

}  // namespace
}  // namespace brevantis::bio::mmcif_write
