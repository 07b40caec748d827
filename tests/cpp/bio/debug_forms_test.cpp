/*
 * Pins the text that debug_string produces for identifiers, rows and a whole structure read from
 * PDB text. The form follows Rust's debug output, with type names, Some and None. Small values are
 * compared as complete strings, larger ones by fragments or by the order of their fields.
 */
#include "bio/debug_forms.hpp"

#include <gtest/gtest.h>

#include "bio/pdb/read.hpp"
#include "pdb_text.hpp"

namespace brevantis::bio {
namespace {

TEST(BioDebugForms, IdentifiersAndTransforms) {
  // The bytes are printed as numbers with the unused ones shown as zero, so A appears as 65 and
  // three zeros; len tells how many count.
  EXPECT_EQ(debug_string(*PdbChainId::from_ascii("A")), "PdbChainId { bytes: [65, 0, 0, 0], len: 1 }");
  // The insertion code prints as a number too: B is 66.
  EXPECT_EQ(debug_string(PdbSeqId{10, uint8_t{'B'}}), "PdbSeqId { seq_num: 10, ins_code: Some(66) }");
  EXPECT_EQ(debug_string(PdbSeqId{10, std::nullopt}), "PdbSeqId { seq_num: 10, ins_code: None }");
  EXPECT_EQ(
      debug_string(BioTransform::identity()),
      "BioTransform { matrix: [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]], translation: [0.0, 0.0, "
      "0.0] }");
}

TEST(BioDebugForms, RowsNameTheirSpansWrappersAndOptions) {
  // The two-number span prints with a marker that says what kind of row it counts, here chains.
  EXPECT_EQ(
      debug_string(BioModelRow{{0, 2}, std::nullopt}),
      "BioModelRow { chain_span: BioRowSpan { start: 0, len: 2, marker: \"chains\" }, source_model_number: "
      "None }");
  BioAtomRow atom;
  atom.altloc = 'A';
  atom.source.serial = 7;
  atom.element = 7;
  const std::string text = debug_string(atom);
  // Fragments are searched for, so fields left at their defaults need not be spelled out. Plain
  // members of the C++ row appear inside named wrappers, as serial 7 does in PdbAtomSerial.
  EXPECT_NE(text.find("element: Element { atomic_number: 7 },"), std::string::npos) << text;
  EXPECT_NE(text.find("altloc: Some(AltLocLabel(65))"), std::string::npos) << text;
  EXPECT_NE(text.find("source: AtomSourceIds { serial: Some(PdbAtomSerial(7)) }"), std::string::npos) << text;
  BioChainRow chain;
  chain.entity_id = 3;
  EXPECT_NE(debug_string(chain).find("model_id: BioModelId(0), entity_id: Some(BioEntityId(3))"),
            std::string::npos);
  BioEntityRow entity;
  entity.kind = EntityKind::Polymer;
  entity.subchains = {"A"};
  entity.source_entity_id = "1";
  // source_entity_id is a direct member of the row but prints nested in EntitySourceIds, so the
  // text does not mirror the C++ layout.
  EXPECT_EQ(debug_string(entity),
            "BioEntityRow { kind: Polymer, polymer_kind: Unknown, reflects_microhetero: false, full_sequence: [], "
            "dbrefs: [], sifts_unp_accessions: [], subchains: [\"A\"], source: EntitySourceIds { "
            "source_entity_id: \"1\" } }");
}

TEST(BioDebugForms, PartsOfAReadStructureListEveryField) {
  auto structure = pdb::read_pdb(test::dipeptide(), "<string>", {});
  ASSERT_TRUE(structure);
  const std::string text = debug_string(structure->into_parts());
  // Finding the text at position 0 with rfind is a starts-with check that looks nowhere else.
  EXPECT_EQ(text.rfind("BioStructureParts { input_format: Pdb, models: [BioModelRow {", 0), 0u) << text;
  size_t at = 0;
  for (const char* field :
       {"chains: ", "residues: ", "atoms: ", "entities: ", "connections: ", "cispeps: ", "mod_residues: ",
        "helices: ", "sheets: ", "metadata: BioMetadata {", "source_state: BioStructureSourceState {",
        "coordinates: BioCoordinateBlock { positions: [[", "crystal: ", "ncs_operators: ", "assemblies: "}) {
    // Each search starts from the previous hit, so the loop checks the order of the fields and not
    // just their presence.
    const size_t found = text.find(field, at);
    ASSERT_NE(found, std::string::npos) << field;
    at = found;
  }
}

}  // namespace
}  // namespace brevantis::bio
