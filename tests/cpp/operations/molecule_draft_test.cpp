/*
 * Edits a small draft and checks that topology and SDF property lists stay in step: an added atom
 * or bond gains a row in its list, a removed bond loses its own, and a refused edit changes
 * neither. Each test starts from a fresh propane draft whose list values equal their row indices,
 * so a shifted row shows up as a changed number.
 */
#include "model/properties/property_errors.hpp"
#include "operations/molecule_draft.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace brevantis::operations {
namespace {

model::properties::SdfPropertyList list(model::properties::SdfPropertyListTarget target, size_t rows) {
  model::properties::SdfPropertyList l{target, model::properties::PropertyText("idx"), {}};
  for (size_t i = 0; i < rows; ++i) l.values.emplace_back(model::properties::PropertyValue::from_int(int32_t(i)));
  return l;
}

// Three carbons joined 0-1 and 1-2, with an atom and a bond SDF list whose
// values are the row indices.
MoleculeDraft propane() {
  MoleculeDraft d;
  // Each atom is passed with id 0; the draft places it by order of insertion, and add_atom returns
  // the new row, as the later check for 3 shows.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.add_atom(model::Atom::new_(AtomId(0), 6)));
  EXPECT_EQ(d.add_bond(0, 1, model::BondOrder::Single), 0u);
  // The two bonds have different orders so that a test can tell which one survived a removal.
  EXPECT_EQ(d.add_bond(1, 2, model::BondOrder::Double), 1u);
  d.properties.sdf_property_lists = {list(model::properties::SdfPropertyListTarget::Atom, 3),
                                     list(model::properties::SdfPropertyListTarget::Bond, 2)};
  return d;
}

std::vector<std::optional<int32_t>> values(const model::properties::SdfPropertyList& l) {
  std::vector<std::optional<int32_t>> out;
  // A missing entry becomes nullopt; an entry that is present must hold an integer, because as_int
  // is dereferenced unchecked.
  for (const auto& v : l.values) out.push_back(v ? std::optional<int32_t>(*v->as_int()) : std::nullopt);
  return out;
}

TEST(MoleculeDraft, NewRowsGetMissingSdfListEntries) {
  MoleculeDraft d = propane();
  ASSERT_EQ(d.add_atom(model::Atom::new_(AtomId(0), 8)), 3u);
  ASSERT_EQ(d.add_bond(2, 3, model::BondOrder::Single), 2u);
  using V = std::vector<std::optional<int32_t>>;
  EXPECT_EQ(values(d.properties.sdf_property_lists[0]), (V{0, 1, 2, std::nullopt}));
  EXPECT_EQ(values(d.properties.sdf_property_lists[1]), (V{0, 1, std::nullopt}));
}

TEST(MoleculeDraft, RemovedBondLosesItsSdfRowAndLaterBondsMoveDown) {
  MoleculeDraft d = propane();
  // The bond was added as 0-1 and is removed as 1-0, so the order of the ends does not matter.
  ASSERT_EQ(d.remove_bond_between_atoms(1, 0), true);
  ASSERT_EQ(d.topology.bond_count(), 1u);
  EXPECT_EQ(d.topology.bonds()[0].begin, AtomId(1));
  EXPECT_EQ(d.topology.bonds()[0].order, model::BondOrder::Double);
  // Row 0 went with its bond; the remaining value 1 belonged to the second bond, which is now row
  // 0.
  EXPECT_EQ(values(d.properties.sdf_property_lists[1]), (std::vector<std::optional<int32_t>>{1}));
  // Removing a bond that does not exist is a successful call that returns false, not an error.
  EXPECT_EQ(d.remove_bond_between_atoms(1, 0), false);
}

TEST(MoleculeDraft, FailedEditsLeaveTheDraftAsItWas) {
  MoleculeDraft d = propane();
  const MoleculeDraft before = d;
  // In turn: a bond from an atom to itself, a duplicate of bond 1-2 with its ends swapped, and an
  // end beyond the last atom row, 2.
  for (auto r : {d.add_bond(0, 0, model::BondOrder::Single), d.add_bond(2, 1, model::BondOrder::Single),
                 d.add_bond(0, 7, model::BondOrder::Single)}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), "InvalidTopologyEdit");
  }
  EXPECT_FALSE(d.set_bond_order(5, model::BondOrder::Single));
  EXPECT_FALSE(d.set_atom_formal_charge(3, 1));
  EXPECT_TRUE(d.topology == before.topology);
  EXPECT_TRUE(d.properties == before.properties);
}

TEST(MoleculeDraft, AromaticBondsMarkTheirAtomsButOrderChangesDoNot) {
  MoleculeDraft d = propane();
  ASSERT_TRUE(d.add_atom(model::Atom::new_(AtomId(0), 6)));
  ASSERT_TRUE(d.add_bond(2, 3, model::BondOrder::Aromatic));
  // Bond 0 becomes aromatic in order only: neither its own flag nor that of atom 0 follows,
  // whereas adding bond 2-3 as aromatic set the flags of the bond and both its atoms.
  ASSERT_TRUE(d.set_bond_order(0, model::BondOrder::Aromatic));
  const auto& atoms = d.topology.atoms();
  EXPECT_FALSE(atoms[0].properties.is_aromatic);
  EXPECT_TRUE(atoms[2].properties.is_aromatic && atoms[3].properties.is_aromatic);
  EXPECT_FALSE(d.topology.bonds()[0].is_aromatic);
  EXPECT_TRUE(d.topology.bonds()[2].is_aromatic);
}

}  // namespace
}  // namespace brevantis::operations
