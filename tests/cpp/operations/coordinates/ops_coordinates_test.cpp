/*
 * Exercises the coordinate edits of a three-atom propane: installing a 2D block, replacing, adding
 * and clearing 3D conformers, and moving a single atom. A test hands a hand-made CoordinateBlock
 * to propane_with, runs one edit, and compares the resulting coordinates, source order and derived
 * cache. Refused row edits carry the kind CoordinateInput and pass through input_failure, while
 * refused atom moves carry the kind Transform and a cause. The with_ edits leave their source
 * alone and return a new molecule; the edits whose names end in an underscore change the receiver.
 */
#include "model/properties/property_errors.hpp"
#include "operations/coordinates/ops_coordinates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../molecule_fixtures.hpp"
#include "operations/operation_errors.hpp"

namespace brevantis::operations {
namespace {

using model::CoordinateDimension;
using Order = std::vector<CoordinateDimension>;
// Serves only as an input value. NaN compares unequal even to itself, so the tests look at the
// error text instead of comparing coordinates with it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Propane with the given conformers and conformer order; the derived cache
// holds flag-only state 6, which every edit here invalidates.
Molecule propane_with(model::CoordinateBlock coordinates) {
  const Molecule base = testing::propane();
  MoleculeBlocks blocks = base.blocks();
  blocks.coordinates = std::make_shared<const model::CoordinateBlock>(std::move(coordinates));
  // The cache is cloned because the block set takes it as a pointer to const. Or-ing the flag in
  // keeps whatever the fixture already marks valid, and a later is_valid(kCoordinatesState) that
  // returns false then shows that the edit cleared it.
  DerivedCache derived = base.derived_cache().clone();
  derived.validity |= kCoordinatesState;
  blocks.derived_cache = std::make_shared<const DerivedCache>(std::move(derived));
  return Molecule::from_block_set(std::move(blocks));
}

// Two conformers of each layout, pushed in the same sequence as the order list: ids 4, 0, 3, 9
// against ThreeD, TwoD, TwoD, ThreeD. The 3D ids 4 and 9 differ from their positions 0 and 1, so a
// lookup by position instead of by id would be noticed. Conformer 4 is the only one flagged 3D,
// and a test that clears its flag leaves none.
model::CoordinateBlock mixed_block() {
  model::CoordinateBlock b;
  b.conformers_3d.push_back({4, true, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{"energy", "1"}}});
  b.conformers_2d.push_back({0, {{0, 0}, {1, 0}, {2, 0}}, {}});
  b.conformers_2d.push_back({3, {{0, 1}, {1, 1}, {2, 1}}, {}});
  b.conformers_3d.push_back({9, false, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}, {}});
  b.source_conformer_order = Order{CoordinateDimension::ThreeD, CoordinateDimension::TwoD,
                                   CoordinateDimension::TwoD, CoordinateDimension::ThreeD};
  b.source_coordinate_dim = CoordinateDimension::ThreeD;
  return b;
}

// Nine different values, so a swapped row or column changes the result.
const CoordinateRows kRows3D{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

// Returns the message of a refused edit, or an empty string after recording a failure if the edit
// succeeded. It uses EXPECT because the ASSERT macros return without a value and so cannot stand
// in a function returning a string; the early return keeps error() from being read on a result
// that holds a molecule.
std::string input_failure(const std::expected<Molecule, OperationError>& r) {
  EXPECT_FALSE(r.has_value());
  if (r.has_value()) return "";
  EXPECT_EQ(r.error().kind(), "CoordinateInput");
  return r.error().message();
}

// The count comes first, then the length of every row, then the values. The first case has two
// rows and also wrong lengths, yet reports the count. The second has NaN in row 0 but reports the
// short row 2, so lengths are checked to the end before values. The third has two bad values in
// row 1 and reports the earlier column, counted from zero.
TEST(CoordinateInput, RowChecksComeInTheirOrder) {
  // No conformer is stored, so the expected 3 in the messages can come only from the atoms.
  const Molecule m = propane_with({});
  struct Case {
    const char* what;
    CoordinateRows rows;
    std::string message;
  };
  const Case cases[] = {
      {"row count before row length", {{1, 2}, {1}}, "3D coordinates row count mismatch: expected 3, got 2"},
      {"row length anywhere before a non-finite value",
       {{kNaN, 0, 0}, {0, 0, 0}, {0, 0}},
       "3D coordinates must have shape (num_atoms, 3); row 2 has 2 columns"},
      {"first non-finite value",
       {{0, 0, 0}, {0, kInf, kNaN}, {0, 0, 0}},
       "3D coordinates contains a non-finite value at row 1, column 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input_failure(m.with_only_3d_conformer_with_params(c.rows, {})),
              "coordinate input error: " + c.message)
        << c.what;
  }
}

// Rows of two and three columns may be mixed in one block. RequireZero accepts a z of 1e-13 and
// refuses 2e-12, so its tolerance lies between them, and the refused value is printed as a plain
// decimal. The Error policy refuses a third column even when its z is 0.
TEST(CoordinateInput, TwoDRowsFollowTheZPolicy) {
  const Molecule m = propane_with({});
  const CoordinateRows tiny_z{{0, 0, 1e-13}, {1, 0, 0}, {2, 0}};
  auto ok = m.with_2d_coordinate_block_with_params(tiny_z, {.z_policy = CoordinateZPolicy::RequireZero});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->coordinates().conformers_2d[0].coords[2], (model::Point2D{2, 0}));
  EXPECT_EQ(input_failure(m.with_2d_coordinate_block_with_params(
                {{0, 0}, {1, 0, 2e-12}, {2, 0}}, {.z_policy = CoordinateZPolicy::RequireZero})),
            "coordinate input error: 2D coordinates require zero z values but row 1 has z=0.000000000002");
  EXPECT_EQ(input_failure(m.with_2d_coordinate_block_with_params({{0, 0}, {1, 0, 0}, {2, 0}},
                                                                 {.z_policy = CoordinateZPolicy::Error})),
            "coordinate input error: 2D coordinates received 3 columns while z_policy='error'");
  EXPECT_EQ(
      input_failure(m.with_2d_coordinate_block_with_params({{0, 0}, {1}, {2, 0}}, {})),
      "coordinate input error: 2D coordinates must have shape (num_atoms, 2 or 3); row 1 has 1 columns");
}

TEST(CoordinateInput, TwoDBlockReplacesEveryLayout) {
  const Molecule source = propane_with(mixed_block());
  auto r = source.with_2d_coordinate_block_with_params({{0, 0}, {1, 1}, {2, 2}}, {});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const auto& c = r->coordinates();
  ASSERT_EQ(c.conformers_2d.size(), 1u);
  EXPECT_EQ(c.conformers_2d[0].id, 0u);
  // The old list ThreeD, TwoD, TwoD, ThreeD loses its two TwoD entries and gets one new TwoD at
  // the end.
  EXPECT_EQ(c.source_conformer_order,
            (Order{CoordinateDimension::ThreeD, CoordinateDimension::ThreeD, CoordinateDimension::TwoD}));
  EXPECT_EQ(c.conformers_3d, source.coordinates().conformers_3d);
  EXPECT_FALSE(r->derived_cache().is_valid(kCoordinatesState));
  EXPECT_EQ(r->blocks().topology, source.blocks().topology);
  EXPECT_EQ(r->blocks().properties, source.blocks().properties);
  EXPECT_EQ(source.coordinates(), mixed_block());
}

TEST(CoordinateInput, ReplacingRowsEmptiesPropertiesAndRederivesTheDimension) {
  // With the flag of conformer 4 cleared, neither 3D conformer is flagged 3D, although the block
  // still states ThreeD. The edit must work the dimension out again from the flags, which gives
  // TwoD.
  model::CoordinateBlock flat = mixed_block();
  flat.conformers_3d[0].is_3d = false;
  const Molecule source = propane_with(flat);
  auto r = source.with_3d_coordinates_with_params(kRows3D, {.conformer_id = 4});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->coordinates().conformers_3d[0].coordinates[2], (model::Point3D{7, 8, 9}));
  EXPECT_TRUE(r->coordinates().conformers_3d[0].props.empty());
  EXPECT_EQ(r->coordinates().source_coordinate_dim, CoordinateDimension::TwoD);

  // The 2 in the message counts conformers of one layout, as the block holds four in all.
  EXPECT_EQ(input_failure(source.with_3d_coordinates_with_params(kRows3D, {.conformer_id = 5})),
            "coordinate input error: no 3D conformer with id 5; 2 conformers stored");
}

TEST(CoordinateInput, ClearingThreeDConformers) {
  auto mixed = propane_with(mixed_block()).with_cleared_3d_conformers();
  ASSERT_TRUE(mixed.has_value());
  EXPECT_TRUE(mixed->coordinates().conformers_3d.empty());
  EXPECT_EQ(mixed->coordinates().conformers_2d.size(), 2u);
  EXPECT_EQ(mixed->coordinates().source_conformer_order,
            (Order{CoordinateDimension::TwoD, CoordinateDimension::TwoD}));
  EXPECT_EQ(mixed->coordinates().source_coordinate_dim, CoordinateDimension::TwoD);

  Molecule only_3d = testing::propane();
  // The fixture is left with no conformer of either layout, so the dimension becomes empty rather
  // than TwoD.
  ASSERT_TRUE(only_3d.clear_3d_conformers_().has_value());
  EXPECT_TRUE(only_3d.coordinates().conformers_3d.empty());
  EXPECT_EQ(only_3d.coordinates().source_coordinate_dim, std::nullopt);
}

TEST(CoordinateInput, OnlyAndAddedConformers) {
  // Neither a source order nor a dimension is set here. Adding a 3D conformer makes the block
  // mixed, so the result must spell out the order, with the 2D conformer that was there first.
  model::CoordinateBlock two_d;
  two_d.conformers_2d.push_back({0, {{0, 0}, {1, 0}, {2, 0}}, {}});
  const Molecule source = propane_with(two_d);
  auto only = source.with_only_3d_conformer_with_params(kRows3D, {.is_3d = false});
  ASSERT_TRUE(only.has_value()) << only.error().message();
  ASSERT_EQ(only->coordinates().conformers_3d.size(), 1u);
  EXPECT_EQ(only->coordinates().conformers_3d[0].id, 0u);
  EXPECT_EQ(only->coordinates().source_coordinate_dim, CoordinateDimension::TwoD);
  EXPECT_EQ(only->coordinates().source_conformer_order,
            (Order{CoordinateDimension::TwoD, CoordinateDimension::ThreeD}));

  Molecule receiver = propane_with(mixed_block());
  ASSERT_TRUE(receiver.add_3d_conformer_with_params_(kRows3D, {}).has_value());
  // The new id is one past the stored 9, not the number of 3D conformers, which was 2.
  EXPECT_EQ(receiver.coordinates().conformers_3d.back().id, 10u);
  EXPECT_EQ(receiver.coordinates().source_conformer_order->back(), CoordinateDimension::ThreeD);
  EXPECT_EQ(receiver.coordinates().source_coordinate_dim, CoordinateDimension::ThreeD);

  model::CoordinateBlock full;
  // The stored id is the largest uint64_t, so no next id exists. The edit must refuse instead of
  // wrapping round to 0.
  full.conformers_3d.push_back(
      {std::numeric_limits<uint64_t>::max(), true, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}});
  Molecule overflowing = propane_with(full);
  // Copied before the call, because a refused in-place edit must leave the receiver's coordinates
  // and derived cache as they were.
  const MoleculeBlocks before = overflowing.blocks();
  auto r = overflowing.add_3d_conformer_with_params_(kRows3D, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "coordinate input error: 3D conformer identifier overflow after 18446744073709551615");
  EXPECT_EQ(overflowing.blocks().coordinates, before.coordinates);
  EXPECT_EQ(overflowing.blocks().derived_cache, before.derived_cache);
}

TEST(AtomPosition, ChecksTheAtomThenTheValuesThenTheConformer) {
  model::CoordinateBlock flat = mixed_block();
  flat.conformers_3d[0].is_3d = false;
  const Molecule m = propane_with(flat);
  struct Case {
    size_t atom;
    model::Point3D position;
    std::optional<uint64_t> conformer;
    std::string message;
  };
  // Conformer 4 exists, so the first two cases fail on the atom and on the values. Atom 3 is one
  // past the last index, and its error wins over the NaN beside it; the second case names y, the
  // first bad axis, and not z. Without an id a conformer flagged 3D is wanted, and this block has
  // none although it stores two.
  const Case cases[] = {
      {3, {kNaN, 0, 0}, 4, "atom 3 in role atom is out of range for 3 atoms"},
      {0, {1.0, kNaN, kInf}, 4, "point position has a non-finite y coordinate"},
      {0, {1, 2, 3}, std::nullopt, "coordinate block has no 3D conformer"},
      {0, {1, 2, 3}, 5, "3D conformer id 5 was not found"},
  };
  for (const Case& c : cases) {
    auto r = m.with_atom_position_with_params(c.atom, c.position, {.conformer_id = c.conformer});
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().kind(), "Transform");
    EXPECT_EQ(r.error().message(), "coordinate transform failed: " + c.message);
    // The outer error adds its prefix to the message, while the cause keeps the bare text.
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(r.error().cause()->message(), c.message);
  }
  // A conformer not flagged 3D is reached by its id.
  auto moved = m.with_atom_position_with_params(1, {7, 8, 9}, {.conformer_id = 4});
  ASSERT_TRUE(moved.has_value()) << moved.error().message();
  EXPECT_EQ(moved->coordinates().conformers_3d[0].coordinates[1], (model::Point3D{7, 8, 9}));
  EXPECT_EQ(moved->coordinates().conformers_3d[0].coordinates[0], flat.conformers_3d[0].coordinates[0]);
}

TEST(AtomPosition, ClearsComputedPropertiesAndTheDescriptorCache) {
  Molecule receiver = testing::propane();
  // Filling one entry first gives the later empty() check something to prove.
  ASSERT_TRUE(receiver.with_descriptor_query_cache(
      [](DescriptorQueryCache& c) { return *(c.labute_asa_total = 1.0); }));
  ASSERT_TRUE(receiver.set_atom_position_with_params_(2, {0, 1, 0}, {}).has_value());
  EXPECT_EQ(receiver.coordinates().conformers_3d[0].coordinates[2], (model::Point3D{0, 1, 0}));
  EXPECT_EQ(receiver.coordinates().source_coordinate_dim, CoordinateDimension::ThreeD);
  EXPECT_EQ(receiver.topology().atoms()[0].properties.props.get("_CIPCode"), nullptr);
  EXPECT_TRUE(receiver.descriptor_query_cache().empty());
}

}  // namespace
}  // namespace brevantis::operations
