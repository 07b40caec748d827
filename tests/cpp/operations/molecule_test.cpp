/*
 * Checks how a Molecule is assembled from blocks, what a clone shares with its source, and how
 * long blocks live once handed out. It also covers MoleculeBuilder, which numbers and validates
 * conformers as they are added, and record_source_order, which fills in the order in which
 * conformers came. Most block comparisons are on shared pointers, so they test sharing and not
 * equal content. The molecules come from the shared fixtures, where propane carries ring info and
 * a valence cache that are both valid.
 */
#include "model/properties/property_errors.hpp"
#include "operations/molecule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "molecule_fixtures.hpp"
#include "operations/molecule_builder.hpp"
#include "operations/operation_errors.hpp"

namespace brevantis::operations {
namespace {

using model::CoordinateDimension;

TEST(Molecule, SourceDimensionTagIsDerivedOnlyWhenAbsent) {
  struct Case {
    const char* name;
    model::CoordinateBlock block;
    std::optional<CoordinateDimension> expected;
  };
  model::CoordinateBlock both = testing::one_3d_conformer(3);
  both.conformers_2d.push_back(model::Conformer2D{0, {{0, 0}, {1, 0}, {2, 0}}, {}});
  // The 2D conformer is listed first here, yet the derived tag is still 3D: the choice goes by
  // which kinds are present, not by their order.
  both.source_conformer_order = {CoordinateDimension::TwoD, CoordinateDimension::ThreeD};
  model::CoordinateBlock planar_only;
  planar_only.conformers_2d.push_back(model::Conformer2D{0, {{0, 0}, {1, 0}, {2, 0}}, {}});
  model::CoordinateBlock tagged = planar_only;
  // The tag deliberately disagrees with the only conformer, which is 2D, so a tag derived afresh
  // would show as TwoD.
  tagged.source_coordinate_dim = CoordinateDimension::ThreeD;
  Case cases[] = {
      {"one 3D conformer", testing::one_3d_conformer(3), CoordinateDimension::ThreeD},
      {"3D wins over 2D", both, CoordinateDimension::ThreeD},
      {"2D only", planar_only, CoordinateDimension::TwoD},
      {"a set tag stays", tagged, CoordinateDimension::ThreeD},
      {"no conformer", model::CoordinateBlock{}, std::nullopt},
  };
  for (Case& c : cases) {
    // The block is moved out of the case, which is why the loop variable is not const; name and
    // expected stay usable for the messages and checks.
    Molecule m = Molecule::from_owned_parts(testing::propane_topology(), std::move(c.block), {});
    EXPECT_EQ(m.coordinates().source_coordinate_dim, c.expected) << c.name;
    // Building from owned parts alone marks no derived state as valid.
    EXPECT_EQ(m.derived_cache().validity, kNoDerivedStates) << c.name;
  }
}

TEST(Molecule, FromBlocksKeepsOnlyAnInitializedRingSeed) {
  Molecule seeded = testing::propane();
  EXPECT_EQ(seeded.derived_cache().validity, kRingInfo | kValenceCache);
  EXPECT_NE(seeded.derived_cache().valid_ring_info_a(), nullptr);

  rings::RingInfo unready;  // not initialized
  Molecule unseeded = Molecule::from_blocks(testing::propane_topology(), {}, {}, unready, std::nullopt);
  EXPECT_EQ(unseeded.derived_cache().validity, kNoDerivedStates);
  // The uninitialized record is dropped altogether, not just stored with its validity bit off.
  EXPECT_FALSE(unseeded.derived_cache().ring_info_a.has_value());
  EXPECT_EQ(unseeded.derived_cache().valid_valence_cache(), nullptr);
}

TEST(Molecule, CloneSharesEveryBlockAndCopiesTheCache) {
  Molecule source = testing::propane();
  // The cache is filled before cloning, so the equality check below compares a real value and not
  // two empty caches. The lambda assigns the optional and returns the number it now holds.
  ASSERT_TRUE(source.with_descriptor_query_cache(
      [](DescriptorQueryCache& c) { return *(c.crippen_logp_total = 2.0); }));
  Molecule clone = source.clone();
  EXPECT_EQ(clone.blocks().topology, source.blocks().topology);
  EXPECT_EQ(clone.blocks().coordinates, source.blocks().coordinates);
  EXPECT_EQ(clone.blocks().properties, source.blocks().properties);
  EXPECT_EQ(clone.blocks().derived_cache, source.blocks().derived_cache);
  EXPECT_EQ(clone.descriptor_query_cache(), source.descriptor_query_cache());
  // The clone's cache is its own.
  ASSERT_TRUE(clone.with_descriptor_query_cache([](DescriptorQueryCache& c) { return *(c.crippen_logp_total = 5.0); }));
  // Writing 5.0 through the clone leaves the source at 2.0, even though both still share their
  // blocks.
  EXPECT_EQ(source.descriptor_query_cache().crippen_logp_total, 2.0);
}

// A new molecule's blocks are made together, yet each one handed out keeps
// itself alive on its own: the molecule and the other blocks may go first.
TEST(Molecule, EachBlockOutlivesTheMoleculeAndItsSiblings) {
  std::shared_ptr<const model::TopologyBlock> topology;
  std::shared_ptr<const model::CoordinateBlock> coordinates;
  std::shared_ptr<const DerivedCache> derived;
  {
    // The inner scope destroys the molecule, leaving the three pointers taken from it as the
    // remaining owners.
    Molecule m = Molecule::from_owned_parts(testing::propane_topology(), testing::one_3d_conformer(3), {});
    topology = m.blocks().topology;
    coordinates = m.blocks().coordinates;
    derived = m.blocks().derived_cache;
  }
  // With the sibling blocks released as well, the topology must be kept alive by its own pointer;
  // otherwise the reads below would touch freed memory.
  coordinates.reset();
  derived.reset();
  EXPECT_EQ(topology->atom_count(), 3u);
  EXPECT_EQ(topology->bond_count(), 2u);
}

TEST(MoleculeBuilder, NumbersConformersPerDimensionAndRecordsTheirOrder) {
  const std::vector<model::Point3D> rows{{0, 0, 0}, {1, 0, 0}};
  MoleculeBuilder builder(2);
  std::vector<uint64_t> ids;
  for (auto dim : {CoordinateDimension::ThreeD, CoordinateDimension::ThreeD, CoordinateDimension::ThreeD,
                   CoordinateDimension::TwoD}) {
    auto id = builder.add_conformer(dim, rows);
    ASSERT_TRUE(id.has_value());
    ids.push_back(*id);
  }
  // Ids count separately for each dimension: the three 3D conformers get 0, 1 and 2, and the 2D
  // one starts again at 0.
  EXPECT_EQ(ids, (std::vector<uint64_t>{0, 1, 2, 0}));
  EXPECT_TRUE(builder.coordinates().conformers_3d[2].is_3d);
  // Rows always come in with three values; a 2D conformer keeps x and y.
  EXPECT_EQ(builder.coordinates().conformers_2d[0].coords[1], (model::Point2D{1, 0}));
  EXPECT_EQ(builder.coordinates().source_conformer_order,
            (std::vector<CoordinateDimension>{CoordinateDimension::ThreeD, CoordinateDimension::ThreeD,
                                              CoordinateDimension::ThreeD, CoordinateDimension::TwoD}));
}

TEST(MoleculeBuilder, SourceOrderIsRebuiltOnlyFromOneDimension) {
  model::CoordinateBlock one_kind = testing::one_3d_conformer(2);
  one_kind.conformers_3d.push_back(one_kind.conformers_3d[0]);
  one_kind.conformers_2d.push_back(model::Conformer2D{});
  // Called after the conformer has been appended, with the dimension of that new one. The two
  // earlier conformers are both 3D, so their order is certain and the list becomes 3D, 3D, 2D.
  record_source_order(one_kind, CoordinateDimension::TwoD);
  EXPECT_EQ(one_kind.source_conformer_order,
            (std::vector<CoordinateDimension>{CoordinateDimension::ThreeD, CoordinateDimension::ThreeD,
                                              CoordinateDimension::TwoD}));

  model::CoordinateBlock mixed = one_kind;
  mixed.source_conformer_order.reset();
  // Before this append there were two 3D conformers and one 2D with no recorded order. Their
  // sequence cannot be recovered, so the list stays absent rather than being guessed.
  mixed.conformers_3d.push_back(mixed.conformers_3d[0]);
  record_source_order(mixed, CoordinateDimension::ThreeD);
  EXPECT_FALSE(mixed.source_conformer_order.has_value());
}

TEST(MoleculeBuilder, RejectsWrongRowCountsAndNonFiniteValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    CoordinateDimension dim;
    std::vector<model::Point3D> rows;
    const char* message;
  };
  std::vector<model::Point3D> five(5, model::Point3D{0, 0, 0});
  // Returns a copy of the five zero rows with one value replaced; axis 0, 1 and 2 are x, y and z,
  // as the expected messages show.
  auto with = [&](size_t row, size_t axis, double v) {
    auto rows = five;
    rows[row][axis] = v;
    return rows;
  };
  const Case cases[] = {
      {CoordinateDimension::ThreeD, with(4, 1, nan),
       "3D conformer 0 atom row 4 has a non-finite y coordinate"},
      {CoordinateDimension::ThreeD, with(2, 2, inf),
       "3D conformer 0 atom row 2 has a non-finite z coordinate"},
      // A 2D conformer ignores the third value of a row.
      {CoordinateDimension::TwoD, with(3, 0, -inf),
       "2D conformer 0 atom row 3 has a non-finite x coordinate"},
      {CoordinateDimension::TwoD, {{0, 0, 0}}, "2D conformer 0 has 1 coordinate rows, expected 5"},
  };
  for (const Case& c : cases) {
    // A new builder per case keeps the conformer number in the message at 0 and lets the checks
    // below require that nothing was added.
    MoleculeBuilder builder(5);
    auto r = builder.add_conformer(c.dim, c.rows);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().kind(), "InvalidCoordinates");
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_TRUE(builder.coordinates().conformers_3d.empty());
    EXPECT_TRUE(builder.coordinates().conformers_2d.empty());
  }
  MoleculeBuilder planar(5);
  // The NaN sits in the z value, which a 2D conformer does not use, so the same input that would
  // fail as 3D is accepted.
  EXPECT_TRUE(planar.add_conformer(CoordinateDimension::TwoD, with(0, 2, nan)).has_value());
}

}  // namespace
}  // namespace brevantis::operations
