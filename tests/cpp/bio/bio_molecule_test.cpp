#include <gtest/gtest.h>

#include "operations/bio/bio_molecule.hpp"
#include "pdb_text.hpp"

namespace brevantis::operations {
namespace {

TEST(BioStructureMolecule, PdbTextBecomesAMoleculeThroughTheStructure) {
  auto structure = bio::pdb::read_pdb(bio::test::dipeptide(), "<string>", {});
  ASSERT_TRUE(structure);
  auto molecule = structure_to_molecule_with_params(*structure, {});
  ASSERT_TRUE(molecule) << molecule.error().message();
  EXPECT_EQ(molecule->topology().atom_count(), 10u);
  EXPECT_EQ(molecule->topology().bond_count(), 9u);
  // The structure is only read: converting it again gives the same molecule.
  auto again = structure_to_molecule_with_params(*structure, {});
  EXPECT_EQ(again->topology(), molecule->topology());
}

}  // namespace
}  // namespace brevantis::operations
