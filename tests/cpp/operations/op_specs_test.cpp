/*
 * Checks the operation declarations against rules they all share, then the set arithmetic of the
 * flag types they are built from, and last the debug text of a declaration. The first test walks
 * the whole table and also looks each entry up by name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "operations/op_spec.hpp"

namespace brevantis::operations {
namespace {

TEST(OperationSpecs, DeclarationsKeepTheirSharedInvariants) {
  const auto specs = operation_specs();
  // Adding or removing a declaration changes this count, and a new first or last entry also
  // changes the two names below.
  ASSERT_EQ(specs.size(), 46u);
  EXPECT_EQ(specs.front().method, "with_atom_property");
  EXPECT_EQ(specs.back().method, "with_2d_coordinates_with_params");
  std::set<std::string_view> methods;
  for (const MoleculeOpSpec& spec : specs) {
    // insert reports false for a name already seen; names must be unique because lookup goes by
    // name.
    EXPECT_TRUE(methods.insert(spec.method).second) << spec.method;
    EXPECT_EQ(spec.may_mutate, spec.access.write) << spec.method;
    EXPECT_EQ(spec.semantic_preconditions.bits, 0) << spec.method;
    // Only coordinates and properties follow a topology edit on their own.
    EXPECT_TRUE(includes(kCoordinatesBlock | kPropertiesBlock, spec.auto_remap)) << spec.method;
    EXPECT_TRUE(spec.status.kind() == "Native" || spec.status.kind() == "Experimental") << spec.method;
    // Compares addresses: lookup must return the table's own entry, not an equal copy.
    EXPECT_EQ(find_operation_spec(spec.method), &spec);
  }
  EXPECT_EQ(find_operation_spec("no_such_operation"), nullptr);
}

TEST(OperationSpecs, FlagSetsCombineAsSets) {
  struct Case {
    const char* name;
    DerivedState value;
    uint16_t bits;
  };
  // The bits follow from the members: ring info is 0x01 and the valence cache 0x04, so their union
  // is 0x05, and taking both from 0xff leaves 0xfa. Subtracting a member that is not in the set
  // changes nothing, unlike subtraction of integers.
  const Case cases[] = {
      {"union", kRingInfo | kValenceCache, 0x05},
      {"difference", kAllDerivedStates - kRingInfo - kValenceCache, 0xfa},
      {"difference of a missing member", kRingInfo - kRingFamilies, 0x01},
      {"intersection", (kRingInfo | kRingFamilies) & (kRingFamilies | kValenceCache), 0x02},
      {"flag-only states", kEmbeddedCoordinatesState | kCanonicalTautomerState | kCoordinatesState | kStereoPerceptionState, 0xf0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.bits, c.bits) << c.name;
  EXPECT_EQ(kAllBlocks.bits, 0x0f);
  EXPECT_TRUE(intersects(kAllBlocks, kPropertiesBlock));
  EXPECT_FALSE(intersects(kTopologyBlock, kDerivedCacheBlock));
  // The first argument is the containing set and the second the contained one; the next check
  // swaps the two and fails to include. The empty set is included in any set.
  EXPECT_TRUE(includes(kCoordinatesBlock | kPropertiesBlock, kPropertiesBlock));
  EXPECT_FALSE(includes(kPropertiesBlock, kCoordinatesBlock | kPropertiesBlock));
  EXPECT_TRUE(includes(kPropertiesBlock, kNoBlocks));
}

TEST(OperationSpecs, DebugTextsOfTheContractValues) {
  const BlockAccess access{BlockSet{3}, BlockSet{2}};
  EXPECT_EQ(debug_string(access), "BlockAccess { read: BlockSet(3), write: BlockSet(2) }");
  // The second argument selects the indented form, which puts each field and each nested value on
  // its own line with a trailing comma.
  EXPECT_EQ(
      debug_string(access, true),
      "BlockAccess {\n    read: BlockSet(\n        3,\n    ),\n    write: BlockSet(\n        2,\n    ),\n}");
  // The derived effects in this text split all eight states without overlap: recompute 1,
  // invalidate 2 and preserve 252 add up to 255.
  const MoleculeOpSpec& spec = operation_spec("with_assigned_rings");
  EXPECT_EQ(
      debug_string(spec),
      "MoleculeOpSpec { method: \"with_assigned_rings\", impl_fn: \"ops::rings::assign_rings_impl\", output: "
      "Single, result_type: \"Molecule\", domain: Topology, kind: Weak, access: BlockAccess { read: "
      "BlockSet(1), write: BlockSet(8) }, may_mutate: BlockSet(8), auto_remap: BlockSet(0), derived_effects: "
      "DerivedEffects { recompute: DerivedState(1), preserve: DerivedState(252), invalidate: "
      "DerivedState(2), "
      "operation_defined: DerivedState(0) }, cip_state: Preserve, semantic_preconditions: "
      "SemanticPreconditionSet(0), requires_mapping: None, status: Experimental, parity: RequiredNow, "
      "io_roundtrip: false }");
}

}  // namespace
}  // namespace brevantis::operations
