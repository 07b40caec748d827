/*
 * Checks TopologyMapping, which holds one row list per direction for atoms and for bonds, with an
 * absent entry where a row has no partner. The tests build mappings through the identity helpers
 * or by hand, then check that validate accepts consistent lists against the given row counts and
 * names the first violation otherwise. The last test uses the new-to-old lists to carry per-row
 * property values over to the result.
 */
#include "model/topology/mapping.hpp"

#include <gtest/gtest.h>

namespace brevantis::model::topology {
namespace {

constexpr std::nullopt_t absent = std::nullopt;

TEST(TopologyMapping, IdentityAndAppended) {
  EXPECT_EQ(TopologyMapping::identity(0, 0), TopologyMapping{});
  EXPECT_EQ(TopologyMapping::identity_with_appended(3, 2, 0, 0), TopologyMapping::identity(3, 2));

  // The arguments are source atoms, source bonds, appended atoms and appended bonds. Appended rows
  // lengthen just the new-to-old lists: 2 atoms plus 1 give 0, 1, absent.
  TopologyMapping m = TopologyMapping::identity_with_appended(2, 1, 1, 1);
  EXPECT_EQ(m.atom_old_to_new, (RowMap{0, 1}));
  EXPECT_EQ(m.atom_new_to_old, (RowMap{0, 1, absent}));
  EXPECT_EQ(m.bond_old_to_new, (RowMap{0}));
  EXPECT_EQ(m.bond_new_to_old, (RowMap{0, absent}));
  EXPECT_TRUE(m.validate(2, 1, 3, 2).has_value());
  EXPECT_EQ(debug_string(TopologyMapping::identity(1, 0)),
            "TopologyMapping { atom_old_to_new: [Some(0)], atom_new_to_old: [Some(0)], bond_old_to_new: [], "
            "bond_new_to_old: [] }");
}

// The check without building agrees with comparing to the built identity.
TEST(TopologyMapping, IsIdentityAgreesWithTheBuiltIdentity) {
  struct Case {
    const char* name;
    TopologyMapping mapping;
    size_t atoms, bonds;
  };
  // The cases mix mappings that are the identity with near misses. In the one direction only case,
  // old to new looks like the identity and the reverse list gives it away, so both lists have to
  // be examined.
  const Case cases[] = {
      {"empty", TopologyMapping{}, 0, 0},
      {"identity", TopologyMapping::identity(3, 2), 3, 2},
      {"fewer bonds asked", TopologyMapping::identity(3, 2), 3, 1},
      {"more atoms asked", TopologyMapping::identity(3, 2), 4, 2},
      {"appended rows", TopologyMapping::identity_with_appended(2, 1, 1, 0), 2, 1},
      {"swapped atoms", TopologyMapping{RowMap{1, 0}, RowMap{1, 0}, {}, {}}, 2, 0},
      {"one direction only", TopologyMapping{RowMap{0, 1}, RowMap{0, absent}, {}, {}}, 2, 0},
      {"dropped bond", TopologyMapping{RowMap{0}, RowMap{0}, RowMap{absent}, {}}, 1, 1},
  };
  for (const Case& c : cases) {
    // The expected answer comes from the built identity, so a new case needs no extra column.
    EXPECT_EQ(c.mapping.is_identity(c.atoms, c.bonds), c.mapping == TopologyMapping::identity(c.atoms, c.bonds))
        << c.name;
  }
}

TEST(TopologyMapping, KeptIndicesSkipAbsentEntries) {
  EXPECT_TRUE(TopologyMapping::kept_indices(RowMap{absent, absent}).empty());
  // Entries keep the order of the list and are not sorted, which lets a caller test whether the
  // order was preserved.
  EXPECT_EQ(TopologyMapping::kept_indices(RowMap{2, absent, 0}), (std::vector<size_t>{2, 0}));
}

TEST(TopologyMapping, ValidationReportsFirstViolation) {
  struct Case {
    const char* name;
    TopologyMapping mapping;
    const char* message;
    std::string_view kind;
  };
  // Source: 3 atoms, 1 bond; result: 2 atoms, 1 bond.
  const TopologyMapping good{{absent, 0, 1}, {1, 2}, {0}, {0}};
  // Copies the good mapping before changing it, so each case differs from it by a single edit.
  auto with = [&](auto change) {
    TopologyMapping m = good;
    change(m);
    return m;
  };
  // Entry 5 also breaks the agreement between directions, yet it is reported as out of range, so
  // the range is judged first. In the directions disagree case, source atom 0 points to result row
  // 1, which names source atom 2. The last case has no forward entry to follow and is found just
  // by checking from the result side.
  const Case cases[] = {
      {"atom old-to-new too short", with([](auto& m) { m.atom_old_to_new.pop_back(); }),
       "atom old_to_new mapping has 2 rows, expected 3", "Length"},
      {"bond new-to-old too long", with([](auto& m) { m.bond_new_to_old.push_back(absent); }),
       "bond new_to_old mapping has 2 rows, expected 1", "Length"},
      {"entry past the result", with([](auto& m) { m.atom_old_to_new[2] = 5; }),
       "atom old_to_new mapping row 2 refers to 5, outside 2 rows", "OutOfRange"},
      {"directions disagree", with([](auto& m) { m.atom_old_to_new[0] = 1; }),
       "atom mappings disagree for old_to_new row 0 and mapped row 1", "InverseMismatch"},
      {"result row without its source", with([](auto& m) { m.bond_old_to_new[0] = absent; }),
       "bond mappings disagree for new_to_old row 0 and mapped row 0", "InverseMismatch"},
  };
  EXPECT_TRUE(good.validate(3, 1, 2, 1).has_value());
  for (const Case& c : cases) {
    auto r = c.mapping.validate(3, 1, 2, 1);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    EXPECT_EQ(r.error().kind(), c.kind) << c.name;
    EXPECT_EQ(r.error().cause(), nullptr) << c.name;
  }
}

TEST(TopologyMapping, PropertyListsFollowTheirRowKind) {
  auto text = [](const char* s) { return std::optional(properties::PropertyValue::from_str(s)); };
  properties::MoleculeProperties props;
  props.sdf_property_lists.push_back(
      {properties::SdfPropertyListTarget::Atom, properties::PropertyText("a"), {text("a"), text("b"), text("c")}});
  props.sdf_property_lists.push_back({properties::SdfPropertyListTarget::Bond, properties::PropertyText("b"), {text("x")}});
  props.sdf_property_lists.push_back({properties::SdfPropertyListTarget::Atom, properties::PropertyText("short"), {text("s")}});

  // The maps run from new to old, so each result row fetches its value from the source row it
  // names. With 2, absent, 0 the list a, b, c becomes c, absent, a.
  remap_property_lists(props, RowMap{2, absent, 0}, RowMap{absent, 0});

  const auto& lists = props.sdf_property_lists;
  // Lists are kept even when they are shorter than the atom count; their values grow to the number
  // of result rows.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].values, (std::vector<std::optional<properties::PropertyValue>>{text("c"), absent, text("a")}));
  EXPECT_EQ(lists[1].name, properties::PropertyText("b"));
  EXPECT_EQ(lists[1].values, (std::vector<std::optional<properties::PropertyValue>>{absent, text("x")}));
  // A source row past the end of a short list is a missing value.
  EXPECT_EQ(lists[2].values, (std::vector<std::optional<properties::PropertyValue>>{absent, absent, text("s")}));
}

}  // namespace
}  // namespace brevantis::model::topology
