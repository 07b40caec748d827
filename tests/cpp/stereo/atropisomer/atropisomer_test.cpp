/*
 * Tests the parts around atropisomer detection and cleanup: the rewriting of stereo groups, the
 * application of collected state updates to a topology, and the texts of AtropisomerError. The
 * group function returns a new list, while apply_state_updates changes the topology it is given,
 * entry by entry, without undoing earlier entries on failure. Molecules are put together with Mol
 * and turned into a TopologyBlock by build().
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "../stereo_fixtures.hpp"
#include "aromaticity/hybridization_errors.hpp"
#include "model/coordinate_errors.hpp"
#include "rings/ring_errors.hpp"
#include "stereo/atropisomer/atropisomer_groups.hpp"
#include "stereo/atropisomer/atropisomer_state.hpp"
#include "stereo/stereo_errors.hpp"

namespace brevantis::stereo::atropisomer {
namespace {

using model::BondStereo;
using model::Hybridization;
using testing::Mol;

TEST(AtropisomerStereoGroups, ReplaceAxisAtomsByTheirBond) {
  Mol mol;
  const size_t a = mol.atom(6, Hybridization::Sp2);
  const size_t b = mol.atom(6, Hybridization::Sp2);
  const size_t c = mol.atom(6, Hybridization::Sp2);
  const size_t d = mol.atom(6, Hybridization::Sp2);
  const size_t e = mol.atom(6, Hybridization::Sp3, model::ChiralTag::TetrahedralCw);
  // Atoms a to e have ids 0 to 4, axis is bond 0 and second_axis bond 1. The later bond b-e is
  // plain, so e lies on no axis.
  const size_t axis = mol.bond(a, b, BondStereo::AtropCw);
  const size_t second_axis = mol.bond(c, d, BondStereo::AtropCcw);
  mol.bond(b, e);
  mol.group({a, b}, {}, 3, 4);             // the two ends of one axis
  mol.group({e}, {}, 5, 6);                // touches no axis: untouched
  mol.group({e, c}, {second_axis, axis});  // already lists the bond it collects
  mol.group({d}, {axis});                  // its own bond stays before the collected one

  auto groups = cleanup_atropisomer_stereo_groups(mol.build());
  ASSERT_TRUE(groups.has_value()) << groups.error().message();
  ASSERT_EQ(groups->size(), 4u);
  const model::StereoGroup& axis_group = (*groups)[0];
  // Both atoms lead to the same bond, which is listed once, so {a, b} turns into bonds {0} with no
  // atoms left. The numbers 3 and 4 are dropped because the group changed.
  EXPECT_TRUE(axis_group.atoms.empty());
  EXPECT_EQ(axis_group.bonds, std::vector<BondId>{BondId(axis)});
  EXPECT_EQ(axis_group.id, std::nullopt);
  EXPECT_EQ(axis_group.write_id, 0u);
  EXPECT_EQ(axis_group.kind, model::StereoGroupKind::And);
  EXPECT_EQ((*groups)[1], mol.groups[1]);
  EXPECT_EQ((*groups)[2].atoms, std::vector<AtomId>{AtomId(e)});
  // Atom c leads to second_axis, which the group already holds: the bonds keep their order {1, 0}
  // and no duplicate is added. Sorting them would break this.
  EXPECT_EQ((*groups)[2].bonds, (std::vector<BondId>{BondId(second_axis), BondId(axis)}));
  // Atom d leads to second_axis, appended after the listed bond 0.
  EXPECT_EQ((*groups)[3].bonds, (std::vector<BondId>{BondId(axis), BondId(second_axis)}));

  // A bond about to lose its stereo no longer draws its atoms.
  const BondId cleared[] = {BondId(axis)};
  // With bond 0 passed as cleared, a and b count as lying on no axis, so the first group returns
  // whole with its numbers. A caller can thus clean the groups before it changes the bonds
  // themselves.
  auto without = cleanup_atropisomer_stereo_groups(mol.build(), cleared);
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ((*without)[0], mol.groups[0]);
}

TEST(AtropisomerStereoGroups, EmptyListStaysEmpty) {
  Mol mol;
  // An axis alone creates no group; only groups that exist are rewritten.
  mol.bond(mol.atom(6), mol.atom(6), BondStereo::AtropCw);
  auto groups = cleanup_atropisomer_stereo_groups(mol.build());
  ASSERT_TRUE(groups.has_value());
  EXPECT_TRUE(groups->empty());
}

TEST(AtropisomerStateUpdates, AppliesEveryFieldInOrder) {
  Mol mol;
  const size_t a = mol.atom(6, Hybridization::Sp3);
  const size_t b = mol.atom(6, Hybridization::Sp3);
  const size_t c = mol.atom(7, Hybridization::Sp3);
  const size_t ab = mol.bond(a, b);
  const size_t bc = mol.bond(b, c);
  // Trans is accepted only on a bond with two reference atoms, so they are set before the update
  // and must still be there after it.
  mol.bonds[bc].stereo_atoms = {AtomId(a), AtomId(c)};
  model::TopologyBlock t = mol.build();

  AtropisomerStateUpdates updates;
  updates.valence_facts = {{AtomId(c), {3, 0}}};
  // Only rows that have a counterpart are applied: the single flag reaches bond 0 and leaves bond
  // 1 as it was, and the fourth hybridization has no atom and is ignored.
  updates.conjugation = std::vector<bool>{true};  // shorter than the bond list
  updates.hybridization =
      std::vector<Hybridization>{Hybridization::Sp2, Hybridization::Sp2, Hybridization::Sp,
                                 Hybridization::Sp};  // longer than the atom list
  updates.bond_stereo = {{BondStereo::AtropCcw, BondId(ab)}, {BondStereo::Trans, BondId(bc)}};
  ASSERT_TRUE(apply_state_updates(t, updates).has_value());

  EXPECT_EQ(t.atom(AtomId(c)).properties.source_valence_facts, (model::SourceAtomValenceFacts{3, 0}));
  EXPECT_EQ(t.atom(AtomId(a)).properties.source_valence_facts, model::SourceAtomValenceFacts{});
  EXPECT_TRUE(t.bond(BondId(ab)).is_conjugated);
  EXPECT_FALSE(t.bond(BondId(bc)).is_conjugated);
  EXPECT_EQ(t.atom(AtomId(b)).properties.hybridization, Hybridization::Sp2);
  EXPECT_EQ(t.atom(AtomId(c)).properties.hybridization, Hybridization::Sp);
  EXPECT_EQ(t.bond(BondId(ab)).stereo, BondStereo::AtropCcw);
  EXPECT_EQ(t.bond(BondId(bc)).stereo, BondStereo::Trans);
  EXPECT_EQ(t.bond(BondId(bc)).stereo_atoms, (std::vector<AtomId>{AtomId(a), AtomId(c)}));
}

TEST(AtropisomerStateUpdates, KeepsWhatWasAppliedBeforeAFailingEntry) {
  Mol mol;
  const size_t a = mol.atom(6);
  const size_t b = mol.atom(6);
  const size_t c = mol.atom(6);
  const size_t ab = mol.bond(a, b, BondStereo::AtropCw);
  const size_t bc = mol.bond(b, c);
  struct Case {
    const char* name;
    AtropisomerStateUpdates updates;
    const char* message;
  };
  // The braces fill the valence facts, two empty optionals and the bond stereo list. In each case
  // the first entry is valid and the second fails, so bond 0 must read None rather than AtropCw
  // afterwards: there is no rollback.
  const Case cases[] = {
      {"cis without reference atoms",
       {{}, std::nullopt, std::nullopt, {{BondStereo::None, BondId(ab)}, {BondStereo::Cis, BondId(bc)}}},
       "failed to clear atropisomer stereo from bond 1: CIS/TRANS bond stereo requires two reference atoms"},
      {"bond out of range",
       {{}, std::nullopt, std::nullopt, {{BondStereo::None, BondId(ab)}, {BondStereo::None, BondId(7)}}},
       "atropisomer assignment bond 7 is out of range for 2 bonds"},
  };
  for (const Case& c : cases) {
    model::TopologyBlock t = mol.build();
    auto applied = apply_state_updates(t, c.updates);
    ASSERT_FALSE(applied.has_value()) << c.name;
    EXPECT_EQ(applied.error().message(), c.message) << c.name;
    EXPECT_EQ(t.bond(BondId(ab)).stereo, BondStereo::None) << c.name;
    EXPECT_EQ(t.bond(BondId(bc)).stereo, BondStereo::None) << c.name;
  }

  model::TopologyBlock t = mol.build();
  AtropisomerStateUpdates bad_atom;
  // Atom 9 does not exist among three atoms; as this is the first entry, nothing was applied
  // before it and the topology must equal a fresh build.
  bad_atom.valence_facts = {{AtomId(9), {1, 1}}};
  auto applied = apply_state_updates(t, bad_atom);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().kind(), "SourcePrecondition");
  EXPECT_EQ(t, mol.build());
}

TEST(AtropisomerError, MessagesDebugTextsAndCauses) {
  // One row checks three things about an error: its message, the debug text with type and field
  // names, and the kind of the error it wraps.
  struct Case {
    AtropisomerError error;
    const char* message;
    const char* debug;
    const char* cause_kind;  // nullptr: no cause
  };
  // Wrapped errors put a prefix before the inner message, except StereoGroup, which passes it on
  // unchanged. Debug texts show named fields in braces and a plain wrapped error in parentheses.
  // Normalization wraps an error too, yet reports no cause.
  const Case cases[] = {
      {AtropisomerError::RingInfoNotSssr{}, "ring information must be SSSR or better", "RingInfoNotSssr",
       nullptr},
      {AtropisomerError::HybridizationAssignmentLength{3, 4},
       "hybridization assignment has 3 rows; expected 4",
       "HybridizationAssignmentLength { actual: 3, expected: 4 }", nullptr},
      {AtropisomerError::RingBondRowCount{1, 2}, "ring bond membership has 1 rows; expected 2",
       "RingBondRowCount { actual: 1, expected: 2 }", nullptr},
      {AtropisomerError::RingAtomOutOfRange{AtomId(9), 4}, "ring atom 9 is out of range for 4 atoms",
       "RingAtomOutOfRange { atom: AtomId(9), atom_count: 4 }", nullptr},
      {AtropisomerError::InvalidAtropisomerStereo{BondId(2), BondStereo::Trans},
       "bond 2 has invalid atropisomer stereo Trans",
       "InvalidAtropisomerStereo { bond: BondId(2), stereo: Trans }", nullptr},
      {AtropisomerError::SourcePrecondition{"bad index"}, "source atropisomer precondition failed: bad index",
       "SourcePrecondition { message: \"bad index\" }", nullptr},
      {AtropisomerError::Normalization{StereoNormalizationError::ZeroLengthVector{AtomId(0), AtomId(1)}},
       "source Point3D normalization failed: cannot normalize zero-length vector from atom 0 to atom 1",
       "Normalization(ZeroLengthVector { center: AtomId(0), neighbor: AtomId(1) })", nullptr},
      {AtropisomerError::InvalidTopology{model::TopologyError::AdjacencyMismatch{}},
       "invalid topology: adjacency does not match topology", "InvalidTopology { source: AdjacencyMismatch }",
       "AdjacencyMismatch"},
      {AtropisomerError::Hybridization{aromaticity::HybridizationError::ConjugatedBondAssignmentLength{1, 2}},
       "source atropisomer hybridization failed: conjugated bond assignment has 1 rows; expected 2",
       "Hybridization(ConjugatedBondAssignmentLength { actual: 1, expected: 2 })",
       "ConjugatedBondAssignmentLength"},
      {AtropisomerError::RingFinding{rings::RingFindingError::Value{"no rings"}},
       "source atropisomer ring acquisition failed: no rings", "RingFinding(Value { message: \"no rings\" })",
       "Value"},
      {AtropisomerError::InvalidCoordinates{model::CoordinateError::AtomIndexOverflow{5}},
       "invalid coordinates: atom index overflow: 5",
       "InvalidCoordinates { source: AtomIndexOverflow { atom: 5 } }", "AtomIndexOverflow"},
      {AtropisomerError::StereoGroup{model::StereoGroupError::DuplicateAtom{}},
       "Duplicate atom in StereoGroup", "StereoGroup(DuplicateAtom)", "DuplicateAtom"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
    if (c.cause_kind == nullptr) {
      EXPECT_EQ(c.error.cause(), nullptr) << c.message;
    } else {
      // Asserted rather than expected, because the next line dereferences the cause.
      ASSERT_NE(c.error.cause(), nullptr) << c.message;
      EXPECT_EQ(c.error.cause()->kind(), c.cause_kind);
    }
  }
}

}  // namespace
}  // namespace brevantis::stereo::atropisomer
