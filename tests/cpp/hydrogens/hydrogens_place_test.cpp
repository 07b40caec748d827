/*
 * Checks where place_hydrogen puts one new atom, given its parent's other neighbours, the parent's
 * hybridization and whether the conformer is 2D or 3D. The build helper makes the molecule with
 * the new atom already in it as the last atom on the last bond, last_added describes that
 * addition, and placed runs the placement and returns the point. Cases range from a lone parent to
 * a crowded one, with fallbacks for geometry that gives no direction. The vector helpers under the
 * placement are tested by themselves at the end.
 */
#include "hydrogens/hydrogens_place.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "elements/periodic_table.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::hydrogens {
namespace {

using model::BondOrder;
using model::ChiralTag;
using model::Hybridization;

// The hybridization can be left out for atoms where the test does not depend on it.
struct At {
  uint8_t z;
  Hybridization hyb = Hybridization::Unspecified;
};
struct Bd {
  size_t begin, end;
  BondOrder order = BondOrder::Single;
};

// Atom and bond ids are list positions, so the new atom and its bond must be written last in their
// lists for last_added to find them.
model::TopologyBlock build(std::vector<At> atoms, std::vector<Bd> bonds) {
  std::vector<model::Atom> rows;
  for (const At& a : atoms) {
    model::Atom atom = model::Atom::new_(AtomId(rows.size()), a.z);
    atom.properties.hybridization = a.hyb;
    rows.push_back(std::move(atom));
  }
  std::vector<model::Bond> bond_rows;
  for (const Bd& b : bonds) {
    bond_rows.push_back(model::Bond::new_(BondId(bond_rows.size()), AtomId(b.begin), AtomId(b.end), b.order));
  }
  return *model::TopologyBlock::from_parts(std::move(rows), std::move(bond_rows), {}, {});
}

// The last atom of `t` is the new one, joined by the last bond to `parent`.
HydrogenAddition last_added(const model::TopologyBlock& t, size_t parent) {
  return {AtomId(t.atom_count() - 1), BondId(t.bond_count() - 1), AtomId(parent), true};
}

// The rows need an entry for each atom, including a placeholder for the one being placed. A
// failure yields NaN components, which make the comparisons that follow fail too.
model::Point3D placed(const model::TopologyBlock& t, size_t parent, std::vector<model::Point3D> rows,
                      bool is_3d) {
  auto r = place_hydrogen(t, last_added(t, parent), 0, 0, is_3d ? "3D" : "2D", is_3d, rows);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return r.value_or(model::Point3D{NAN, NAN, NAN});
}

void expect_near(const model::Point3D& got, const model::Point3D& want) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << "component " << k;
}

double ch_length() { return *elements::periodic_table::rb0(1) + *elements::periodic_table::rb0(6); }

// Returns degrees. Both points must differ from the centre, because the dot product is divided by
// the two lengths.
double angle_at(const model::Point3D& centre, const model::Point3D& a, const model::Point3D& b) {
  const model::vec::Vector3 u = model::vec::sub(a, centre), v = model::vec::sub(b, centre);
  return std::acos(model::vec::dot(u, v) / (model::vec::length(u) * model::vec::length(v))) * 180.0 /
         std::numbers::pi;
}

TEST(HydrogenPlacement, LoneParentGoesAlongAnAxis) {
  const auto t = build({{6}, {1}}, {{0, 1}});
  // With no neighbour to steer by, the direction is fixed: along z by the bond length in 3D, along
  // x by one unit in 2D, so (1, 2) becomes (2, 2).
  expect_near(placed(t, 0, {{1, 2, 3}, {0, 0, 0}}, true), {1, 2, 3 + ch_length()});
  expect_near(placed(t, 0, {{1, 2, 0}, {0, 0, 0}}, false), {2, 2, 0});
}

TEST(HydrogenPlacement, Sp3ParentWithOneNeighbourMakesTheTetrahedralAngle) {
  const auto t = build({{6}, {6, Hybridization::Sp3}, {1}}, {{0, 1}, {1, 2}});
  const model::Point3D p{0, 0, 0}, n{-1.5, 0.2, 0.1};
  const model::Point3D h = placed(t, 1, {n, p, {0, 0, 0}}, true);
  EXPECT_NEAR(model::vec::length(h), ch_length(), 1e-9);
  // 109.471 degrees is the arc cosine of -1/3, the angle of a regular tetrahedron.
  EXPECT_NEAR(angle_at(p, h, n), 109.471, 1e-3);
}

TEST(HydrogenPlacement, Sp2ParentZigZagsAcrossADoubleBondOnly) {
  // N2 - N1 = P - H in 2D, N2 above the line N1-P.
  const std::vector<model::Point3D> rows{{-1.5, 0.866, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  const auto doubled =
      build({{6}, {6}, {6, Hybridization::Sp2}, {1}}, {{0, 1}, {1, 2, BondOrder::Double}, {2, 3}});
  const model::Point3D trans = placed(doubled, 2, rows, false);
  // The new atom ends up below the line, opposite N2. The point is one unit from the parent and
  // 120 degrees from the direction of N1, since its x of 0.5 is the negated cosine.
  expect_near(trans, {0.5, -std::sqrt(3.0) / 2, 0});

  // With a single bond in place of the double one the position of N2 is not used, and the 120
  // degree direction falls on the upper side, the same side as N2.
  const auto single = build({{6}, {6}, {6, Hybridization::Sp2}, {1}}, {{0, 1}, {1, 2}, {2, 3}});
  expect_near(placed(single, 2, rows, false), {0.5, std::sqrt(3.0) / 2, 0});
}

TEST(HydrogenPlacement, DegenerateNeighbourhoodsFallBack) {
  // A neighbour on top of the parent: the new atom sits on the parent.
  const auto one = build({{6}, {6, Hybridization::Sp3}, {1}}, {{0, 1}, {1, 2}});
  // The two rows are 0.001 apart, which already counts as coincident; the parent's own position is
  // returned instead of a direction scaled up from noise.
  expect_near(placed(one, 1, {{1, 1, 1}, {1, 1, 1.001}, {0, 0, 0}}, true), {1, 1, 1.001});

  // Two opposite neighbours: the new atom keeps its row.
  const auto two = build({{6}, {6}, {6}, {1}}, {{0, 2}, {1, 2}, {2, 3}});
  // The directions to (-1, 0, 0) and (1, 0, 0) cancel, leaving nothing to point away from. The
  // values 7, 8, 9 show that the atom's existing row is returned.
  expect_near(placed(two, 2, {{-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {7, 8, 9}}, true), {7, 8, 9});

  // Five or more neighbours: the origin.
  const auto crowded = build({{6}, {6}, {6}, {6}, {16}, {1}}, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 5}});
  // The new atom is itself the fifth neighbour. As the parent is at (5, 5, 5) and the atom's row
  // holds (1, 1, 1), the zeros can come from neither of them.
  expect_near(placed(crowded, 4, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {5, 5, 5}, {1, 1, 1}}, true),
              {0, 0, 0});
}

TEST(HydrogenPlacement, FlatStereocentreTakesTheSideOfItsTag) {
  // Three neighbours in the plane z = 0 around a centre at the origin.
  const std::vector<model::Point3D> rows{
      {1, 0, 0}, {-0.5, 0.866, 0}, {-0.5, -0.866, 0}, {0, 0, 0}, {0, 0, 0}};
  // Both tagged variants carry the same label "R", so the side can differ only through the chiral
  // tag, while the label's presence decides whether the tag is read.
  auto with = [&](ChiralTag tag, bool cip) {
    auto parts = build({{6}, {6}, {6}, {6}, {1}}, {{0, 3}, {1, 3}, {2, 3}, {3, 4}}).into_parts();
    parts.atoms[3].properties.chiral_tag = tag;
    if (cip) (void)parts.atoms[3].properties.props.insert("_CIPCode", model::properties::PropertyValue::from_str("R"));
    return *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  };
  // In a flat centre the neighbours give no side, so the tag picks one: clockwise goes below the
  // plane and counterclockwise above it. Without a label, (1, 0, 0) x (-0.5, 0.866, 0) points to
  // positive z, even with a clockwise tag.
  EXPECT_LT(placed(with(ChiralTag::TetrahedralCw, true), 3, rows, true)[2], 0.0);
  EXPECT_GT(placed(with(ChiralTag::TetrahedralCcw, true), 3, rows, true)[2], 0.0);
  // Without a CIP label the tag is not consulted: along e1 x e2.
  EXPECT_GT(placed(with(ChiralTag::TetrahedralCw, false), 3, rows, true)[2], 0.0);
}

TEST(HydrogenPlacement, FlatThreeNeighbourParentFillsTheWidestGap) {
  const auto t = build({{6}, {6}, {6}, {6}, {1}}, {{0, 3}, {1, 3}, {2, 3}, {3, 4}});
  // The neighbours lie at 0, 90 and 180 degrees, leaving gaps of 90, 90 and 180. The middle of the
  // widest is 270 degrees, which is (0, -1).
  expect_near(placed(t, 3, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false), {0, -1, 0});
}

TEST(HydrogenPlacement, LaterAdditionsAreNotNeighboursOfEarlierOnes) {
  // Two hydrogens on one carbon: the first sees only itself.
  const auto t = build({{6}, {1}, {1}}, {{0, 1}, {0, 2}});
  // The topology already contains both hydrogens, so the bond of the addition serves as the limit.
  // Bond 1 belongs to a later one, whose row is still a placeholder and must not steer this one.
  const HydrogenAddition first{AtomId(1), BondId(0), AtomId(0), true};
  const std::vector<model::Point3D> rows{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  auto r = place_hydrogen(t, first, 0, 0, "2D", false, rows);
  ASSERT_TRUE(r.has_value());
  expect_near(*r, {1, 0, 0});
  // The limit is inclusive: up to bond 1 both hydrogens are seen.
  const ActiveNeighbors seen = active_neighbors(t, AtomId(0), BondId(1));
  EXPECT_EQ(seen.count, 2u);
}

TEST(HydrogenPlacement, GeometryFailuresNameTheAdditionAndConformer) {
  const auto t = build({{6}, {6}, {6}, {1}}, {{0, 2}, {1, 2}, {2, 3}});
  // The NaN sits in the row of the first neighbour. The parent has two neighbours plus the new
  // atom, hence the words degree-three; 4 and 9 are simply the indices passed in.
  const std::vector<model::Point3D> rows{{NAN, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  auto r = place_hydrogen(t, last_added(t, 2), 4, 9, "3D", true, rows);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(
      r.error().message(),
      "cannot place hydrogen addition 4 in 3D conformer 9: degree-three first neighbor vector is not finite");
}

TEST(HydrogenPlacement, VectorHelpers) {
  // A zero vector has no direction, so these helpers return nothing for it instead of a result
  // full of NaN.
  EXPECT_FALSE(perpendicular({0, 0, 0}).has_value());
  const Vec3 p = *perpendicular({1, 2, 3});
  EXPECT_NEAR(model::vec::dot(p, {1, 2, 3}), 0.0, 1e-12);
  EXPECT_NEAR(model::vec::length(p), 1.0, 1e-12);
  EXPECT_FALSE(rotate_about_axis({1, 0, 0}, {0, 0, 0}, 1.0).has_value());
  // The axis has length 2, yet the rotated vector keeps length 1, so the axis counts for its
  // direction alone. A quarter turn about z takes x to y.
  expect_near(*rotate_about_axis({1, 0, 0}, {0, 0, 2}, std::numbers::pi / 2), {0, 1, 0});
  // Opposite vectors give exactly pi whatever their lengths.
  EXPECT_DOUBLE_EQ(*angle_between({1, 0, 0}, {-2, 0, 0}), std::numbers::pi);
  EXPECT_FALSE(angle_between({0, 0, 0}, {1, 0, 0}).has_value());
}

}  // namespace
}  // namespace brevantis::hydrogens
