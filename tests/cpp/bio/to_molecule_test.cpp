/*
 * Converts small PDB texts to molecules and checks the atoms kept, the bonds, the charges and the
 * chirality. Each test assembles its text from fixed-column lines, sends it through convert, which
 * reads and then converts it, and often lists the result with bonds. Many cases turn off
 * sanitizing or proximity bonding so that one rule shows by itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "bio/pdb/read.hpp"
#include "bio/to_molecule.hpp"
#include "pdb_text.hpp"

namespace brevantis::bio {
namespace {

using model::BondOrder;
using test::atom_line;

BioMoleculeParts convert(const std::string& text, BioMoleculeParams params = {}) {
  auto s = pdb::read_pdb(text, "<string>", {});
  EXPECT_TRUE(s) << (s ? "" : s.error().message());
  auto parts = structure_to_molecule_parts(*s, params);
  EXPECT_TRUE(parts) << (parts ? "" : parts.error().message());
  // A failed conversion yields empty parts after the reported failure, so callers can go on to
  // their own checks.
  return parts ? std::move(*parts) : BioMoleculeParts{};
}

// Bond orders keyed by the two atom names, "N-CA" style, in bond order.
std::vector<std::string> bonds(const BioMoleculeParts& m) {
  std::vector<std::string> out;
  auto name = [&](AtomId a) {
    std::string n(m.topology.atom(a).properties.rare().pdb_residue_info->atom_name.view());
    // Atom names keep their padding from the PDB columns; " CA " has its first letter at 1 and its
    // last at 2, which gives the two characters "CA".
    return n.substr(n.find_first_not_of(' '), n.find_last_not_of(' ') - n.find_first_not_of(' ') + 1);
  };
  for (const auto& b : m.topology.bonds()) {
    out.push_back(name(b.begin) +
                  (b.order == BondOrder::Double ? "="
                   : b.order == BondOrder::Zero ? "~"
                                                : "-") +
                  name(b.end));
  }
  return out;
}

TEST(StructureToMolecule, DipeptideBondsByProximityWithCarbonylDoubleBonds) {
  const BioMoleculeParts m = convert(test::dipeptide());
  ASSERT_EQ(m.topology.atom_count(), 10u);
  // Proximity bonds run from the later atom back to the earlier one. The fifth entry, "N-C", is
  // the peptide bond between the residues. Only O gets the double bond; OXT on the same carbon
  // stays single.
  EXPECT_EQ(bonds(m), (std::vector<std::string>{"CA-N", "C-CA", "O=C", "CB-CA", "N-C", "CA-N", "C-CA", "O=C",
                                                "OXT-C"}));
  const auto& info = *m.topology.atom(AtomId(1)).properties.rare().pdb_residue_info;
  EXPECT_EQ(info.atom_name.view(), " CA ");
  EXPECT_EQ(info.residue_name.view(), "ALA");
  EXPECT_EQ(info.chain_id.view(), "A");
  EXPECT_EQ(info.alt_loc.view(), " ");
  EXPECT_EQ(info.residue_number, 1);
  EXPECT_FALSE(info.is_hetero_atom);
  // Only the alanine alpha carbon keeps a chiral tag.
  for (size_t a = 0; a < m.topology.atom_count(); ++a) {
    EXPECT_EQ(m.topology.atom(AtomId(a)).properties.chiral_tag != model::ChiralTag::Unspecified, a == 1) << a;
  }
  ASSERT_EQ(m.coordinates.conformers_3d.size(), 1u);
  EXPECT_TRUE(m.coordinates.conformers_3d[0].is_3d);
}

TEST(StructureToMolecule, ConectListingsGiveOrdersAndResiduesKeepApart) {
  const BioMoleculeParts m = convert(test::ligand_and_waters());
  // Two entries in the whole list mean that nothing else in this text was bonded.
  EXPECT_EQ(bonds(m), (std::vector<std::string>{"C1=O1", "C1-C2"}));
  EXPECT_TRUE(m.topology.atom(AtomId(0)).properties.rare().pdb_residue_info->is_hetero_atom);
  EXPECT_EQ(m.topology.atom(AtomId(4)).properties.formal_charge, 2);
}

TEST(StructureToMolecule, WaterAndMetalDoNotBondToOtherResidues) {
  // The water oxygen is 1.0 A and the zinc 2.0 A from the nitrogen. An N-O pair that close would
  // be bonded on distance alone, so the empty list shows the residue rule at work.
  const std::string text = atom_line("ATOM", 1, " NE2", ' ', "HIS", 'A', 1, 0, 0, 0, "N") +
                           atom_line("HETATM", 2, " O", ' ', "HOH", 'A', 2, 1.0, 0, 0, "O") +
                           atom_line("HETATM", 3, "ZN", ' ', " ZN", 'A', 3, 0, 2.0, 0, "ZN");
  BioMoleculeParams params;
  params.sanitize = false;
  EXPECT_TRUE(bonds(convert(text, params)).empty());
}

TEST(StructureToMolecule, AtomFiltersAndFlavorOne) {
  // Under the default flavor three of the four atoms go: alternate location B, the pseudo atom
  // name QA and the residue DUM. Flavor 1 keeps them all.
  const std::string text = atom_line("ATOM", 1, " OG", 'A', "SER", 'A', 1, 0, 0, 0, "O") +
                           atom_line("ATOM", 2, " OG", 'B', "SER", 'A', 1, 0.5, 0, 0, "O") +
                           atom_line("ATOM", 3, " QA", ' ', "SER", 'A', 1, 9, 0, 0, "C") +
                           atom_line("HETATM", 4, " C", ' ', "DUM", 'A', 2, 19, 0, 0, "C");
  BioMoleculeParams params;
  params.sanitize = false;
  params.proximity_bonding = false;
  EXPECT_EQ(convert(text, params).topology.atom_count(), 1u);
  params.flavor = 1;
  EXPECT_EQ(convert(text, params).topology.atom_count(), 4u);
  // With every atom filtered out there is no conformer.
  params.flavor = 0;
  const BioMoleculeParts none =
      convert(atom_line("ATOM", 1, " OG", 'B', "SER", 'A', 1, 0, 0, 0, "O"), params);
  EXPECT_EQ(none.topology.atom_count(), 0u);
  EXPECT_TRUE(none.coordinates.conformers_3d.empty());
}

TEST(StructureToMolecule, HydrogensKeepTheNearestPartnerOrGoWhenSanitized) {
  // The hydrogen is about 1.01 A from C1 and 1.27 A from C2. It may keep one bond, and the shorter
  // one wins.
  const std::string text = atom_line("HETATM", 1, " C1", ' ', "LIG", 'A', 1, 0, 0, 0, "C") +
                           atom_line("HETATM", 2, " C2", ' ', "LIG", 'A', 1, 1.5, 0, 0, "C") +
                           atom_line("HETATM", 3, " H1", ' ', "LIG", 'A', 1, 0.55, 0.85, 0, "H");
  BioMoleculeParams params;
  params.sanitize = false;
  EXPECT_EQ(bonds(convert(text, params)), (std::vector<std::string>{"C2-C1", "H1-C1"}));
  // With default parameters the molecule is sanitized and the hydrogen is removed, leaving the two
  // carbons.
  EXPECT_EQ(convert(text).topology.atom_count(), 2u);
}

TEST(StructureToMolecule, FourValentNitrogenIsCharged) {
  // The carbons sit 1.47 A from the nitrogen and about 2.4 A from each other, so only the four N-C
  // bonds form. The text gives no charge; the +1 follows from the four bonds.
  const std::string text = atom_line("HETATM", 1, " N1", ' ', "LIG", 'A', 1, 0, 0, 0, "N") +
                           atom_line("HETATM", 2, " C1", ' ', "LIG", 'A', 1, 1.47, 0, 0, "C") +
                           atom_line("HETATM", 3, " C2", ' ', "LIG", 'A', 1, -0.49, 1.386, 0, "C") +
                           atom_line("HETATM", 4, " C3", ' ', "LIG", 'A', 1, -0.49, -0.693, 1.2, "C") +
                           atom_line("HETATM", 5, " C4", ' ', "LIG", 'A', 1, -0.49, -0.693, -1.2, "C");
  const BioMoleculeParts m = convert(text);
  EXPECT_EQ(m.topology.atom(AtomId(0)).properties.formal_charge, 1);
}

}  // namespace
}  // namespace brevantis::bio
