/*
 * Checks the projection of a structure onto its amino acid residues, and the reading and selecting
 * built on it. Input comes either from the shared selection fixture or from chains_of, which
 * builds rows by hand so that models, entities and empty results can be controlled. The projection
 * must close the gaps left by dropped rows and adjust spans and entity indices to the new
 * positions.
 */
#include <gtest/gtest.h>

#include <string>

#include "bio/pdb/read.hpp"
#include "bio/protein.hpp"
#include "selection_fixture.hpp"

namespace brevantis::bio {
namespace {

// One residue per chain, one atom per residue; each chain its own model
// when `models_per_chain`, and chain i naming entity `chain_entities[i]`.
BioStructureParts chains_of(std::initializer_list<const char*> residue_names, bool models_per_chain,
                            std::vector<std::optional<BioEntityId>> chain_entities = {}) {
  // Index i names the same item in chains, residues, atoms and coordinates, so every span of these
  // three levels is {i, 1}.
  BioStructureParts parts;
  uint32_t i = 0;
  for (const char* name : residue_names) {
    // The first name must open a model even when they are shared, because the next line uses
    // models.back(). The span starts empty at chain i and grows by one with each chain.
    if (models_per_chain || i == 0) parts.models.push_back({{i, 0}, static_cast<int32_t>(i + 1)});
    ++parts.models.back().chain_span.len;
    BioChainRow chain;
    chain.model_id = static_cast<uint32_t>(parts.models.size() - 1);
    chain.residue_span = {i, 1};
    // A list shorter than the names leaves the remaining chains without an entity.
    if (i < chain_entities.size()) chain.entity_id = chain_entities[i];
    parts.chains.push_back(chain);
    BioResidueRow residue;
    residue.chain_id = i;
    residue.atom_span = {i, 1};
    residue.name = *ResidueName::from_ascii(name);
    residue.residue_info_kind = find_residue_info(name).kind;
    parts.residues.push_back(residue);
    BioAtomRow atom;
    atom.residue_id = i;
    // Filled so that a test can see the projection clear it.
    atom.pdb_coordinate_text = std::array<uint8_t, 24>{};
    parts.atoms.push_back(atom);
    parts.coordinates.push_back({double(i), 0, 0});
    ++i;
  }
  return parts;
}

// Of the fixture's 26 atoms 18 stay. The spans {0, 5} and {5, 1} show that residues are packed
// without gaps, and MSE counts as an amino acid although it is a modified one.
TEST(ProteinProjection, KeepsOnlyAminoAcidsWithTheirChainsAndAtoms) {
  auto s = pdb::read_pdb(test::selection_fixture_pdb(), "<test>", {});
  ASSERT_TRUE(s);
  auto p = protein(*s);
  ASSERT_TRUE(p) << p.error().message();
  const BioStructure& t = p->structure();
  ASSERT_EQ(t.num_chains(), 2u);  // the DNA chain is gone
  EXPECT_EQ(t.num_residues(), 6u);
  EXPECT_EQ(t.num_atoms(), 18u);
  EXPECT_EQ(t.chains()[0].residue_span, (BioRowSpan{0, 5}));
  EXPECT_EQ(t.chains()[1].residue_span, (BioRowSpan{5, 1}));
  for (const BioChainRow& chain : t.chains()) EXPECT_EQ(chain.kind, ChainKind::Protein);
  EXPECT_EQ(std::string(t.residues()[4].name.raw()), "MSE");
  EXPECT_EQ(t.residues()[4].kind, ResidueKind::AminoAcid);
  EXPECT_EQ(*t.atoms()[17].source.serial, 31);
  // The last kept atom, now row 17, was row 22 of the input, so coordinates must move together
  // with their atoms.
  EXPECT_EQ(t.coordinates()[17], s->coordinates()[22]);
  EXPECT_EQ(t.input_format(), BioCoordinateFormat::Pdb);
  // The input structure keeps its atoms; the projection is a new structure.
  EXPECT_EQ(s->num_atoms(), 26u);
}

TEST(ProteinProjection, DropsEmptyModelsAndRenumbersEntities) {
  // Four models with one chain each. DA goes and takes model 1 and entity 0 with it, so old
  // entities 1 and 2 become 0 and 1.
  BioStructureParts parts = chains_of({"DA", "ALA", "DAL", "MSE"}, true, {0, 2, 1, 2});
  parts.entities.resize(3);
  parts.entities[1].source_entity_id = "one";
  parts.entities[2].source_entity_id = "two";
  // The residue names another entity than its chain, which names 2, so the two references must be
  // renumbered separately.
  parts.residues[1].entity_id = 1;
  parts.assemblies.resize(1);
  parts.connections.resize(2);
  auto s = BioStructure::from_parts(parts);
  ASSERT_TRUE(s);
  auto p = protein(*s);
  ASSERT_TRUE(p) << p.error().message();
  const BioStructure& t = p->structure();
  ASSERT_EQ(t.num_models(), 3u);
  // Source model numbers are kept: the first model left is still number 2, though its chain span
  // now starts at 0.
  EXPECT_EQ(t.models()[0].source_model_number, 2);
  EXPECT_EQ(t.models()[0].chain_span, (BioRowSpan{0, 1}));
  ASSERT_EQ(t.num_entities(), 2u);
  EXPECT_EQ(t.entities()[0].source_entity_id, "one");
  // The ALA chain goes from entity 2 to 1, its residue from 1 to 0, and the DAL chain from 1 to 0.
  EXPECT_EQ(t.chains()[0].entity_id, 1u);
  EXPECT_EQ(t.residues()[0].entity_id, 0u);
  EXPECT_EQ(t.chains()[1].entity_id, 0u);
  EXPECT_FALSE(t.atoms()[0].pdb_coordinate_text);
  // Assemblies are dropped, while connections are carried over.
  EXPECT_TRUE(t.assemblies().empty());
  EXPECT_EQ(t.connections().size(), 2u);
}

// Having nothing to keep is a success with an empty structure, not an error; even the shared model
// goes.
TEST(ProteinProjection, StructureWithoutAminoAcidsIsEmpty) {
  auto s = BioStructure::from_parts(chains_of({"HOH", "DA"}, false));
  ASSERT_TRUE(s);
  auto p = protein(*s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->structure().num_models(), 0u);
  EXPECT_EQ(p->structure().num_atoms(), 0u);
  EXPECT_EQ(p->structure().num_entities(), 0u);
}

TEST(ProteinRead, FailuresNameTheirStep) {
  auto p = Protein::from_pdb_with_params(test::selection_fixture_pdb(), {});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->structure().num_residues(), 6u);
  // The line ends before its coordinates. The error has the kind Pdb and keeps the reader's
  // message with the line number.
  auto bad = Protein::from_pdb_with_params("ATOM      1  N\n", {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), "Pdb");
  EXPECT_EQ(bad.error().message().rfind("PDB input failed at line 1", 0), 0u) << bad.error().message();

  // The selection works on the projection and gives a new one with the two atoms of chain B.
  auto selected = p->with_selection(*BioSelection::from_cid("B"));
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->structure().num_atoms(), 2u);
}

// A modified residue reports its parent's letter and table row, MSE those of MET, and a standard
// one is its own parent. Water and the nucleotide A have no amino acid letter.
TEST(ProteinResidueCodes, ParentOfModifiedAminoAcids) {
  const ResidueInfo& mse = find_residue_info("MSE");
  EXPECT_EQ(canonical_one_letter_code(mse), 'M');
  EXPECT_EQ(parent_standard_code(mse), find_residue_info_index("MET"));
  EXPECT_EQ(parent_standard_code(find_residue_info("ALA")), find_residue_info_index("ALA"));
  EXPECT_FALSE(canonical_one_letter_code(find_residue_info("HOH")));
  EXPECT_FALSE(canonical_one_letter_code(find_residue_info("A")));
}

}  // namespace
}  // namespace brevantis::bio
