/*
 * Builds five-coordinate centres from chosen directions and inspects the angle terms the UFF
 * builder creates around them. The builder has to find the axial pair from the geometry, then emit
 * axial, equatorial and mixed angles in a fixed order. Further cases cover a tie between candidate
 * pairs, a centre without parameters, and a neighbour lying on the centre.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "forcefield/uff/builder.hpp"
#include "uff_fixtures.hpp"

namespace brevantis::forcefield::uff {
namespace {

// A five-coordinate centre (atom 0) with its neighbours 1-5 at the given
// directions, every atom sp3d at the centre and sp3 elsewhere.
struct Bipyramid {
  // Starts empty as a placeholder; the constructor replaces it once atoms and bonds exist.
  model::TopologyBlock topology = model::TopologyBlock::empty();
  std::vector<int32_t> explicit_valence, implicit;
  // Sized for six atoms and five bonds, with no ring added.
  rings::RingInfo rings = rings::RingInfo::new_(rings::RingFindType::Other, 6, 5);
  std::vector<model::Point3D> rows;

  Bipyramid(uint8_t centre, uint8_t ligand, std::vector<model::Point3D> directions) {
    std::vector<model::Atom> atoms;
    std::vector<model::Bond> bonds;
    atoms.push_back(model::Atom::new_(AtomId(0), centre));
    atoms[0].properties.hybridization = model::Hybridization::Sp3d;
    rows.push_back({0, 0, 0});
    for (size_t i = 0; i < 5; ++i) {
      atoms.push_back(model::Atom::new_(AtomId(i + 1), ligand));
      atoms.back().properties.hybridization = model::Hybridization::Sp3;
      bonds.push_back(model::Bond::new_(BondId(i), AtomId(0), AtomId(i + 1), model::BondOrder::Single));
      // Directions are unit vectors scaled to bonds of length 1.6. Direction i belongs to atom i +
      // 1, so the indices in the expectations are one higher than those in the direction list.
      rows.push_back({1.6 * directions[i][0], 1.6 * directions[i][1], 1.6 * directions[i][2]});
    }
    topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {}).value();
    // The centre has five single bonds and each ligand one; there are no implicit hydrogens.
    explicit_valence = {5, 1, 1, 1, 1, 1};
    implicit.assign(6, 0);
  }

  std::expected<ForceField, UffForceFieldError> build() {
    std::vector<UffDiagnostic> diagnostics;
    return builder::construct_uff_force_field_for_conformer(topology, rows, 0, {explicit_valence, implicit},
                                                            std::nullopt, rings, testing::options(),
                                                            diagnostics);
  }
};

std::vector<model::Point3D> ideal() {
  const double c = std::cos(2.0 * M_PI / 3.0), s = std::sin(2.0 * M_PI / 3.0);
  // Equatorial first and last, the axial pair in between.
  return {{1, 0, 0}, {0, 0, 1}, {c, s, 0}, {0, 0, -1}, {c, -s, 0}};
}

// Picks the angle terms with atom 0 in the middle and keeps the order in which the builder added
// them. The pointers belong to the force field, so it must outlive the result.
std::vector<const UffAngleBendContrib*> angles(const ForceField& ff) {
  std::vector<const UffAngleBendContrib*> out;
  for (const auto& c : ff.contribs) {
    if (const auto* a = dynamic_cast<const UffAngleBendContrib*>(c.get()); a && a->idx2 == 0)
      out.push_back(a);
  }
  return out;
}

TEST(UffTrigonalBipyramid, IdealCentreGetsAxialEquatorialAndMixedAngles) {
  Bipyramid pf5(15, 9, ideal());
  auto ff = pf5.build();
  ASSERT_TRUE(ff) << ff.error().message();
  const auto a = angles(*ff);
  // Five neighbours form 5 * 4 / 2 = 10 pairs: one axial, three equatorial and six mixed, in that
  // order.
  ASSERT_EQ(a.size(), 10u);
  EXPECT_EQ(a[0]->order, 2u);
  // The axial directions sit at positions 1 and 3 of ideal(), hence atoms 2 and 4.
  EXPECT_EQ((std::pair{a[0]->idx1, a[0]->idx3}), (std::pair{2u, 4u}));
  const std::vector<std::pair<uint32_t, uint32_t>> equatorial{{1, 3}, {1, 5}, {3, 5}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(a[1 + k]->order, 3u);
    EXPECT_EQ((std::pair{a[1 + k]->idx1, a[1 + k]->idx3}), equatorial[k]);
  }
  // Mixed terms name the axial atom first, even when its index is the larger, and run through the
  // equatorial atoms for one axial atom before the other.
  const std::vector<std::pair<uint32_t, uint32_t>> mixed{{2, 1}, {2, 3}, {2, 5}, {4, 1}, {4, 3}, {4, 5}};
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(a[4 + k]->order, 0u);
    EXPECT_EQ((std::pair{a[4 + k]->idx1, a[4 + k]->idx3}), mixed[k]);
    // Order 0 terms take their rest angle from the centre's own table row, P_3+5 for phosphorus.
    EXPECT_DOUBLE_EQ(a[4 + k]->theta0, testing::table()->at("P_3+5").theta0);
  }
}

TEST(UffTrigonalBipyramid, FirstOfEqualPairsIsAxial) {
  // Two pairs at 180 degrees: bonds (0, 2) and (1, 3); the pair met first wins.
  Bipyramid square(15, 9, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}});
  auto ff = square.build();
  ASSERT_TRUE(ff);
  const auto a = angles(*ff);
  ASSERT_FALSE(a.empty());
  // Bonds 0 and 2 lead to atoms 1 and 3, so that pair is the axial one.
  EXPECT_EQ((std::pair{a[0]->idx1, a[0]->idx3}), (std::pair{1u, 3u}));
}

TEST(UffTrigonalBipyramid, CentreWithoutParametersFailsOnlyWhenItsNeighboursHaveThem) {
  // The centre lacks a row in both cases, and the ligand element alone decides the outcome: with
  // fluorine the build fails, with element 0 it succeeds.
  Bipyramid asf5(33, 9, ideal());  // typed As5+3, which has no row
  EXPECT_EQ(asf5.build().error().message(),
            "Construction(Builder(SourceTbpCenterParamsMissing { center_atom_index: 0 }))");
  Bipyramid dummies(33, 0, ideal());  // no ligand has a row either ("*_")
  EXPECT_TRUE(dummies.build());
}

TEST(UffTrigonalBipyramid, CoincidentNeighbourIsRefused) {
  auto dirs = ideal();
  // Puts atom 4 exactly on the centre, where no direction can be derived from a zero-length
  // vector. The error names both atoms.
  dirs[3] = {0, 0, 0};
  Bipyramid pf5(15, 9, dirs);
  EXPECT_EQ(pf5.build().error().message(),
            "Construction(Builder(SourceDirectionVectorBelowTolerance { center_atom_index: 0, "
            "neighbor_atom_index: 4 }))");
}

}  // namespace
}  // namespace brevantis::forcefield::uff
