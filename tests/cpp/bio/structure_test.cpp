/*
 * Checks the rules that row tables must meet before they become a structure, and the cell geometry
 * kept with them. The validation tests start from well-formed parts, break one rule and compare
 * the exact error text. The geometry tests cover approximate comparison of transforms, the pair of
 * cell matrices and the search for the nearest lattice copy in its three modes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bio/hierarchy.hpp"

namespace brevantis::bio {
namespace {

BioStructureParts one_model_three_chains() {
  BioStructureParts parts;
  parts.models.push_back({{0, 3}, 1});
  for (int i = 0; i < 3; ++i) parts.chains.push_back(BioChainRow{});
  return parts;
}

std::string failure(const BioStructureParts& parts) {
  auto r = parts.validate();
  return r ? "ok" : r.error().message();
}

TEST(BioStructureValidation, EmptyPartsBuildAnEmptyStructure) {
  auto s = BioStructure::from_parts({});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->num_models(), 0u);
}

TEST(BioStructureValidation, ReportsTheFirstBrokenInvariant) {
  BioStructureParts short_span = one_model_three_chains();
  short_span.models[0].chain_span = {0, 2};
  EXPECT_EQ(failure(short_span),
            "IncompleteCoverage { table: \"models->chains\", covered: 2, table_len: 3 }");

  BioStructureParts gap = one_model_three_chains();
  // The span reaches the end of the table but skips chain 0, so the start is reported and not the
  // coverage.
  gap.models[0].chain_span = {1, 2};
  EXPECT_EQ(failure(gap),
            "NonContiguousSpan { table: \"models->chains\", expected_start: 0, actual_start: 1 }");

  BioStructureParts orphan = one_model_three_chains();
  // Model 0 still spans this chain; the parent id and the span must agree in both directions.
  orphan.chains[2].model_id = 1;
  EXPECT_EQ(failure(orphan), "ParentMismatch { table: \"chains\", index: 2 }");

  BioStructureParts coordinates;
  coordinates.models.push_back({{0, 1}, 1});
  coordinates.chains.push_back(BioChainRow{0, std::nullopt, {0, 1}, ChainKind::Unknown, {}});
  coordinates.residues.push_back(BioResidueRow{});
  coordinates.residues[0].atom_span = {0, 3};
  coordinates.atoms.resize(3);
  coordinates.coordinates.resize(2);
  EXPECT_EQ(failure(coordinates), "CoordinateCountMismatch { atom_count: 3, coordinate_count: 2 }");

  // The same parts go on with the count repaired, so the next error shows that validation got past
  // the coordinate check.
  coordinates.coordinates.resize(3);
  coordinates.entities.push_back(BioEntityRow{});
  coordinates.entities[0].subchains = {"Axp"};
  coordinates.residues[0].entity_id = 0;
  coordinates.residues[0].source.subchain_id = "Ax1";
  EXPECT_EQ(failure(coordinates), "EntitySubchainMismatch { entity_id: BioEntityId(0), subchain: \"Ax1\" }");
  // An empty subchain id is exempt from the entity check.
  coordinates.residues[0].source.subchain_id = "";
  EXPECT_EQ(failure(coordinates), "ok");
}

TEST(BioTransformApprox, NanPassesInTheMatrixAndFailsInTheTranslation) {
  BioTransform a, b;
  // NaN makes every ordered comparison false, so the result depends on which way a check is
  // written. The matrix and translation checks differ in this, and the test pins both.
  a.matrix[0][0] = b.matrix[0][0] = std::nan("");
  EXPECT_TRUE(a.approx(b, 1e-6));
  a.translation[1] = std::nan("");
  EXPECT_FALSE(a.approx(b, 1e-6));
}

TEST(BioCrystalCell, OrthogonalAndFractionalMatricesAreInverse) {
  BioCrystalInfo crystal;
  // Unequal, oblique angles fill the off-diagonal entries, which a right-angled cell would leave
  // untested.
  ASSERT_TRUE(crystal.set_parameters(10, 20, 30, 80, 95, 100));
  const auto product = crystal.fractional.combine(crystal.orthogonal);
  EXPECT_TRUE(product.approx(BioTransform::identity(), 1e-12));
  EXPECT_FALSE(crystal.set_parameters(10, 20, 30, 0, 90, 90));
  BioCrystalInfo untouched;
  // A zero gamma returns true and yet stores nothing: the cell keeps its default edge of 1.
  // Success alone does not prove that the parameters were taken.
  ASSERT_TRUE(untouched.set_parameters(10, 20, 30, 90, 90, 0));
  EXPECT_EQ(untouched.cell.a, 1.0);
}

}  // namespace
}  // namespace brevantis::bio

namespace brevantis::bio {
namespace {

TEST(BioCrystalNearestImage, LatticeShiftsAndModes) {
  BioCrystalInfo crystal;
  ASSERT_TRUE(crystal.set_parameters(10, 10, 10, 90, 90, 90));
  const BioPosition p1{1, 1, 1};
  const BioPosition next_cell{11, 1, 1};
  // Mode 0 measures the plain distance, 10 squared. Modes 1 and 2 move the second point back one
  // cell, hence the shift of -1.
  EXPECT_EQ(crystal.nearest_image(p1, next_cell, 0).distance_sq, 100.0);
  for (int mode : {1, 2}) {
    const NearestImage n = crystal.nearest_image(p1, next_cell, mode);
    EXPECT_DOUBLE_EQ(n.distance_sq, 0.0);
    EXPECT_EQ(n.shift, (std::array<int32_t, 3>{-1, 0, 0}));
    EXPECT_EQ(n.image, 0);
  }
  // Without symmetry images, mode 1 finds nothing within the cell.
  EXPECT_TRUE(std::isinf(crystal.nearest_image(p1, {2, 1, 1}, 1).distance_sq));
  // Mode 2 accepts the unshifted position itself, which mode 1 leaves out.
  EXPECT_DOUBLE_EQ(crystal.nearest_image(p1, {2, 1, 1}, 2).distance_sq, 1.0);
  // A placeholder cell applies no lattice translation.
  EXPECT_DOUBLE_EQ(BioCrystalInfo{}.nearest_image(p1, next_cell, 2).distance_sq, 100.0);
}

}  // namespace
}  // namespace brevantis::bio
