/*
 * Runs the perception and metadata operations on small molecules and checks what each one changes,
 * keeps and invalidates. Methods ending in an underscore work in place; their counterparts return
 * a new molecule and leave the source alone. Comparing blocks compares pointers, which shows
 * whether storage was shared, while the validity bits show which derived records may be read. Two
 * tests near the end drive an OperationContext directly, to cover block preservation and sealing.
 */
#include "operations/perception/ops_perception.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../molecule_fixtures.hpp"
#include "diagnostics/try.hpp"
#include "operations/operation_errors.hpp"
#include "operations/perception/ops_valence.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "valence/valence_errors.hpp"
#include "valence/valence_metadata.hpp"

namespace brevantis::operations {
namespace {

using Result = std::expected<void, OperationError>;

// The flag switches sanitisation and hydrogen removal together. With false, the molecule comes
// back without a valid valence table, so a test can watch an operation create or miss it. The text
// must parse, since the result is dereferenced afterwards.
Molecule parsed(const char* smiles, bool sanitize = true) {
  smiles::SmilesParseParams p;
  p.sanitize = sanitize;
  p.remove_hs = sanitize;
  auto m = Molecule::from_smiles_with_params(smiles, p);
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

// The molecule with a descriptor-cache value, to see whether it is carried.
void fill_descriptor_cache(const Molecule& m) {
  ASSERT_TRUE(
      m.with_descriptor_query_cache([](DescriptorQueryCache& c) { return *(c.crippen_logp_total = 2.0); }));
}

// One flag per atom in atom order, so that two molecules can be compared as a whole.
std::vector<bool> aromatic_atoms(const Molecule& m) {
  std::vector<bool> out;
  for (const auto& a : m.topology().atoms()) out.push_back(a.properties.is_aromatic);
  return out;
}

// The molecule's blocks rebuilt with another derived cache.
Molecule with_validity(const Molecule& m, DerivedState extra) {
  // The block set is copied, but the derived cache behind it is shared and const. It therefore has
  // to be cloned before its bits change, or the source would change as well.
  MoleculeBlocks blocks = m.blocks();
  DerivedCache derived = m.derived_cache().clone();
  // Adds bits without adding records, which is enough for tests that watch the bits alone.
  derived.validity |= extra;
  blocks.derived_cache = std::make_shared<const DerivedCache>(std::move(derived));
  return Molecule::from_block_set(std::move(blocks));
}

TEST(SanitizeOperation, PerceivesRingsAndValencesAndKeepsTheAromaticCount) {
  // Phenol, read without sanitising, so rings, valences and the aromatic count have to come from
  // the operation. Its single ring gives one entry in atom_rings and a "numArom" of 1.
  const Molecule source = parsed("c1ccccc1O", false);
  auto result = source.sanitize_with_params(kSanitizeAllOperations);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_TRUE(result->derived_cache().is_valid(kRingInfo | kValenceCache));
  ASSERT_NE(result->derived_cache().valid_ring_info_a(), nullptr);
  EXPECT_EQ(result->derived_cache().valid_ring_info_a()->atom_rings.size(), 1u);
  const model::properties::PropertyValue* count = result->properties().props.get("numArom");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->as_int().value(), 1);
  // Sanitising needs no change to the coordinates, so their block stays shared. The count is
  // written to the result's properties and must not appear in the source.
  EXPECT_EQ(result->blocks().coordinates, source.blocks().coordinates);
  EXPECT_EQ(source.properties().props.get("numArom"), nullptr);
}

TEST(SanitizeOperation, FailureLeavesTheReceiverAsItWas) {
  // The second carbon has six carbon neighbours (one before it, four branches and one after), more
  // than its valence allows, so sanitising has to fail.
  Molecule receiver = parsed("CC(C)(C)(C)(C)C", false);
  const MoleculeBlocks before = receiver.blocks();
  auto copy = receiver.sanitize_with_params(kSanitizeAllOperations);
  ASSERT_FALSE(copy.has_value());
  EXPECT_EQ(copy.error().kind(), "Sanitize");
  // Searching backwards from position 0 can match at the start only, which makes this a prefix
  // test. The rest of the message belongs to the inner error.
  EXPECT_EQ(copy.error().message().rfind("sanitization failed: ", 0), 0u);
  ASSERT_FALSE(receiver.sanitize_with_params_(kSanitizeAllOperations).has_value());
  // Equal pointers prove that the failed in-place call installed none of its partial work.
  EXPECT_EQ(receiver.blocks().topology, before.topology);
  EXPECT_EQ(receiver.blocks().derived_cache, before.derived_cache);
  EXPECT_EQ(receiver.blocks().properties, before.properties);
}

TEST(AromaticityOperation, PerceivesRingsOnceAndSetsTheValidityBits) {
  // Benzene with alternating bonds and no perceived aromaticity. The two added states make 0x30:
  // AND 0x2b leaves 0x20, and OR 0x09 gives 0x29, the value expected below.
  const Molecule source = with_validity(parsed("C1=CC=CC=C1", false), kEmbeddedCoordinatesState | kCanonicalTautomerState);
  auto first = source.with_assigned_aromaticity_with_params({});
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(aromatic_atoms(*first), std::vector<bool>(6, true));
  // (v AND 0x2b) OR 0x09: state 5 survives, state 4 goes.
  EXPECT_EQ(first->derived_cache().validity, kRingInfo | kAromaticity | kCanonicalTautomerState);
  // Points into the cache held by the first result, which stays alive until the comparison after
  // the second run.
  const rings::RingInfo* rings = first->derived_cache().valid_ring_info_a();
  ASSERT_NE(rings, nullptr);

  auto second = first->with_assigned_aromaticity_with_params({});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(aromatic_atoms(*second), aromatic_atoms(*first));
  // The valid record was reused, not perceived again.
  EXPECT_EQ(second->derived_cache().valid_ring_info_a()->decomposition, rings->decomposition);
}

// Every atom keeps its hydrogens, so the valence table stays valid: later
// steps (adding hydrogens, fingerprints) need it. Without a valid table
// there is none to carry.
TEST(AromaticityOperation, KeepsRingFamiliesAndTheValenceCache) {
  // The parse sanitises, so a valence table exists, and the family step adds the second ring
  // record. Aromaticity must then carry both through.
  auto families = parsed("c1ccccc1").with_assigned_ring_families_with_params({});
  ASSERT_TRUE(families.has_value());
  ASSERT_TRUE(families->derived_cache().is_valid(kValenceCache));
  auto result = families->with_assigned_aromaticity_with_params({});
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->derived_cache().is_valid(kRingFamilies));
  EXPECT_NE(result->derived_cache().ring_info_b, std::nullopt);
  EXPECT_TRUE(result->derived_cache().is_valid(kValenceCache));
  EXPECT_EQ(result->derived_cache().valence_cache, families->derived_cache().valence_cache);
  // The other side of the rule: without sanitising there is no valence table, and the operation
  // neither builds one nor sets the bit.
  auto unperceived = parsed("C1=CC=CC=C1", false).with_assigned_aromaticity_with_params({});
  ASSERT_TRUE(unperceived.has_value());
  EXPECT_FALSE(unperceived->derived_cache().is_valid(kValenceCache));
  EXPECT_EQ(unperceived->derived_cache().valence_cache, std::nullopt);
}

// The unsupported model is reported as an error of the aromaticity step, and the receiver keeps
// the very blocks it had before the call.
TEST(AromaticityOperation, CustomModelFailsAndTheInPlaceFormChangesNothing) {
  Molecule receiver = parsed("C1=CC=CC=C1", false);
  const MoleculeBlocks before = receiver.blocks();
  auto r = receiver.assign_aromaticity_with_params_({.model = aromaticity::AromaticityModel::Custom});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "Aromaticity");
  EXPECT_EQ(
      r.error().message(),
      "aromaticity assignment failed: unsupported aromaticity model Custom: custom aromaticity requires a "
      "human-approved cross-language callback contract");
  EXPECT_EQ(receiver.blocks().topology, before.topology);
  EXPECT_EQ(receiver.blocks().derived_cache, before.derived_cache);
}

TEST(RingFamilyOperation, ChangeOnlyTheRingFamilySlot) {
  // Eight atoms and nine bonds form two bridgeheads joined by three bridges of equal length. Each
  // pair of bridges closes a six-membered ring, which gives the three families expected below,
  // although only 9 - 8 + 1 = 2 rings are independent.
  const Molecule source = parsed("C1CC2CCC1CC2");
  fill_descriptor_cache(source);
  auto result = source.with_assigned_ring_families_with_params({});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->blocks().topology, source.blocks().topology);
  EXPECT_EQ(result->blocks().coordinates, source.blocks().coordinates);
  EXPECT_EQ(result->blocks().properties, source.blocks().properties);
  // The validity gains exactly one bit. Everything that was valid before stays valid, because the
  // molecule itself did not change.
  EXPECT_EQ(result->derived_cache().validity, source.derived_cache().validity | kRingFamilies);
  const auto& families = *result->derived_cache().ring_info_b;
  EXPECT_EQ(families.find_type, rings::RingFindType::Other);
  // The family record lists families and no single rings; those stay in the other ring record,
  // whose count is compared next.
  EXPECT_EQ(families.atom_rings.size(), 0u);
  EXPECT_EQ(families.atom_ring_families.size(), 3u);
  EXPECT_EQ(result->derived_cache().ring_info_a->atom_rings.size(),
            source.derived_cache().ring_info_a->atom_rings.size());
  // The descriptor cache filled at the start must be carried along, as none of its inputs changed.
  EXPECT_EQ(result->descriptor_query_cache(), source.descriptor_query_cache());
}

TEST(RingFamilyOperation, HydrogenBondsCloseRingsOnlyWhenAsked) {
  auto source = parsed("C1CCCCC1", false);
  // Turn the ring closure into a hydrogen bond, then into a zero-order bond.
  auto with_order = [&](model::BondOrder order) {
    // Works on a clone, so both variants start from the same cyclohexane. The ring closure is the
    // last bond in the list, so changing its order opens or closes the only ring.
    auto topology = edit_topology_records(source.topology().clone(), [&](model::TopologyBlock::Parts& parts) {
      parts.bonds.back().order = order;
    });
    return Molecule::from_owned_parts(std::move(topology), {}, {});
  };
  // Gives the number of ring families found with the given search options.
  auto families = [](const Molecule& m, RingSearchParams params) {
    auto r = m.with_assigned_ring_families_with_params(params);
    EXPECT_TRUE(r.has_value());
    return r->derived_cache().ring_info_b->atom_ring_families.size();
  };
  // By default a hydrogen bond does not close a ring, which leaves an open chain and no families.
  // With the option set, the six atoms form one.
  const Molecule hbond = with_order(model::BondOrder::Hydrogen);
  EXPECT_EQ(families(hbond, {}), 0u);
  EXPECT_EQ(families(hbond, {.include_hydrogen_bonds = true}), 1u);
  // Zero-order bonds are covered by neither option, so the ring stays open even with both set.
  const Molecule zero = with_order(model::BondOrder::Zero);
  EXPECT_EQ(families(zero, {.include_dative_bonds = true, .include_hydrogen_bonds = true}), 0u);
}

TEST(SymmSssr, InstallsTheRingSetAndEmptiesTheFamilySlot) {
  // Starts with a valid family record, so that its removal can be seen.
  auto families = parsed("C1CC2CCC1CC2").with_assigned_ring_families_with_params({});
  ASSERT_TRUE(families.has_value());
  Molecule m = std::move(*families);
  const Molecule before = m.clone();
  // Changes the molecule in place. All three six-membered rings are kept, not just the two
  // independent ones. The family slot is emptied together with its bit, so the two cannot
  // disagree. The clone taken before keeps its families.
  ASSERT_TRUE(ops::tautomer::assign_symm_sssr_impl(m).has_value());
  EXPECT_EQ(m.derived_cache().ring_info_a->find_type, rings::RingFindType::SymmetrizedSssr);
  EXPECT_EQ(m.derived_cache().ring_info_a->atom_rings.size(), 3u);
  EXPECT_FALSE(m.derived_cache().is_valid(kRingFamilies));
  EXPECT_EQ(m.derived_cache().ring_info_b, std::nullopt);
  EXPECT_TRUE(before.derived_cache().is_valid(kRingFamilies));
}

// CHFClBr with a tetrahedral conformer and a stereo-perception mark.
Molecule chiral_with_conformer() {
  const Molecule m = parsed("FC(Cl)Br");
  model::CoordinateBlock coordinates;
  model::Conformer3D conformer;
  conformer.is_3d = true;
  // Rows follow the atom order F, C, Cl, Br, so the carbon sits at the origin. The other three
  // take corners of a tetrahedron around it, and the fourth corner, (-1, -1, 1), is left to the
  // implicit hydrogen.
  conformer.coordinates = {{1, 1, 1}, {0, 0, 0}, {1, -1, -1}, {-1, 1, -1}};
  coordinates.conformers_3d.push_back(conformer);
  model::properties::MoleculeProperties properties = m.properties();
  // The mark is registered as computed, while "kept" is an ordinary property. This lets the test
  // tell clearing computed entries from clearing everything.
  EXPECT_TRUE(properties.props.set_computed("_StereochemDone", model::properties::PropertyValue::from_bool(true)));
  EXPECT_TRUE(properties.props.insert("kept", model::properties::PropertyValue::from_int(1)));
  return Molecule::from_owned_parts(m.topology().clone(), std::move(coordinates), std::move(properties));
}

TEST(ChiralTagsFromStructure, TagsTheCentreAndDropsTheStereoMark) {
  const Molecule source = chiral_with_conformer();
  auto result = source.with_chiral_tags_from_structure_with_params({});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const auto tag = result->topology().atoms()[1].properties.chiral_tag;
  // Either handedness passes; the test pins that the centre is tagged, not which way it turns.
  EXPECT_TRUE(tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw);
  EXPECT_EQ(result->properties().props.get("_StereochemDone"), nullptr);
  // The key must leave the list of computed keys as well as the store, or the list would name a
  // property that is gone.
  EXPECT_FALSE(result->properties().props.is_computed("_StereochemDone").value());
  EXPECT_NE(result->properties().props.get("kept"), nullptr);
}

TEST(ChiralTagsFromStructure, WithoutConformersOnlyClearsComputedState) {
  const Molecule source = with_validity(testing::propane(), kEmbeddedCoordinatesState | kCanonicalTautomerState);
  // Swaps in an empty coordinate block and shares the other three, so there is no conformer to
  // read a structure from.
  const Molecule flat = Molecule::from_block_set(
      MoleculeBlocks{source.blocks().topology, std::make_shared<const model::CoordinateBlock>(),
                     source.blocks().properties, source.blocks().derived_cache});
  auto result = flat.with_chiral_tags_from_structure_with_params({});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The operation still succeeds and clears computed atom properties: "_CIPCode" goes, while the
  // ordinary "label" stays.
  EXPECT_EQ(result->topology().atoms()[0].properties.props.get("_CIPCode"), nullptr);
  EXPECT_NE(result->topology().atoms()[0].properties.props.get("label"), nullptr);
  // Of the two states added above, embedded coordinates is dropped and canonical tautomer
  // survives, along with what the fixture already had.
  EXPECT_EQ(result->derived_cache().validity, source.derived_cache().validity - kEmbeddedCoordinatesState);
}

TEST(AtomProperty, RefusesReservedAndComputedKeysBeforeTheIndex) {
  const Molecule source = testing::propane();
  for (const char* key : {"", "_private", "molAtomMapNumber", "dummyLabel", "_CIPCode"}) {
    // Atom 7 does not exist in a molecule of three atoms, yet the error names the key. The key is
    // therefore checked before the index.
    auto r = source.with_atom_property(7, key, model::properties::PropertyValue::from_int(1));
    ASSERT_FALSE(r.has_value()) << key;
    EXPECT_EQ(r.error().kind(), "ReservedAtomPropertyKey");
  }

  // The longer name is not reserved, so reserved names are matched whole and not as prefixes.
  // Index 3 is the first one past the end.
  auto out_of_range = source.with_atom_property(3, "molAtomMapNumberX", model::properties::PropertyValue::from_int(1));
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error().message(), "atom 3 is out of range for 3 atoms");
}

TEST(AtomProperty, ComputedKeyOfTheAtomIsRefused) {
  model::TopologyBlock topology = testing::propane_topology();
  topology = edit_topology_records(std::move(topology), [](model::TopologyBlock::Parts& parts) {
    // Marks "label" as computed on the last atom alone. The name is not reserved in itself, so the
    // same write to atom 0 succeeds below.
    ASSERT_TRUE(parts.atoms[2].properties.props.set_computed("label", model::properties::PropertyValue::from_int(0)));
  });
  const Molecule m = Molecule::from_owned_parts(std::move(topology), {}, {});
  auto r = m.with_atom_property(2, "label", model::properties::PropertyValue::from_int(1));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "ReservedAtomPropertyKey");
  EXPECT_TRUE(m.with_atom_property(0, "label", model::properties::PropertyValue::from_int(1)).has_value());
}

TEST(AtomProperty, ReplacesInPlaceOfTheOldKeyAndLeavesCopiesAlone) {
  // The coordinate state is set beforehand, so that the write can be seen to clear it.
  Molecule receiver = with_validity(testing::propane(), kCoordinatesState);
  const Molecule earlier = receiver.clone();
  ASSERT_TRUE(receiver.set_atom_property_(0, "label", model::properties::PropertyValue::from_double(2.5)).has_value());
  ASSERT_TRUE(receiver.set_atom_property_(0, "extra", model::properties::PropertyValue::from_bool(true)).has_value());
  std::vector<std::string> keys;
  for (const auto& [key, value] : receiver.topology().atoms()[0].properties.props.iter())
    keys.emplace_back(key->view());
  // "label" keeps its old place although its value turns from a string into a double, and the new
  // key "extra" goes to the end.
  const std::vector<std::string> expected{"__computedProps", "_CIPCode", "label", "extra"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(receiver.topology().atoms()[0].properties.props.get("label")->as_double().value(), 2.5);
  EXPECT_EQ(earlier.topology().atoms()[0].properties.props.get("label")->as_string().value()->view(), "a");
  EXPECT_FALSE(receiver.derived_cache().is_valid(kCoordinatesState));
  // Atom properties live in the topology block, so the molecule-level properties block stays
  // shared with the earlier copy.
  EXPECT_EQ(receiver.blocks().properties, earlier.blocks().properties);
}

TEST(AtomMetadata, ReadsTheInstalledValencesOnlyWhenValid) {
  const Molecule raw = parsed("CC(=O)[O-]", false);
  // The flag decides where valences come from: false reads the installed table and fails at the
  // first atom if there is none, true computes them for this call.
  auto missing = raw.atom_metadata(false);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "explicit valence is not available for atom 0");

  auto assigned = raw.with_assigned_valence_with_params({});
  ASSERT_TRUE(assigned.has_value());
  auto cached = assigned->atom_metadata(false);
  auto fresh = raw.atom_metadata(true);
  ASSERT_TRUE(cached.has_value() && fresh.has_value());
  // Both routes must agree, so a caller may choose either once valences are assigned. The methyl
  // carbon, atom 0, has three hydrogens.
  EXPECT_EQ(*cached, *fresh);
  EXPECT_EQ((*fresh)[0].total_hydrogens, 3);
  // The computed valences were not installed: the raw molecule still has no valid table after the
  // call.
  EXPECT_FALSE(raw.derived_cache().is_valid(kValenceCache));

  // With no atoms there is no valence to miss, so the cached route succeeds and returns an empty
  // list.
  const Molecule empty = Molecule::from_owned_parts(model::TopologyBlock::empty(), {}, {});
  EXPECT_TRUE(empty.atom_metadata(false).value().empty());
}

// Checking out and staging a block puts a copy in the result even if nothing changed. The
// preserving step compares each staged copy with the source and restores the shared block where
// they are equal, so it has to come after the staging.
TEST(PreserveUnchangedBlocks, GivesBackEqualCopiesOnly) {
  const Molecule source = testing::propane();
  auto result = run_copy_operation(source, operation_spec("with_mmff_optimized_with_params"),
                                   [](OperationContext& ctx) -> Result {
                                     auto topology = BV_TRY(ctx.checkout_topology());
                                     BV_TRY(ctx.stage_topology(std::move(topology)));
                                     auto coordinates = BV_TRY(ctx.checkout_coordinates());
                                     // Changes just the sign of a zero. An ordinary floating-point
                                     // comparison calls the two zeros equal, so the check for
                                     // equal blocks must tell them apart.
                                     coordinates.conformers_3d[0].coordinates[0][1] = -0.0;
                                     BV_TRY(ctx.stage_coordinates(std::move(coordinates)));
                                     auto properties = BV_TRY(ctx.checkout_properties());
                                     BV_TRY(ctx.stage_properties(std::move(properties)));
                                     return ctx.preserve_unchanged_blocks();
                                   });
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->blocks().topology, source.blocks().topology);
  EXPECT_EQ(result->blocks().properties, source.blocks().properties);
  // -0.0 against 0.0 is a change.
  EXPECT_NE(result->blocks().coordinates, source.blocks().coordinates);
}

TEST(PendingMolecule, StagingAfterSealingIsRefused) {
  const Molecule source = testing::propane();
  auto r = run_copy_operation(
      source, operation_spec("with_uff_optimized_with_params"), [](OperationContext& ctx) -> Result {
        auto coordinates = BV_TRY(ctx.checkout_coordinates());
        // Stages a copy, because the same coordinates are needed again for the attempt after
        // sealing.
        BV_TRY(ctx.stage_coordinates(coordinates));
        auto pending = BV_TRY(ctx.seal_pending());
        auto staged = ctx.stage_coordinates(std::move(coordinates));
        EXPECT_EQ(staged.error().message(),
                  "operation `with_uff_optimized_with_params` did not commit transaction "
                  "already sealed as pending molecule");
        // Marking derived state is refused as well, so a sealed transaction can change neither its
        // blocks nor its validity bits.
        EXPECT_EQ(ctx.mark_derived_recomputed(kRingInfo).error().kind(), "IncompleteCommit");
        // Returning the refused staging hands its error to the runner, so the operation as a whole
        // fails although it had been sealed.
        return staged;
      });
  EXPECT_FALSE(r.has_value());
}

}  // namespace
}  // namespace brevantis::operations
