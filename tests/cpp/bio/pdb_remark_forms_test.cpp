#include <gtest/gtest.h>

#include <string>

#include "bio/debug_forms.hpp"
#include "pdb_remark_text.hpp"

namespace brevantis::bio {
namespace {

TEST(PdbRemarkForms, IdentifiersAndTransforms) {
  EXPECT_EQ(debug_string(*PdbChainId::from_ascii("A")), "PdbChainId { bytes: [65, 0, 0, 0], len: 1 }");
  EXPECT_EQ(debug_string(PdbSeqId{10, uint8_t{'B'}}), "PdbSeqId { seq_num: 10, ins_code: Some(66) }");
  EXPECT_EQ(debug_string(PdbSeqId{10, std::nullopt}), "PdbSeqId { seq_num: 10, ins_code: None }");
  AtomAddress address;
  address.chain_name = *PdbChainId::from_ascii("B");
  address.residue.sequence_number = 5;
  address.residue.name = *ResidueName::from_ascii("GLY");
  address.logical_atom_name = "CA";
  EXPECT_EQ(
      debug_string(address),
      "AtomAddress { chain_name: PdbChainId { bytes: [66, 0, 0, 0], len: 1 }, residue: ResidueAddress { "
      "sequence_number: Some(5), insertion_code: None, segment: [0, 0, 0, 0], segment_len: 0, name: "
      "ResidueName { bytes: [71, 76, 89, 0], len: 3 } }, logical_atom_name: \"CA\", altloc: 0 }");
  EXPECT_EQ(debug_string(BioTransform::identity()),
            "BioTransform { matrix: [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]], translation: [0.0, "
            "0.0, 0.0] }");
}

TEST(PdbRemarkForms, RecordsReadFromRemarks) {
  auto s = test::read_remark_text(test::remark(350, "BIOMOLECULE: 7", true) +
                                  test::remark(350, "APPLY THE FOLLOWING TO CHAINS: A", true) +
                                  "REMARK 350   BIOMT1   1  1.000000  0.000000  0.000000        0.00000\n"
                                  "REMARK 350   BIOMT2   1  0.000000  1.000000  0.000000        0.00000\n"
                                  "REMARK 350   BIOMT3   1  0.000000  0.000000  1.000000        2.50000\n" +
                                  test::remark(3, "  PROGRAM     : PHENIX"));
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(
      debug_string(s->assemblies()[0]),
      "BioAssembly { name: \"7\", author_determined: false, software_determined: false, special_kind: "
      "NotApplicable, oligomeric_count: 0, oligomeric_details: \"\", software_name: \"\", "
      "buried_surface_area: NaN, surface_area: NaN, solvent_free_energy_change: NaN, generators: "
      "[BioAssemblyGenerator { chains: [\"A\"], subchains: [], operators: [BioAssemblyOperator { name: "
      "Some(\"1\"), operator_type: None, transform: BioTransform { matrix: [[1.0, 0.0, 0.0], [0.0, 1.0, "
      "0.0], [0.0, 0.0, 1.0]], translation: [0.0, 0.0, 2.5] } }] }] }");
  EXPECT_EQ(
      debug_string(s->metadata()),
      "BioMetadata { authors: [], experiments: [], crystals: [], refinement: [], software: "
      "[BioSoftwareItem { name: \"PHENIX\", version: \"\", date: \"\", description: \"\", contact_author: "
      "\"\", contact_author_email: \"\", classification: Refinement }], solved_by: \"\", starting_model: "
      "\"\", remark_300_detail: \"\" }");
}

}  // namespace
}  // namespace brevantis::bio
