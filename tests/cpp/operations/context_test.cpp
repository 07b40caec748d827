/*
 * Pins down the transaction that runs an operation over a molecule's four shared blocks: topology,
 * coordinates, properties and derived cache. A body checks a block out and stages a replacement;
 * the commit then builds the result and shares the untouched blocks by pointer. A block still
 * checked out at the commit fails the run. `add_atom` serves as a small real edit, and `sharing`
 * tells which blocks were replaced. The descriptor query cache is kept apart from the blocks and
 * has rules of its own, and the in-place form changes its receiver only after a commit succeeds.
 */
#include "operations/context.hpp"
#include "model/properties/property_errors.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "molecule_fixtures.hpp"
#include "operations/op_spec.hpp"

namespace brevantis::operations {
namespace {

using testing::propane;
using Result = std::expected<void, OperationError>;

// These specs stand for different contracts. Clearing computed properties does nothing under
// `preserve_spec` but takes effect under `clear_spec`, and `assign_spec` serves the conditional
// assignment tests. The same body can thus end differently depending on the spec.
const MoleculeOpSpec& preserve_spec() { return operation_spec("with_kekulized_bonds_with_params"); }
const MoleculeOpSpec& assign_spec() { return operation_spec("with_cip_labels_with_options"); }
const MoleculeOpSpec& clear_spec() { return operation_spec("sanitize_with_params"); }

// Which of the four blocks two molecules share.
struct Sharing {
  bool topology, coordinates, properties, derived_cache;
  bool operator==(const Sharing&) const = default;
};
// Compares pointers, not contents: an equal copy counts as not shared.
Sharing sharing(const Molecule& a, const Molecule& b) {
  return {a.blocks().topology == b.blocks().topology, a.blocks().coordinates == b.blocks().coordinates,
          a.blocks().properties == b.blocks().properties,
          a.blocks().derived_cache == b.blocks().derived_cache};
}

// A topology with one more atom than `t`, to tell a changed block apart.
model::TopologyBlock with_extra_atom(const model::TopologyBlock& t) {
  // Taking the parts consumes a block, so a clone is taken apart and `t` stays whole.
  auto parts = t.clone().into_parts();
  // The count before the push is the next free id: 3 for a three-atom topology. The new atom gets
  // no bond.
  parts.atoms.push_back(model::Atom::new_(AtomId(parts.atoms.size()), 8));
  return *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
}

// Only the topology is changed and no mapping is recorded; the other blocks stay as they were.
Result add_atom(OperationContext& ctx) {
  auto topology = ctx.checkout_topology();
  if (!topology) return std::unexpected(topology.error());
  return ctx.stage_topology(with_extra_atom(*topology));
}

// The values differ from a default cache, so a test can tell a kept cache from a reset one.
DescriptorQueryCache filled_cache() {
  DescriptorQueryCache cache;
  cache.crippen_logp_total = 1.5;
  cache.chi_n_weights = std::vector<double>{1.0, 2.0};
  return cache;
}

TEST(OperationContext, CommitSharesEveryBlockTheBodyLeftUntouched) {
  const Molecule source = propane();
  auto unchanged = run_copy_operation(source, preserve_spec(), [](OperationContext&) { return Result{}; });
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(sharing(source, *unchanged), (Sharing{true, true, true, true}));

  auto edited = run_copy_operation(source, preserve_spec(), add_atom);
  ASSERT_TRUE(edited.has_value());
  // Only the edited block is new. The coordinates stay shared although the atom count went from 3
  // to 4, since this body asks for no remap.
  EXPECT_EQ(sharing(source, *edited), (Sharing{false, true, true, true}));
  EXPECT_EQ(edited->topology().atom_count(), 4u);
  EXPECT_EQ(source.topology().atom_count(), 3u);
}

TEST(OperationContext, CheckoutAndStageFollowTheSlotStates) {
  const Molecule source = propane();
  auto result = run_copy_operation(source, preserve_spec(), [](OperationContext& ctx) -> Result {
    auto first = ctx.checkout_topology();
    EXPECT_TRUE(first.has_value());
    EXPECT_EQ(ctx.topology_state(), SlotState::CheckedOut);

    // The refused second checkout does not disturb the first, which is still staged further down.
    auto twice = ctx.checkout_topology();
    EXPECT_EQ(twice.error().message(),
              "operation `with_kekulized_bonds_with_params` has topology checked out");
    // Reading is refused as well while the block is out.
    auto read = ctx.current_topology();
    EXPECT_EQ(read.error().kind(), "BlockCheckedOut");

    auto stray = ctx.stage_coordinates(model::CoordinateBlock{});
    EXPECT_EQ(stray.error().message(),
              "operation `with_kekulized_bonds_with_params` cannot install coordinates without a checkout");
    // A refused stage leaves the slot as it was, so the commit can still share this block.
    EXPECT_EQ(ctx.coordinates_state(), SlotState::Untouched);

    EXPECT_TRUE(ctx.stage_topology(with_extra_atom(*first)));
    EXPECT_EQ(ctx.topology_state(), SlotState::Staged);
    // Staging ends the checkout, so each further stage needs a new checkout first.
    EXPECT_EQ(ctx.stage_topology(model::TopologyBlock::empty()).error().kind(), "BlockNotCheckedOut");

    // A second check-out hands over the staged value, not the source's.
    auto again = ctx.checkout_topology();
    EXPECT_EQ(again->atom_count(), 4u);
    // The block has to go back, or the commit would refuse it as still checked out.
    return ctx.stage_topology(std::move(*again));
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->topology().atom_count(), 4u);
}

TEST(OperationContext, CommitRefusesTheFirstBlockStillCheckedOut) {
  struct Case {
    const char* name;
    std::vector<int> checkouts;  // 0 topology, 1 coordinates, 2 properties, 3 derived cache
    const char* block;
  };
  // The commit looks at the blocks in a fixed order, whatever order the body used. With {2, 0}
  // properties were taken first, but topology is reported; with {3, 1} coordinates come before the
  // derived cache.
  const Case cases[] = {
      {"topology alone", {0}, "topology"},
      {"properties before topology in body order", {2, 0}, "topology"},
      {"coordinates and derived cache", {3, 1}, "coordinates"},
      {"derived cache alone", {3}, "derived_cache"},
  };
  const Molecule source = propane();
  for (const Case& c : cases) {
    auto result = run_copy_operation(source, preserve_spec(), [&](OperationContext& ctx) -> Result {
      for (int block : c.checkouts) {
        // Any code other than 0, 1 or 2 means the derived cache.
        bool ok = block == 0   ? ctx.checkout_topology().has_value()
                  : block == 1 ? ctx.checkout_coordinates().has_value()
                  : block == 2 ? ctx.checkout_properties().has_value()
                               : ctx.checkout_derived_cache().has_value();
        EXPECT_TRUE(ok);
      }
      // The body itself reports success, so the error can only come from the commit.
      return {};
    });
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message(),
              std::string("operation `with_kekulized_bonds_with_params` did not commit ") + c.block)
        << c.name;
  }
}

TEST(OperationContext, ConditionalAssignmentInstallsOnlyNewBlocksOverUntouchedOnes) {
  const Molecule source = propane();
  auto assigned = run_copy_operation(source, assign_spec(), [](OperationContext& ctx) -> Result {
    // No checkout is needed here. A nullopt argument means nothing new for that block, so the
    // properties stay shared.
    return ctx.assign_unstaged(with_extra_atom(ctx.working().topology()), std::nullopt);
  });
  ASSERT_TRUE(assigned.has_value()) << assigned.error().message();
  EXPECT_EQ(sharing(source, *assigned), (Sharing{false, true, true, true}));
  EXPECT_EQ(assigned->topology().atom_count(), 4u);

  struct Case {
    const char* name;
    // A plain function pointer can hold both `add_atom` and the lambdas below, as these capture
    // nothing.
    Result (*touch)(OperationContext&);
    const char* message;
  };
  // Three states that rule an assignment out. The derived cache counts although the assignment
  // supplies no new one, and sealing counts although no block was staged.
  const Case cases[] = {
      {"topology staged", add_atom,
       "operation `with_cip_labels_with_options` did not commit conditional assignment requires unstaged "
       "topology and properties"},
      {"derived cache checked out",
       [](OperationContext& ctx) -> Result {
         if (auto taken = ctx.checkout_derived_cache(); !taken) return std::unexpected(taken.error());
         return {};
       },
       "operation `with_cip_labels_with_options` has derived_cache checked out"},
      {"sealed",
       [](OperationContext& ctx) -> Result {
         if (auto sealed = ctx.seal_pending(); !sealed) return std::unexpected(sealed.error());
         return {};
       },
       "operation `with_cip_labels_with_options` did not commit transaction already sealed as pending "
       "molecule"},
  };
  for (const Case& c : cases) {
    auto refused = run_copy_operation(source, assign_spec(), [&](OperationContext& ctx) -> Result {
      // The preparation has to succeed, or the refusal below would prove nothing about the check.
      EXPECT_TRUE(c.touch(ctx)) << c.name;
      // `check_unstaged` answers without installing anything, so a body can ask before it does
      // costly work. `assign_unstaged` then refuses by itself, and its error becomes the result.
      auto checked = ctx.check_unstaged();
      EXPECT_FALSE(checked.has_value()) << c.name;
      return ctx.assign_unstaged(std::nullopt, model::properties::MoleculeProperties{});
    });
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error().message(), c.message) << c.name;
  }
}

TEST(OperationContext, InvalidationCopiesTheDerivedCacheOnlyWhenItHoldsAState) {
  const Molecule source = propane();
  auto untouched = run_copy_operation(source, preserve_spec(), [](OperationContext& ctx) {
    // Ring info and valence are the states this source holds. Taking them out of the mask leaves
    // only states that are not there, so nothing changes and the cache stays shared.
    return ctx.invalidate_derived(kAllDerivedStates - kRingInfo - kValenceCache);
  });
  ASSERT_TRUE(untouched.has_value());
  EXPECT_TRUE(sharing(source, *untouched).derived_cache);

  auto cleared = run_copy_operation(source, preserve_spec(), [](OperationContext& ctx) -> Result {
    auto r = ctx.invalidate_derived(kRingInfo);
    if (!r) return r;
    return ctx.mark_derived_recomputed(kCoordinatesState);
  });
  ASSERT_TRUE(cleared.has_value());
  // The cache starts with ring info and valence; dropping the first and marking coordinates leaves
  // valence and coordinates.
  EXPECT_EQ(cleared->derived_cache().validity, kValenceCache | kCoordinatesState);
  // The data goes along with the validity bit, while the source keeps its own ring info.
  EXPECT_FALSE(cleared->derived_cache().ring_info_a.has_value());
  EXPECT_NE(cleared->derived_cache().valid_valence_cache(), nullptr);
  EXPECT_NE(source.derived_cache().valid_ring_info_a(), nullptr);

  auto refused = run_copy_operation(source, preserve_spec(), [](OperationContext& ctx) -> Result {
    auto cache = ctx.checkout_derived_cache();
    EXPECT_EQ(ctx.invalidate_derived(kRingInfo).error().message(),
              "operation `with_kekulized_bonds_with_params` has derived_cache checked out");
    EXPECT_EQ(ctx.mark_derived_recomputed(kRingInfo).error().kind(), "BlockCheckedOut");
    // Both calls were refused, but the run still succeeds once the cache is handed back.
    return ctx.stage_derived_cache(std::move(*cache));
  });
  EXPECT_TRUE(refused.has_value());
}

TEST(OperationContext, ClearComputedRemovesComputedPropertiesFromTheResultOnly) {
  const Molecule source = propane();
  auto result = run_copy_operation(source, clear_spec(),
                                   [](OperationContext& ctx) { return ctx.clear_computed_props(); });
  ASSERT_TRUE(result.has_value());
  const auto& atom = result->topology().atoms()[0].properties.props;
  const auto& bond = result->topology().bonds()[0].properties;
  const auto& mol = result->properties().props;
  // The first three names count as computed in the fixture and go, one each from atom, bond and
  // molecule. The next three are ordinary properties and must survive.
  EXPECT_FALSE(atom.contains("_CIPCode"));
  EXPECT_FALSE(bond.contains("_bondFlag"));
  EXPECT_FALSE(mol.contains("numArom"));
  EXPECT_TRUE(atom.contains("label"));
  EXPECT_TRUE(bond.contains("note"));
  EXPECT_TRUE(mol.contains("source"));
  EXPECT_TRUE(source.topology().atoms()[0].properties.props.contains("_CIPCode"));
  EXPECT_TRUE(source.properties().props.contains("numArom"));
  // The adjacency travels with the cleared topology.
  EXPECT_EQ(result->topology().adjacency(), source.topology().adjacency());

  auto preserved = run_copy_operation(source, preserve_spec(),
                                      [](OperationContext& ctx) { return ctx.clear_computed_props(); });
  ASSERT_TRUE(preserved.has_value());
  // Under the preserving spec the call succeeds without staging anything, so even the block
  // pointers stay the same.
  EXPECT_EQ(sharing(source, *preserved), (Sharing{true, true, true, true}));
}

TEST(OperationContext, ClearComputedReportsTheFirstBrokenStoreAndStagesBothBlocks) {
  auto topology = testing::propane_topology();
  auto parts = std::move(topology).into_parts();
  // The key that should hold the list of computed names gets an integer instead, on bond 1, so
  // clearing fails at that bond.
  ASSERT_TRUE(parts.bonds[1].properties.insert(model::properties::kComputedPropsKey,
                                               model::properties::PropertyValue::from_int(3)));
  auto broken = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  const Molecule source = Molecule::from_owned_parts(std::move(broken), {}, testing::propane_properties());

  auto result = run_copy_operation(source, clear_spec(), [](OperationContext& ctx) -> Result {
    auto r = ctx.clear_computed_props();
    // Both slots end up staged even on failure. A slot left checked out would be a second fault on
    // top of the one being reported.
    EXPECT_EQ(ctx.topology_state(), SlotState::Staged);
    EXPECT_EQ(ctx.properties_state(), SlotState::Staged);
    return r;
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), "BondProperty");
  EXPECT_EQ(result.error().message(),
            "computed property list has the wrong value kind: property value has kind "
            "Int, expected StringVector");
  // The store's own error stays attached as the cause.
  ASSERT_NE(result.error().cause(), nullptr);

  auto taken = run_copy_operation(source, clear_spec(), [](OperationContext& ctx) -> Result {
    auto props = ctx.checkout_properties();
    EXPECT_EQ(ctx.clear_computed_props().error().message(),
              "operation `sanitize_with_params` has properties checked out");
    // The properties slot is found checked out before the topology is touched, so a refused call
    // leaves no half-done work.
    EXPECT_EQ(ctx.topology_state(), SlotState::Untouched);
    return ctx.stage_properties(std::move(*props));
  });
  EXPECT_TRUE(taken.has_value());
}

TEST(OperationContext, ResultKeepsTheDescriptorCacheOnlyForPreservingAndAssigningOperations) {
  const Molecule source = propane();
  ASSERT_TRUE(
      source.with_descriptor_query_cache([](DescriptorQueryCache& c) { return c = filled_cache(), true; }));
  for (const MoleculeOpSpec* spec :
       {&preserve_spec(), &assign_spec(), &clear_spec(), &operation_spec("canonical_tautomer_with_params")}) {
    // The body does nothing, so the spec alone decides whether the cache is carried over, even
    // though no block changed.
    auto result = run_copy_operation(source, *spec, [](OperationContext&) { return Result{}; });
    ASSERT_TRUE(result.has_value());
    const bool keeps = spec->cip_state == CipState::Preserve || spec->cip_state == CipState::Assign;
    EXPECT_EQ(result->descriptor_query_cache(), keeps ? filled_cache() : DescriptorQueryCache{})
        << spec->method;
    // Dropping the cache affects the result only.
    EXPECT_EQ(source.descriptor_query_cache(), filled_cache());
  }
}

TEST(OperationContext, PoisonedCacheRefusesEveryOperationOnTheMoleculeAndItsClones) {
  Molecule source = propane();
  // An exception in the callback reaches the caller and also marks the cache as poisoned.
  EXPECT_THROW(
      source.with_descriptor_query_cache([](DescriptorQueryCache&) -> int { throw std::runtime_error("x"); }),
      std::runtime_error);
  // From then on access gives no value, even for a callback that would succeed.
  EXPECT_FALSE(source.with_descriptor_query_cache([](DescriptorQueryCache&) { return 1; }).has_value());
  // Cloning carries the mark along, so a clone is no way round it; the clone of a fresh molecule
  // has none.
  Molecule clone = source.clone();
  EXPECT_TRUE(clone.descriptor_cache_poisoned());
  EXPECT_FALSE(propane().clone().descriptor_cache_poisoned());

  const std::string expected =
      "operation `sanitize_with_params` has invalid descriptor_query_cache contract (descriptor query cache "
      "is "
      "poisoned): expected mask 0x0, got 0x1";
  // The bodies are empty, so the refusal comes from the cache check alone. Both forms must give
  // the same error, for the source and for the clone.
  for (Molecule* m : {&source, &clone}) {
    auto copy = run_copy_operation(*m, clear_spec(), [](OperationContext&) { return Result{}; });
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error().message(), expected);
    auto in_place = run_in_place_operation(*m, clear_spec(), [](OperationContext&) { return Result{}; });
    ASSERT_FALSE(in_place.has_value());
    EXPECT_EQ(in_place.error().message(), expected);
  }
}

TEST(OperationContext, InPlaceFormReplacesTheReceiverOnlyAfterACommit) {
  Molecule receiver = propane();
  ASSERT_TRUE(
      receiver.with_descriptor_query_cache([](DescriptorQueryCache& c) { return c = filled_cache(), true; }));
  // This copy holds the old blocks alive, so their addresses can't be reused and the pointer
  // comparisons below stay meaningful.
  const MoleculeBlocks before = receiver.blocks();
  auto unchanged = [&] {
    EXPECT_EQ(receiver.blocks().topology, before.topology);
    EXPECT_EQ(receiver.blocks().coordinates, before.coordinates);
    EXPECT_EQ(receiver.blocks().properties, before.properties);
    EXPECT_EQ(receiver.blocks().derived_cache, before.derived_cache);
    EXPECT_EQ(receiver.descriptor_query_cache(), filled_cache());
  };

  auto failed_body = run_in_place_operation(receiver, clear_spec(), [](OperationContext& ctx) -> Result {
    EXPECT_TRUE(add_atom(ctx));
    EXPECT_TRUE(ctx.clear_computed_props());
    // The body fails after staging real changes, which must be dropped with the transaction.
    return std::unexpected(OperationError::Algorithm{"sanitize_with_params", "stop"});
  });
  ASSERT_FALSE(failed_body.has_value());
  EXPECT_EQ(failed_body.error().message(), "operation `sanitize_with_params` failed: stop");
  unchanged();

  // Here the body succeeds and the commit fails, because the coordinates were never handed back.
  // The receiver must come through this just as intact.
  auto failed_commit = run_in_place_operation(receiver, clear_spec(), [](OperationContext& ctx) -> Result {
    EXPECT_TRUE(ctx.checkout_coordinates());
    return {};
  });
  ASSERT_FALSE(failed_commit.has_value());
  EXPECT_EQ(failed_commit.error().kind(), "IncompleteCommit");
  unchanged();

  // On success only the edited block is replaced. The descriptor cache is reset, as this spec does
  // not keep it.
  ASSERT_TRUE(run_in_place_operation(receiver, clear_spec(), add_atom));
  EXPECT_EQ(receiver.topology().atom_count(), 4u);
  EXPECT_EQ(receiver.blocks().coordinates, before.coordinates);
  EXPECT_EQ(receiver.descriptor_query_cache(), DescriptorQueryCache{});
}

}  // namespace
}  // namespace brevantis::operations
