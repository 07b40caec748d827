/*
 * Exercises the two ways an operation's result becomes a molecule. An OperationContext is staged,
 * sealed into a pending molecule and then finalised by the same context, once. Alternatively,
 * materialize_output_molecule turns a separate candidate into blocks, following the operation's
 * declaration. Blocks are compared as pointers, so equality here means that the output shares
 * storage with the source.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/properties/property_errors.hpp"
#include "molecule_fixtures.hpp"
#include "operations/context.hpp"

namespace brevantis::operations {
namespace {

using testing::propane;

// Opens a transaction under the declaration's own method name, keeping the cache. The result of
// begin_operation is dereferenced directly, so the helper is meant for sources on which it
// succeeds.
OperationContext open(const Molecule& source, const MoleculeOpSpec& spec) {
  return OperationContext(*source.begin_operation({.keep_cache = true}, spec.method), spec);
}

// Has two atoms where propane has three, so an atom count of 2 in an output proves that it came
// from the staged or supplied topology.
model::TopologyBlock ethane() {
  return *model::TopologyBlock::from_parts(model::testing::atoms(2), model::testing::bonds({{0, 1}}), {}, {});
}

// Follows one transaction through its states: checked out, staged, sealed, finalised. Each refusal
// is checked by its text, because several of them share the wording "did not commit".
TEST(PendingMolecule, SealedTransactionAcceptsNothingButItsOwnFinalisation) {
  const Molecule source = propane();
  const MoleculeOpSpec& spec = operation_spec("potential_stereo_with_params");
  OperationContext context = open(source, spec);
  auto topology = context.checkout_topology();
  // A block that is checked out but not staged blocks sealing. The failed attempt does not seal
  // the transaction, so the staging on the next line still works.
  ASSERT_TRUE(context.seal_pending().error().message().ends_with("did not commit topology"));
  ASSERT_TRUE(context.stage_topology(ethane()));
  auto pending = context.seal_pending();
  ASSERT_TRUE(pending.has_value());

  const std::string sealed =
      "operation `potential_stereo_with_params` did not commit transaction already sealed as pending "
      "molecule";
  EXPECT_EQ(context.seal_pending().error().message(), sealed);
  EXPECT_EQ(context.invalidate_derived(DerivedState{0xff}).error().message(), sealed);
  EXPECT_EQ(context.clear_computed_props().error().message(), sealed);
  // Checking out a block after sealing is refused with another kind of error than the sealed
  // message the calls above give.
  EXPECT_EQ(context.checkout_properties().error().kind(), "BlockCheckedOut");

  // The second context is sealed too, so the refusal can only come from the pending molecule
  // belonging to another transaction.
  OperationContext other = open(source, spec);
  ASSERT_TRUE(other.seal_pending().has_value());
  auto foreign = PendingMolecule::finalize(std::move(other), *pending);
  EXPECT_EQ(foreign.error().message(),
            "operation `potential_stereo_with_params` did not commit foreign pending molecule");

  // The refused attempt above did not use up the pending molecule: its own context can still
  // finalise it. The coordinates were not staged and stay the source's block.
  auto result = PendingMolecule::finalize(std::move(context), *pending);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->topology().atom_count(), 2u);
  EXPECT_EQ(result->blocks().coordinates, source.blocks().coordinates);

  // The pending molecule remembers that it was used. Even a fresh context, which would also be
  // foreign to it, gets the "already finalized" message.
  auto again = PendingMolecule::finalize(open(source, spec), *pending);
  EXPECT_EQ(again.error().message(),
            "operation `potential_stereo_with_params` did not commit pending molecule already finalized");
}

TEST(MaterializeOutput, SharesEveryBlockTheCandidateLeftEqual) {
  const Molecule source = propane();
  // The topology and properties are equal clones, and the coordinates are left out. Both cases
  // must end in the source's own blocks, so that an unchanged output costs no second copy.
  OutputCandidate same{source.topology().clone(), std::nullopt, source.properties().clone(), std::nullopt,
                       std::nullopt};
  auto blocks =
      materialize_output_molecule(source, operation_spec("canonical_tautomer_with_params"), std::move(same));
  ASSERT_TRUE(blocks.has_value());
  EXPECT_EQ(blocks->topology, source.blocks().topology);
  EXPECT_EQ(blocks->coordinates, source.blocks().coordinates);
  EXPECT_EQ(blocks->properties, source.blocks().properties);
  // The declaration recomputes rings and valences, which the candidate did
  // not bring: they are gone from the output, not from the source.
  EXPECT_EQ(blocks->derived_cache->validity, kNoDerivedStates);
  EXPECT_EQ(source.derived_cache().validity, kRingInfo | kValenceCache);

  // A missing conformer order matches the order it implies.
  model::CoordinateBlock implied = source.coordinates();
  ASSERT_FALSE(implied.source_conformer_order.has_value());
  // The one-entry list states outright the order that a lone 3D conformer already implies. The
  // comparison must treat the two as equal, or the coordinates would not be shared.
  implied.source_conformer_order = std::vector{model::CoordinateDimension::ThreeD};
  OutputCandidate ordered{source.topology().clone(), implied, source.properties().clone(), std::nullopt,
                          std::nullopt};
  auto shared = materialize_output_molecule(source, operation_spec("canonical_tautomer_with_params"),
                                            std::move(ordered));
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(shared->coordinates, source.blocks().coordinates);
}

TEST(MaterializeOutput, MappingEvidenceFollowsTheDeclaration) {
  const Molecule source = propane();
  // Builds a new candidate for each call, since materialize_output_molecule consumes the one it is
  // given.
  auto candidate = [] {
    return OutputCandidate{ethane(), model::CoordinateBlock{}, model::properties::MoleculeProperties{}, std::nullopt,
                           std::nullopt};
  };
  auto required = materialize_output_molecule(source, operation_spec("fragments"), candidate());
  EXPECT_EQ(required.error().message(),
            "operation `fragments` violates mapping requirement Required: "
            "multiple-output tuple has no non-identity mapping evidence");
  // The same candidate passes under this declaration, so the requirement comes from the
  // declaration and not from the change in atom count. The supplied empty coordinate block is used
  // as it is; the source's conformers do not come back.
  auto reconstruction =
      materialize_output_molecule(source, operation_spec("reaction_products_with_params"), candidate());
  ASSERT_TRUE(reconstruction.has_value());
  EXPECT_EQ(reconstruction->topology->atom_count(), 2u);
  EXPECT_TRUE(reconstruction->coordinates->conformers_3d.empty());

  OutputCandidate mapped = candidate();
  // The lists run in both directions, first for atoms and then for bonds. Propane's atoms 0, 1, 2
  // map to 0, 1 and nothing, and the two new atoms map back to 0 and 1. Its bonds 0 and 1 map to 0
  // and nothing, and the single new bond maps back to 0.
  mapped.mapping = model::topology::TopologyMapping{{0, 1, std::nullopt}, {0, 1}, {0, std::nullopt}, {0}};
  EXPECT_TRUE(
      materialize_output_molecule(source, operation_spec("fragments"), std::move(mapped)).has_value());
}

TEST(MaterializeOutput, SuppliedRingInformationStaysValid) {
  const Molecule source = propane();
  // The sizes match ethane: two atoms and one bond. The valence seed likewise gives each atom one
  // explicit valence and three implicit hydrogens.
  rings::RingInfo rings = rings::RingInfo::new_(rings::RingFindType::Other, 2, 1);
  OutputCandidate seeded{ethane(), std::nullopt, model::properties::MoleculeProperties{},
                         DerivedSeed{rings, valence::ValenceCache{{1, 1}, {3, 3}}}, std::nullopt};
  auto blocks =
      materialize_output_molecule(source, operation_spec("reaction_products_with_params"), std::move(seeded));
  ASSERT_TRUE(blocks.has_value());
  const DerivedCache& derived = *blocks->derived_cache;
  EXPECT_EQ(derived.validity, kRingInfo | kValenceCache);
  ASSERT_NE(derived.valid_ring_info_a(), nullptr);
  // The find type is that of the supplied record, which shows that the seed was installed as
  // given.
  EXPECT_EQ(derived.valid_ring_info_a()->find_type, rings::RingFindType::Other);
  EXPECT_EQ(derived.valid_valence_cache()->implicit_hydrogens, (std::vector<int32_t>{3, 3}));
}

}  // namespace
}  // namespace brevantis::operations
