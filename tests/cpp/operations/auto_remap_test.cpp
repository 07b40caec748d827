/*
 * Checks that rows tied to atoms and bonds follow a topology edit: coordinates and SDF property
 * lists are remapped through a recorded mapping. The source is a six-atom chain whose rows hold
 * their own index, so a surviving value tells which old row it came from. Every test goes through
 * `edit`, which checks the topology out, stages a new one, records the mapping and calls
 * `auto_remap`, in that order. The outcome is read from the surviving values, from blocks shared
 * by pointer, or from the error text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "molecule_fixtures.hpp"
#include "operations/context.hpp"

namespace brevantis::operations {
namespace {

using Result = std::expected<void, OperationError>;
using model::topology::TopologyMapping;

const MoleculeOpSpec& edit_spec() { return operation_spec("with_hydrogens_with_params"); }

// Bond i joins atoms i and i + 1, so chain(6) has five bonds, 0-1 up to 4-5. The test `i + 1 < n`
// keeps n = 0 from wrapping round, and n = 0 or 1 gives no bonds.
model::TopologyBlock chain(size_t n) {
  std::vector<model::Bond> bonds;
  for (size_t i = 0; i + 1 < n; ++i) bonds.push_back(model::testing::bond(i, i, i + 1));
  return *model::TopologyBlock::from_parts(model::testing::atoms(n), std::move(bonds), {}, {});
}

// A six-atom chain with one 3D conformer (x = row index) and an atom and a
// bond SDF list (value = row index).
Molecule hexane() {
  model::properties::MoleculeProperties props;
  auto list = [](model::properties::SdfPropertyListTarget target, size_t rows) {
    model::properties::SdfPropertyList l{target, model::properties::PropertyText("idx"), {}};
    l.values.resize(rows);
    for (size_t i = 0; i < rows; ++i) l.values[i].emplace(model::properties::PropertyValue::from_int(int32_t(i)));
    return l;
  };
  props.sdf_property_lists = {list(model::properties::SdfPropertyListTarget::Atom, 6),
                              list(model::properties::SdfPropertyListTarget::Bond, 5)};
  return Molecule::from_owned_parts(chain(6), testing::one_3d_conformer(6), std::move(props));
}

// Atoms 2 and 5 removed: old atoms 0, 1, 3, 4 and old bond 0 (0-1) and 3 (3-4)
// survive.
TopologyMapping without_atoms_2_and_5() {
  // The first list gives the new index of each old atom and the second the old index of each new
  // one; the last two do the same for bonds. Old atom 3 becomes new atom 2, and old bond 3 becomes
  // new bond 1. Bonds 1, 2 and 4 go because each touches atom 2 or 5.
  return TopologyMapping{{0, 1, std::nullopt, 2, 3, std::nullopt},
                         {0, 1, 3, 4},
                         {0, std::nullopt, std::nullopt, 1, std::nullopt},
                         {0, 3}};
}

// Stages `topology`, records `mapping` and remaps.
auto edit(model::TopologyBlock topology, std::optional<TopologyMapping> mapping) {
  // The lambda is mutable because it moves its captures out, so each callable built here is good
  // for one run.
  return [topology = std::move(topology),
          mapping = std::move(mapping)](OperationContext& ctx) mutable -> Result {
    // Staging needs a checkout first; the old topology itself is not used.
    auto old = ctx.checkout_topology();
    if (!old) return std::unexpected(old.error());
    if (auto r = ctx.stage_topology(std::move(topology)); !r) return r;
    if (mapping) ctx.record_mapping(std::move(*mapping));
    return ctx.auto_remap();
  };
}

TEST(AutoRemap, RemovedAtomsTakeTheirRowsAway) {
  const Molecule source = hexane();
  auto result =
      run_copy_operation(source, edit_spec(),
                         edit(*model::TopologyBlock::from_parts(
                                  model::testing::atoms(4), model::testing::bonds({{0, 1}, {2, 3}}), {}, {}),
                              without_atoms_2_and_5()));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  std::vector<double> xs;
  for (const auto& row : result->coordinates().conformers_3d[0].coordinates) xs.push_back(row[0]);
  EXPECT_EQ(xs, (std::vector<double>{0, 1, 3, 4}));
  const auto& lists = result->properties().sdf_property_lists;
  auto ints = [](const model::properties::SdfPropertyList& l) {
    std::vector<int32_t> out;
    // An empty or non-integer value becomes -1, which can't be mistaken for a row index.
    for (const auto& v : l.values) out.push_back(v ? v->as_int().value_or(-1) : -1);
    return out;
  };
  EXPECT_EQ(ints(lists[0]), (std::vector<int32_t>{0, 1, 3, 4}));
  EXPECT_EQ(ints(lists[1]), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(source.coordinates().conformers_3d[0].coordinates.size(), 6u);
}

TEST(AutoRemap, IdentityEditSharesCoordinatesAndProperties) {
  const Molecule source = hexane();
  // The staged topology is a new block, but the mapping moves no row, so the other two blocks can
  // be shared rather than rebuilt.
  auto result = run_copy_operation(source, edit_spec(), edit(chain(6), TopologyMapping::identity(6, 5)));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->blocks().coordinates, source.blocks().coordinates);
  EXPECT_EQ(result->blocks().properties, source.blocks().properties);
}

TEST(AutoRemap, AppendedAtomsNeedCoordinatesOnlyWhenConformersExist) {
  // One atom and one bond beyond the old six and five, which fits chain(7).
  const auto appended = TopologyMapping::identity_with_appended(6, 5, 1, 1);
  auto refused = run_copy_operation(hexane(), edit_spec(), edit(chain(7), appended));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "operation `with_hydrogens_with_params` appends atoms to populated conformers "
            "without complete coordinates");

  // Without conformers there is no row to fill in for the new atom, so the same edit passes.
  const Molecule bare = Molecule::from_owned_parts(chain(6), {}, {});
  auto bare_result = run_copy_operation(bare, edit_spec(), edit(chain(7), appended));
  ASSERT_TRUE(bare_result.has_value());
  EXPECT_TRUE(bare_result->coordinates().conformers_3d.empty());

  // Coordinates the body staged itself are taken as they are.
  auto staged = run_copy_operation(hexane(), edit_spec(), [&](OperationContext& ctx) -> Result {
    auto coords = *ctx.checkout_coordinates();
    // The seventh row makes the conformer complete for chain(7) before the remap looks at it.
    coords.conformers_3d[0].coordinates.push_back({9, 9, 9});
    EXPECT_TRUE(ctx.stage_coordinates(std::move(coords)));
    return edit(chain(7), appended)(ctx);
  });
  ASSERT_TRUE(staged.has_value());
  EXPECT_EQ(staged->coordinates().conformers_3d[0].coordinates.back(), (model::Point3D{9, 9, 9}));
}

TEST(AutoRemap, ContractViolations) {
  MoleculeOpSpec topology_remap = edit_spec();
  // Topology is the source of the remap, so a mask that names it is refused even with a valid
  // mapping.
  topology_remap.auto_remap = kTopologyBlock | kCoordinatesBlock;
  auto bad_mask =
      run_copy_operation(hexane(), topology_remap, edit(chain(6), TopologyMapping::identity(6, 5)));
  EXPECT_EQ(bad_mask.error().message(),
            "operation `with_hydrogens_with_params` cannot auto-remap "
            "non-dependent-state: only coordinates and properties support generic "
            "topology remap");

  auto unmapped = run_copy_operation(hexane(), edit_spec(), edit(chain(6), std::nullopt));
  EXPECT_EQ(unmapped.error().message(),
            "operation `with_hydrogens_with_params` violates mapping requirement "
            "Required: auto-remap requires a recorded mapping");

  // The identity mapping keeps the blocks and the other one rewrites them, yet both must count as
  // an applied remap, or a second call would go through.
  for (auto mapping : {TopologyMapping::identity(6, 5), without_atoms_2_and_5()}) {
    const bool identity = mapping == TopologyMapping::identity(6, 5);
    auto twice = run_copy_operation(hexane(), edit_spec(), [&](OperationContext& ctx) -> Result {
      auto first = edit(identity ? chain(6) : chain(4), mapping)(ctx);
      EXPECT_TRUE(first.has_value());
      return ctx.auto_remap();
    });
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(
        twice.error().message(),
        "operation `with_hydrogens_with_params` cannot auto-remap coordinates: remap was already applied");
  }
}

}  // namespace
}  // namespace brevantis::operations
