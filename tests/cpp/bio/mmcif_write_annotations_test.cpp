/*
 * Checks the categories the mmCIF writer emits beside the atom table, from NCS operators to cis
 * peptides. Each test fills the rows of a `StructureBuilder` by hand, switches on only the groups
 * it is about, writes the structure and parses the text back. Expectations are therefore on parsed
 * columns, in which a quoted value keeps its quote marks. Several tests add a row that refers to a
 * residue, atom or model the structure does not have, to pin down whether that row is dropped or
 * written with `?`.
 */
#include <gtest/gtest.h>

#include <cmath>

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

// Builds a new structure from the current `b.parts` on every call, so a test can edit the parts
// and call this again to see the effect.
cif::Block written(const StructureBuilder& b, std::initializer_list<bool P::*> groups) {
  return parsed_block(mmcif_text(b.build(), only_groups(groups)));
}

// `chain` and `name` are dereferenced without a check, so they must be valid identifiers. An empty
// `atom` gives an address of a whole residue, as the helix and strand ends use; connections pass
// an atom name.
AtomAddress address(const char* chain, int32_t seq, const char* name, std::string atom = "") {
  AtomAddress a;
  a.chain_name = *PdbChainId::from_ascii(chain);
  a.residue.sequence_number = seq;
  a.residue.name = *ResidueName::from_ascii(name);
  a.logical_atom_name = std::move(atom);
  return a;
}

TEST(MmcifAnnotations, NcsOperatorsAndTheIdentityRow) {
  auto b = small_protein();
  BioNcsOperator op;
  op.id = "2";
  op.transform.translation = {0.5, 0, -1};
  b.parts.ncs_operators = {op};
  // This remembered id is what brings in the extra first row: id 1, code `given`, identity matrix
  // and zero vector. The operator itself follows as `generate`.
  b.parts.source_state.info["_struct_ncs_oper.id"] = "1";
  cif::Block block = written(b, {&P::ncs});
  EXPECT_EQ(column(block, "_struct_ncs_oper.id"), (Values{"1", "2"}));
  EXPECT_EQ(column(block, "_struct_ncs_oper.code"), (Values{"given", "generate"}));
  EXPECT_EQ(column(block, "_struct_ncs_oper.vector[1]"), (Values{"0", "0.5"}));
  EXPECT_EQ(column(block, "_struct_ncs_oper.matrix[2][2]"), (Values{"1", "1"}));

  // Now the operator has the same id as the remembered identity. One row comes out instead of two,
  // so ids in the category stay unique.
  b.parts.ncs_operators[0].id = "1";
  block = written(b, {&P::ncs});
  EXPECT_EQ(column(block, "_struct_ncs_oper.id"), Values{"1"});
}

TEST(MmcifAnnotations, AsymUnitsAndOriginalCoordinates) {
  StructureBuilder b;
  b.model().chain("A");
  // The subchains run A, A, B, A along the chain. A row is written for each run of equal
  // neighbours, which gives A, B, A: the two first residues merge, but the later A is listed
  // again.
  for (int i = 1; i <= 2; ++i) b.residue("ALA", i, "A").atom("CA", 6);
  b.residue("HOH", 3, "B").atom("O", 8).residue("ALA", 4, "A").atom("CA", 6);
  b.parts.entities.push_back({});
  b.parts.entities[0].source_entity_id = "1";
  b.parts.entities[0].subchains = {"A"};
  cif::Block block = written(b, {&P::struct_asym, &P::origx});
  EXPECT_EQ(column(block, "_struct_asym.id"), (Values{"A", "B", "A"}));
  // No entity lists subchain B, so its entity is `?`.
  EXPECT_EQ(column(block, "_struct_asym.entity_id"), (Values{"1", "?", "1"}));
  EXPECT_FALSE(has_category(block, "_database_PDB_matrix."));

  // The flag alone is not enough: origx is still the identity here, and the category stays out.
  // Only the shifted matrix below is written.
  b.parts.source_state.has_origx = true;
  block = written(b, {&P::origx});
  EXPECT_FALSE(has_category(block, "_database_PDB_matrix."));
  // Array indices start at 0 and the tags at 1, so `translation[1]` appears as `origx_vector[2]`.
  b.parts.source_state.origx.translation[1] = 0.5;
  block = written(b, {&P::origx, &P::scale});
  EXPECT_EQ(column(block, "_database_PDB_matrix.origx_vector[2]"), Values{"0.5"});
  EXPECT_EQ(column(block, "_database_PDB_matrix.origx[1][1]"), Values{"1"});
  // The identity fractionalization of a structure without a crystal.
  EXPECT_EQ(column(block, "_atom_sites.fract_transf_matrix[1][1]"), Values{"1"});
  EXPECT_EQ(column(block, "_atom_sites.fract_transf_vector[3]"), Values{"0"});
}

TEST(MmcifAnnotations, HelicesAndSheets) {
  auto b = small_protein();
  BioHelix h1{address("A", 1, "ALA"), address("A", 2, "GLY"), BioHelixClass::RAlpha, 2};
  // Residue 9 does not exist in `small_protein`, so this helix is skipped. The ids are numbered
  // over the written helices, which is why the third one becomes H2 and not H3.
  BioHelix missing{address("A", 1, "ALA"), address("A", 9, "GLY"), BioHelixClass::RAlpha, -1};
  BioHelix h2{address("A", 2, "GLY"), address("A", 2, "GLY"), BioHelixClass::R310, -1};
  b.parts.helices = {h1, missing, h2};
  BioSheet sheet;
  // The sense of a strand is relative to the one before it. Three strands give two order rows: 1
  // to 2 with -1 (anti-parallel) and 2 to 3 with 1 (parallel). The 0 of the first strand has no
  // row.
  for (int32_t sense : {0, -1, 1}) {
    BioStrand s;
    s.start = address("A", 1, "ALA");
    s.end = address("A", 2, "GLY");
    s.sense = sense;
    sheet.strands.push_back(s);
  }
  // Only the second strand carries bond atoms, so there is a single hbond row, with `range_id_2`
  // equal to 2.
  sheet.strands[1].hbond_atom1 = address("A", 1, "ALA", "N");
  sheet.strands[1].hbond_atom2 = address("A", 2, "GLY", "N");
  b.parts.sheets = {sheet};
  const cif::Block block = written(b, {&P::struct_conf, &P::struct_sheet});
  EXPECT_EQ(column(block, "_struct_conf.id"), (Values{"H1", "H2"}));
  EXPECT_EQ(column(block, "_struct_conf.beg_label_comp_id"), (Values{"ALA", "GLY"}));
  EXPECT_EQ(column(block, "_struct_conf.end_label_seq_id"), (Values{"2", "2"}));
  EXPECT_EQ(column(block, "_struct_conf.pdbx_PDB_helix_class"), (Values{"1", "5"}));
  // A length of -1 means unknown and is written as `?`.
  EXPECT_EQ(column(block, "_struct_conf.pdbx_PDB_helix_length"), (Values{"2", "?"}));
  EXPECT_EQ(column(block, "_struct_conf_type.id"), Values{"HELX_P"});
  // The sheet was given no name, hence the `.` as its id.
  EXPECT_EQ(column(block, "_struct_sheet.id"), Values{"."});
  EXPECT_EQ(column(block, "_struct_sheet.number_strands"), Values{"3"});
  EXPECT_EQ(column(block, "_struct_sheet_order.range_id_1"), (Values{"1", "2"}));
  EXPECT_EQ(column(block, "_struct_sheet_order.sense"), (Values{"anti-parallel", "parallel"}));
  EXPECT_EQ(column(block, "_struct_sheet_range.id"), (Values{"1", "2", "3"}));
  EXPECT_EQ(column(block, "_pdbx_struct_sheet_hbond.range_id_2"), Values{"2"});
  EXPECT_EQ(column(block, "_pdbx_struct_sheet_hbond.range_2_auth_seq_id"), Values{"2"});
  EXPECT_EQ(column(block, "_pdbx_struct_sheet_hbond.range_1_label_atom_id"), Values{"N"});
}

BioAssembly assembly(std::string name, std::string details, std::vector<BioTransform> ops,
                     std::vector<std::string> subchains = {"A"}) {
  BioAssembly a;
  a.name = std::move(name);
  a.author_determined = true;
  a.oligomeric_details = std::move(details);
  // NaN marks a number as not given. Each of the three stays out of the property table unless a
  // test sets it.
  a.buried_surface_area = a.surface_area = a.solvent_free_energy_change = std::nan("");
  BioAssemblyGenerator g;
  g.subchains = std::move(subchains);
  // The two leading strings are left empty, so the operator ids and types expected below are the
  // ones the writer works out from the transforms.
  for (const BioTransform& t : ops) g.operators.push_back({"", "", t});
  a.generators = {g};
  return a;
}

TEST(MmcifAnnotations, AssembliesShareTheirOperators) {
  auto b = small_protein();
  BioTransform near = BioTransform::identity(), far = BioTransform::identity();
  // The two values lie on either side of the tolerance for equal operators. `near` is off the
  // identity by 1e-10 and shares its row; `far` is off by 1e-8 and gets a row of its own.
  near.matrix[0][1] = 1e-10;
  far.matrix[0][1] = 1e-8;
  b.parts.assemblies = {assembly("1", "Tetrameric", {BioTransform::identity(), far}),
                        assembly("2", "dimer", {near}, {}), assembly("3", " 24 ", {})};
  b.parts.assemblies[1].author_determined = false;
  // This generator names a chain instead of subchains. The written list still holds subchain A,
  // the one that chain A contains.
  b.parts.assemblies[1].generators[0].chains = {"A"};
  b.parts.assemblies[2].author_determined = false;
  // With neither chains nor subchains the list is `?`, and with no operators the expression is
  // `.`.
  b.parts.assemblies[2].generators[0].subchains.clear();
  b.parts.assemblies[0].surface_area = 1234.5;
  const cif::Block block = written(b, {&P::assembly});
  EXPECT_EQ(column(block, "_pdbx_struct_assembly.details"), (Values{"author_defined_assembly", "?", "?"}));
  EXPECT_EQ(column(block, "_pdbx_struct_assembly.oligomeric_details"),
            (Values{"tetrameric", "dimer", "' 24 '"}));
  // The count is read from the details text: "Tetrameric" gives 4 regardless of case, and " 24 "
  // gives 24 despite the spaces. "dimer" is expected to give `?`.
  EXPECT_EQ(column(block, "_pdbx_struct_assembly.oligomeric_count"), (Values{"4", "?", "24"}));
  // Only the first assembly has a number that is not NaN, its surface area, so the table has one
  // row.
  EXPECT_EQ(column(block, "_pdbx_struct_assembly_prop.type"), Values{"'SSA (A^2)'"});
  // Operators are numbered across all assemblies: identity is 1 and `far` is 2, so the first
  // assembly reads `1,2` and the second, through `near`, reuses 1.
  EXPECT_EQ(column(block, "_pdbx_struct_assembly_gen.oper_expression"), (Values{"1,2", "1", "."}));
  EXPECT_EQ(column(block, "_pdbx_struct_assembly_gen.asym_id_list"), (Values{"A", "A", "?"}));
  EXPECT_EQ(column(block, "_pdbx_struct_oper_list.id"), (Values{"1", "2"}));
  EXPECT_EQ(column(block, "_pdbx_struct_oper_list.type"),
            (Values{"'identity operation'", "'crystal symmetry operation'"}));
  EXPECT_EQ(column(block, "_pdbx_struct_oper_list.matrix[1][2]"), (Values{"0", "1e-08"}));
}

BioConnection connection(BioConnectionKind kind, AtomAddress a, AtomAddress b, std::string link = "") {
  BioConnection c;
  c.name = "c";
  c.kind = kind;
  c.asu = BioAsu::Same;
  c.partner1 = std::move(a);
  c.partner2 = std::move(b);
  c.link_id = std::move(link);
  return c;
}

TEST(MmcifAnnotations, ConnectionsWithComputedDistances) {
  auto b = small_protein();
  // The three cases are both atoms found, a partner residue that is absent (9), and a partner
  // residue that exists but lacks the atom (OXT). The second is dropped, and its type does not
  // reach the type table either. The third is kept with `?` for what depends on the atom: name,
  // symmetry and distance.
  b.parts.connections = {
      connection(BioConnectionKind::Disulf, address("A", 1, "ALA", "N"), address("A", 2, "GLY", "N")),
      connection(BioConnectionKind::Covale, address("A", 1, "ALA", "N"), address("A", 9, "GLY", "N")),
      connection(BioConnectionKind::MetalC, address("A", 1, "ALA", "CA"), address("A", 2, "GLY", "OXT"))};
  cif::Block block = written(b, {&P::conn});
  EXPECT_EQ(loop_tags(block, "_struct_conn.").size(), 22u);
  EXPECT_EQ(column(block, "_struct_conn.conn_type_id"), (Values{"disulf", "metalc"}));
  EXPECT_EQ(column(block, "_struct_conn.ptnr1_symmetry"), (Values{"1_555", "1_555"}));
  EXPECT_EQ(column(block, "_struct_conn.ptnr2_symmetry"), (Values{"1_555", "?"}));
  // |(1,2,3) - (3,3,3)| = sqrt 5.
  EXPECT_EQ(column(block, "_struct_conn.pdbx_dist_value"), (Values{"2.2361", "?"}));
  EXPECT_EQ(column(block, "_struct_conn.ptnr2_label_atom_id"), (Values{"N", "?"}));
  EXPECT_EQ(column(block, "_struct_conn.pdbx_ptnr1_label_alt_id"), (Values{"?", "?"}));
  EXPECT_EQ(column(block, "_struct_conn.ptnr1_label_seq_id"), (Values{"1", "1"}));
  EXPECT_EQ(column(block, "_struct_conn_type.id"), (Values{"disulf", "metalc"}));

  // Index 2 in the parts is the second written row, because the connection between them is
  // dropped.
  b.parts.connections[2].link_id = "LINK1";
  block = written(b, {&P::conn});
  EXPECT_EQ(column(block, "_struct_conn.ccp4_link_id"), (Values{"?", "LINK1"}));
}

TEST(MmcifAnnotations, CisPeptidesOfTheirModel) {
  StructureBuilder b;
  // Both models hold the same residues, so only the model number can tell which of them the cis
  // peptide belongs to.
  for (int m : {1, 2}) {
    b.model(m).chain("A");
    b.residue("ALA", 1, "A", 1).atom("C", 6).residue("PRO", 2, "A", 2).atom("N", 7);
  }
  BioCisPep cis{address("A", 1, "ALA"), address("A", 2, "PRO"), 2, 0, -3.5};
  b.parts.cispeps = {cis};
  cif::Block block = written(b, {&P::cis});
  EXPECT_EQ(column(block, "_struct_mon_prot_cis.pdbx_PDB_model_num"), Values{"2"});
  EXPECT_EQ(column(block, "_struct_mon_prot_cis.pdbx_label_comp_id_2"), Values{"PRO"});
  EXPECT_EQ(column(block, "_struct_mon_prot_cis.label_alt_id"), Values{"."});
  EXPECT_EQ(column(block, "_struct_mon_prot_cis.pdbx_omega_angle"), Values{"-3.5"});
  // There is no model 7, so no row is left and the category is not written at all.
  b.parts.cispeps[0].model_num = 7;
  EXPECT_FALSE(has_category(written(b, {&P::cis}), "_struct_mon_prot_cis."));
}

}  // namespace
}  // namespace brevantis::bio::mmcif_write
