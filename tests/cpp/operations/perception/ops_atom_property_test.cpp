/*
 * Checks writes of single atom properties on a two-carbon molecule whose first atom starts with a
 * prepared property store: which keys are refused, which error is given, and that an in-place
 * write keeps key order and does not reach clones.
 */
#include "model/properties/property_errors.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace brevantis::operations {
namespace {

// Two carbons; the first atom's store is prepared by `prepare`.
template <class Prepare>
Molecule ethane(Prepare prepare) {
  std::vector<model::Atom> atoms{model::Atom::new_(AtomId(0), 6), model::Atom::new_(AtomId(1), 6)};
  // The store must be filled here, before the atoms move into the topology block.
  prepare(atoms[0].properties.props);
  std::vector<model::Bond> bonds{model::Bond::new_(BondId(0), AtomId(0), AtomId(1), model::BondOrder::Single)};
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  return Molecule::from_owned_parts(std::move(*topology), {}, {});
}

TEST(AtomProperties, ComputedKeysAreRefusedLikeReservedOnes) {
  Molecule m = ethane([](model::properties::PropertyStore& s) {
    ASSERT_TRUE(s.set_computed("note", model::properties::PropertyValue::from_int(1)));
  });
  auto r = m.with_atom_property(0, "note", model::properties::PropertyValue::from_int(2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), "ReservedAtomPropertyKey");
  // The refusal depends on the atom's own store: "note" is computed on atom 0 but unknown on atom
  // 1, so the same write succeeds there.
  EXPECT_TRUE(m.with_atom_property(1, "note", model::properties::PropertyValue::from_int(2)));
}

TEST(AtomProperties, ComputedListOfAnotherKindFailsTheWrite) {
  Molecule m = ethane([](model::properties::PropertyStore& s) {
    // Puts an integer where the list of computed keys belongs. The write has to consult that list,
    // so it fails with a property error and not as a reserved key.
    ASSERT_TRUE(s.insert(model::properties::kComputedPropsKey, model::properties::PropertyValue::from_int(3)));
  });
  auto r = m.with_atom_property(0, "note", model::properties::PropertyValue::from_int(2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), "AtomProperty");
}

TEST(AtomProperties, InPlaceWriteKeepsKeyOrderAndLeavesClonesAlone) {
  Molecule m = ethane([](model::properties::PropertyStore& s) {
    ASSERT_TRUE(s.insert("a", model::properties::PropertyValue::from_int(1)));
    ASSERT_TRUE(s.insert("b", model::properties::PropertyValue::from_int(2)));
  });
  Molecule copy = m.clone();
  // Overwriting "a" also changes its type from int to bool, yet it stays ahead of "b". The clone
  // still reads the integer 1.
  ASSERT_TRUE(m.set_atom_property_(0, "a", model::properties::PropertyValue::from_bool(true)));
  const auto entries = m.topology().atoms()[0].properties.props.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key.view(), std::string_view("a"));
  EXPECT_EQ(*m.topology().atoms()[0].properties.props.get("a"), model::properties::PropertyValue::from_bool(true));
  EXPECT_EQ(*copy.topology().atoms()[0].properties.props.get("a"), model::properties::PropertyValue::from_int(1));
}

}  // namespace
}  // namespace brevantis::operations
