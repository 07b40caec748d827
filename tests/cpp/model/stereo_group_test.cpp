/*
 * Checks how stereo groups are built, gathered and merged, and how substance groups keep their
 * bond roles and print. The caller holds the vector of groups and a StereoGroupTracker holds
 * matching entries, so both must be passed together to add_atoms from the first mark on. Each mark
 * either joins the group of the same kind and number or starts a new one. A refused mark changes
 * neither side. Merging absolute groups is a separate step that returns a new list.
 */
#include "model/stereo_group.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "model/stereo_group_tracker.hpp"
#include "model/substance_group.hpp"

namespace brevantis::model {
namespace {

using testing::atom_ids;
using testing::bond_ids;

// Only for lists without repeats, since value() is called on the result unchecked.
StereoGroup group(StereoGroupKind kind, std::initializer_list<size_t> atoms) {
  return StereoGroup::new_(kind, atom_ids(atoms), {}).value();
}

TEST(StereoGroup, DuplicateChecks) {
  EXPECT_EQ(StereoGroup::new_(StereoGroupKind::Or, atom_ids({3, 1, 3}), {}).error().kind(), "DuplicateAtom");
  EXPECT_EQ(StereoGroup::new_(StereoGroupKind::Or, atom_ids({1, 2}), bond_ids({0, 0})).error().message(),
            "Duplicate bond in StereoGroup");
  // Atoms are tested before bonds.
  EXPECT_EQ(StereoGroup::new_(StereoGroupKind::Or, atom_ids({1, 1}), bond_ids({0, 0})).error().kind(),
            "DuplicateAtom");
  auto empty = StereoGroup::new_(StereoGroupKind::And, {}, {});
  ASSERT_TRUE(empty.has_value());
  // A new group has no id, which is distinct from id 0, while its write_id starts at 0.
  EXPECT_FALSE(empty->id.has_value());
  EXPECT_EQ(empty->write_id, 0u);

  // Large groups take the hashed path; the outcome is the same.
  std::vector<AtomId> many;
  // Atoms 0 to 199 are distinct and pass; adding 150 again as the 201st entry must be caught at a
  // distance from its first place.
  for (size_t i = 0; i < 200; ++i) many.emplace_back(i);
  EXPECT_TRUE(StereoGroup::new_(StereoGroupKind::Absolute, many, {}).has_value());
  many.emplace_back(150);
  EXPECT_EQ(StereoGroup::new_(StereoGroupKind::Absolute, many, {}).error().kind(), "DuplicateAtom");
}

TEST(StereoGroup, AddAtomsGathersOneGroupPerKindAndNumber) {
  sgroup::StereoGroupTracker tracker;
  std::vector<StereoGroup> groups;
  ASSERT_TRUE(tracker.add_atoms(groups, std::nullopt, StereoGroupKind::And, 1, atom_ids({5})).value());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].id, std::optional<uint32_t>(1));
  EXPECT_EQ(groups[0].kind, StereoGroupKind::And);

  // New atoms go on the end in the order given: 5, then 6 and 4, with no sorting.
  ASSERT_TRUE(tracker.add_atoms(groups, std::nullopt, StereoGroupKind::And, 1, atom_ids({6, 4})).value());
  EXPECT_EQ(groups[0].atoms, atom_ids({5, 6, 4}));
  EXPECT_EQ(tracker.size(), 1u);

  // A repeat, held already or given twice, leaves the groups as they were
  // and the atoms of the refused mark free to come again.
  for (auto repeat : {atom_ids({7, 5}), atom_ids({7, 8, 7})}) {
    auto refused = tracker.add_atoms(groups, std::nullopt, StereoGroupKind::And, 1, repeat);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "Duplicate atom in StereoGroup");
    EXPECT_EQ(refused.error().cause()->kind(), "DuplicateAtom");
    EXPECT_EQ(groups[0].atoms, atom_ids({5, 6, 4}));
  }
  // This succeeds only if the refused lists left no trace of 7 or 8 in the tracker.
  ASSERT_TRUE(tracker.add_atoms(groups, std::nullopt, StereoGroupKind::And, 1, atom_ids({7, 8})).value());
  EXPECT_EQ(groups[0].atoms, atom_ids({5, 6, 4, 7, 8}));

  // The same atom in a group of another kind or number is no repeat.
  ASSERT_TRUE(tracker.add_atoms(groups, std::nullopt, StereoGroupKind::Or, 1, atom_ids({5})).value());
  ASSERT_TRUE(tracker.add_atoms(groups, std::nullopt, StereoGroupKind::And, 2, atom_ids({5})).value());
  // Kind and number together pick the group: Or 1 and And 2 each start their own, and atom 5 now
  // sits in three groups.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1].kind, StereoGroupKind::Or);
  EXPECT_EQ(groups[2].id, std::optional<uint32_t>(2));
  EXPECT_EQ(tracker.size(), 3u);
}

TEST(StereoGroup, AddAtomsKeepsGroupsWithCollidingKeysApart) {
  // The source's 32-bit key of Or 2^31 wraps to that of Or 0: still two groups.
  sgroup::StereoGroupTracker tracker;
  std::vector<StereoGroup> groups;
  // The third mark repeats number 2^31. It must find the second group rather than the first,
  // although both share a key, so atoms 2 and 3 end up together.
  const std::pair<uint32_t, size_t> marks[] = {{0, 1}, {1u << 31, 2}, {1u << 31, 3}};
  for (auto [number, atom] : marks) {
    ASSERT_TRUE(tracker.add_atoms(groups, std::nullopt, StereoGroupKind::Or, number, atom_ids({atom})));
  }
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].atoms, atom_ids({1}));
  EXPECT_EQ(groups[1].atoms, atom_ids({2, 3}));
}

TEST(StereoGroup, AddAtomsFailures) {
  sgroup::StereoGroupTracker tracker;
  // This group was made by hand, so the tracker knows nothing of it: one group against zero
  // entries.
  std::vector<StereoGroup> one{group(StereoGroupKind::Or, {1})};
  // The property type is wrong and the counts disagree, yet the call succeeds with false, because
  // an empty list ends it before those checks.
  auto nothing = tracker.add_atoms(one, PropertyValueKind::Int, StereoGroupKind::Or, 1, {});
  ASSERT_TRUE(nothing.has_value());
  EXPECT_FALSE(*nothing);  // an empty atom list is looked at before anything else

  // Groups the tracker did not add break its count.
  auto count = tracker.add_atoms(one, std::nullopt, StereoGroupKind::Or, 1, atom_ids({2}));
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().debug_text(), "TrackerCount { groups: 1, hashes: 0 }");
  EXPECT_EQ(count.error().message(), "source stereo group/tracker count invariant failed: 1 != 0");

  // The counts still disagree here, but the type is what gets reported, so the stored property's
  // type is checked before the count.
  auto kind = tracker.add_atoms(one, PropertyValueKind::StringVector, StereoGroupKind::Or, 1, atom_ids({2}));
  ASSERT_FALSE(kind.has_value());
  EXPECT_EQ(kind.error().message(),
            "_sgTracker requires the source unsigned-vector type, found StringVector");
  EXPECT_EQ(kind.error().cause(), nullptr);
  EXPECT_EQ(one.size(), 1u);
}

TEST(StereoGroup, MergeAbsoluteGroups) {
  std::vector<StereoGroup> groups{group(StereoGroupKind::Absolute, {1, 2}), group(StereoGroupKind::Or, {3}),
                                  group(StereoGroupKind::Absolute, {4})};
  // Other groups keep their place and the merged absolute group goes last, so the Or group moves
  // from index 1 to 0. The atoms of the last absolute group come first, then those of the earlier
  // one: 4, then 1 and 2.
  auto merged = sgroup::merge_absolute_stereo_groups(groups).value();
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0], groups[1]);
  EXPECT_EQ(merged[1].kind, StereoGroupKind::Absolute);
  EXPECT_EQ(merged[1].atoms, atom_ids({4, 1, 2}));

  // Merging builds one list, so an atom held by two absolute groups becomes a duplicate and the
  // merge fails.
  auto clash = sgroup::merge_absolute_stereo_groups(
      {group(StereoGroupKind::Absolute, {1}), group(StereoGroupKind::Absolute, {1})});
  EXPECT_EQ(clash.error().kind(), "DuplicateAtom");

  // With a single absolute group there is nothing to merge, so it keeps its id and its position
  // ahead of the And group.
  StereoGroup single = group(StereoGroupKind::Absolute, {2});
  single.id = 7;
  auto unchanged = sgroup::merge_absolute_stereo_groups({single, group(StereoGroupKind::And, {3})}).value();
  EXPECT_EQ(unchanged[0].id, std::optional<uint32_t>(7));
  EXPECT_EQ(unchanged.size(), 2u);
}

TEST(StereoGroup, DebugText) {
  StereoGroup g = StereoGroup::new_(StereoGroupKind::Or, atom_ids({1}), bond_ids({2})).value();
  EXPECT_EQ(debug_string(g),
            "StereoGroup { id: None, write_id: 0, kind: Or, atoms: [AtomId(1)], bonds: [BondId(2)] }");
}

TEST(SubstanceGroup, SetBondsDropsRolesOfRemovedBonds) {
  SubstanceGroup g =
      SubstanceGroup::new_(SubstanceGroupId(0), SubstanceGroupKind::of(SubstanceGroupKindCode::Data));
  // Both fields are filled directly, so set_bonds starts from roles for bonds 0 and 2 and none for
  // bond 1.
  g.bonds = bond_ids({0, 1, 2});
  g.bond_roles = {{BondId(0), SGroupBondRole::Crossing}, {BondId(2), SGroupBondRole::Contained}};
  // Bond 2 stays and keeps its role, bond 0 goes and loses its role, and bond 5 arrives without
  // one.
  g.set_bonds(bond_ids({2, 5}));
  EXPECT_EQ(g.bonds, bond_ids({2, 5}));
  EXPECT_EQ(g.bond_roles, (std::map<BondId, SGroupBondRole>{{BondId(2), SGroupBondRole::Contained}}));
}

TEST(SubstanceGroup, DebugTextPrintsAllFields) {
  SubstanceGroup g =
      SubstanceGroup::new_(SubstanceGroupId(2), SubstanceGroupKind::generic_text(properties::PropertyText("X")));
  g.bond_roles = {{BondId(1), SGroupBondRole::Crossing}};
  g.cstates.push_back({BondId(1), {0.5, 1.0, 0.0}});
  g.attach_points.push_back({AtomId(3), std::nullopt, properties::PropertyText("1"), 2});
  // Text properties print as byte values, so "X" shows as [88] and "1" as [49]. Whole floats keep
  // a decimal, as in 1.0. Field order is part of the expected text.
  EXPECT_EQ(
      debug_string(g),
      "SubstanceGroup { id: SubstanceGroupId(2), sequence_id: None, external_id: None, kind: "
      "Generic(PropertyText([88])), atoms: [], bonds: [], bond_roles: {BondId(1): Crossing}, "
      "head_crossing_bonds: [], crossing_bond_correspondence: [], parent_atoms: [], parent: None, label: "
      "None, connection: None, subtype: None, bracket_style: None, expansion_state: None, class: None, "
      "component_number: None, display: None, data: None, attach_points: [SGroupAttachPoint { atom: "
      "AtomId(3), leaving_atom: None, label: Some(PropertyText([49])), order: Some(2) }], cstates: "
      "[SGroupCState { bond: BondId(1), vector: [0.5, 1.0, 0.0] }], props: PropertyStore { values: {}, "
      "order: [] }, data_fields: [] }");
}

}  // namespace
}  // namespace brevantis::model
