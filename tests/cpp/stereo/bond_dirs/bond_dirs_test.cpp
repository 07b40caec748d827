#include <gtest/gtest.h>

#include <vector>

#include "stereo/bond_dirs/bond_dirs.hpp"

namespace brevantis::stereo::bond_dirs {
namespace {

using model::BondDirection;
using model::ChiralTag;

// A carbon centre (atom 0) with single bonds to the given neighbours, listed
// in bond order, the first bond carrying `direction` from the centre.
model::ChiralTag tag_of(std::vector<model::Point3D> neighbours, BondDirection direction, size_t wedged = 0) {
  std::vector<model::Atom> atoms{model::Atom::new_(AtomId(0), 6)};
  std::vector<model::Bond> bonds;
  model::Conformer3D drawing;
  drawing.coordinates.push_back({0, 0, 0});
  for (size_t k = 0; k < neighbours.size(); ++k) {
    atoms.push_back(model::Atom::new_(AtomId(k + 1), static_cast<uint8_t>(9 + k)));
    bonds.push_back(model::Bond::new_(BondId(k), AtomId(0), AtomId(k + 1), model::BondOrder::Single));
    drawing.coordinates.push_back(neighbours[k]);
  }
  bonds[wedged].direction = direction;
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(topology);
  auto assigned = assign_chiral_types_from_bond_dirs(*topology, &drawing, false);
  EXPECT_TRUE(assigned) << (assigned ? "" : assigned.error().message());
  return topology->atoms()[0].properties.chiral_tag;
}

TEST(ChiralTagsFromWedges, DrawnCentres) {
  const std::vector<model::Point3D> three{{1, 0, 0}, {-0.5, 0.866, 0}, {-0.5, -0.866, 0}};
  EXPECT_EQ(tag_of(three, BondDirection::BeginWedge), ChiralTag::TetrahedralCcw);
  EXPECT_EQ(tag_of(three, BondDirection::BeginDash), ChiralTag::TetrahedralCw);
  // The same drawing with the other two bonds numbered the other way round.
  EXPECT_EQ(tag_of({{1, 0, 0}, {-0.5, -0.866, 0}, {-0.5, 0.866, 0}}, BondDirection::BeginWedge),
            ChiralTag::TetrahedralCw);
  const std::vector<model::Point3D> four{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  EXPECT_EQ(tag_of(four, BondDirection::BeginWedge), ChiralTag::TetrahedralCcw);
  EXPECT_EQ(tag_of(four, BondDirection::BeginDash), ChiralTag::TetrahedralCw);
  // Two neighbours, or two drawn on top of each other, decide nothing.
  EXPECT_EQ(tag_of({{1, 0, 0}, {-1, 0, 0}}, BondDirection::BeginWedge), ChiralTag::Unspecified);
  EXPECT_EQ(tag_of({{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}, BondDirection::BeginWedge), ChiralTag::Unspecified);
}

TEST(ChiralTagsFromWedges, NeedsSwapOfThree) {
  EXPECT_FALSE(needs_swap_of_three(0.862, -0.862, -0.4975, -0.4975));
  EXPECT_TRUE(needs_swap_of_three(-0.862, 0.862, -0.4975, -0.4975));
  EXPECT_TRUE(needs_swap_of_three(0.5, -0.2, 1.0, 0.0));
}

}  // namespace
}  // namespace brevantis::stereo::bond_dirs
