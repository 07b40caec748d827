/*
 * Generates 2D coordinates for phenol through the molecule operations and inspects the stored
 * conformers. The with_ form returns a new molecule and leaves its source alone, while the form
 * with the trailing underscore changes its own object. Each step starts from the conformers the
 * last one left, so the order matters.
 */
#include <gtest/gtest.h>

#include "depict/coordinate_2d_params.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::operations {
namespace {

TEST(With2dCoordinates, StoresTheLayoutAsA2dConformer) {
  auto m = Molecule::from_smiles_with_params("c1ccccc1O", smiles::SmilesParseParams{});
  ASSERT_TRUE(m.has_value());
  depict::Coordinate2DParams params;
  auto first = m->with_2d_coordinates_with_params(params);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->coordinates().conformers_2d.size(), 1u);
  EXPECT_EQ(first->coordinates().conformers_2d[0].id, 0u);
  // Six carbons and the oxygen; implicit hydrogens get no row.
  EXPECT_EQ(first->coordinates().conformers_2d[0].coords.size(), 7u);
  EXPECT_TRUE(m->coordinates().conformers_2d.empty());

  // Kept conformers: the new one takes the next id.
  params.clear_existing_2d = false;
  auto second = first->with_2d_coordinates_with_params(params);
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(second->coordinates().conformers_2d.size(), 2u);
  EXPECT_EQ(second->coordinates().conformers_2d[1].id, 1u);

  params.clear_existing_2d = true;
  ASSERT_TRUE(second->set_2d_coordinates_generated_with_params_(params).has_value());
  ASSERT_EQ(second->coordinates().conformers_2d.size(), 1u);
  // Clearing also restarts the numbering, so the id is 0 and not 2.
  EXPECT_EQ(second->coordinates().conformers_2d[0].id, 0u);
}

}  // namespace
}  // namespace brevantis::operations
