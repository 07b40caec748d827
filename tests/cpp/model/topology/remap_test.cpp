/*
 * Exercises the remapping steps for groups and template attachments on their own, with
 * hand-written maps from old to new rows instead of an edit batch. A stereo group can shrink,
 * vanish or fail; a substance group either survives with new ids or disappears together with its
 * descendants; a template attachment order reports an error when a target cannot be mapped.
 * Several inputs are malformed on purpose, with repeated atoms, parents out of range or a parent
 * cycle.
 */
#include "model/topology/remap.hpp"

#include <gtest/gtest.h>

#include "../fixtures.hpp"
#include "model/atom.hpp"

namespace brevantis::model::topology {
namespace {

using testing::atom_ids;
using testing::bond_ids;
using topology::remap_stereo_group;
using topology::remap_substance_groups;

constexpr std::nullopt_t absent = std::nullopt;
using Map = std::vector<std::optional<size_t>>;

TEST(RemapStereoGroup, ShrinksVanishesOrFails) {
  struct Case {
    const char* name;
    std::vector<AtomId> atoms;
    std::vector<BondId> bonds;
    // Flags and map play different parts. A flagged atom is taken out of the group and the rest
    // stays, while an atom that is not flagged but has no entry in the map makes the whole group
    // vanish.
    std::vector<bool> removed_atoms;
    std::vector<bool> removed_bonds;
    Map atom_map;
    std::optional<std::vector<AtomId>> atoms_after;  // nullopt: vanishes
  };
  const Case cases[] = {
      {"one atom removed",
       atom_ids({1, 3}),
       {},
       {false, false, false, true},
       {},
       {0, 1, 2, absent},
       atom_ids({1})},
      {"renumbered",
       atom_ids({1, 3}),
       {},
       {true, false, false, false},
       {},
       {absent, 0, 1, 2},
       atom_ids({0, 2})},
      {"both removed", atom_ids({1, 3}), {}, {false, true, false, true}, {}, {0, absent, 1, absent}, {}},
      {"only bonds, all removed", {}, bond_ids({0}), {}, {true}, {0, 1}, {}},
      {"an unflagged atom that does not map", atom_ids({1, 3}), {}, {}, {}, {0, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    StereoGroup g = StereoGroup::new_(StereoGroupKind::And, c.atoms, c.bonds).value();
    auto r = remap_stereo_group(g, c.removed_atoms, c.removed_bonds, c.atom_map, Map{absent});
    // The outer value tells whether the call succeeded and the inner one whether the group
    // survived, so a vanished group is a success.
    ASSERT_TRUE(r.has_value()) << c.name;
    if (c.atoms_after) {
      ASSERT_TRUE(r->has_value()) << c.name;
      EXPECT_EQ((*r)->atoms, *c.atoms_after) << c.name;
    } else {
      EXPECT_FALSE(r->has_value()) << c.name;
    }
  }
  // Only the first occurrence of a removed atom goes: the repeat stays, and
  // either does not map or is reported by the rebuilt group.
  StereoGroup twice;
  twice.atoms = atom_ids({2, 2, 1});
  // One 2 is taken out and the other is looked up in the map, where it is absent. The group
  // therefore vanishes although atom 1 still maps.
  auto r = remap_stereo_group(twice, {false, false, true}, {}, Map{0, 1, absent}, Map{});
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->has_value());
  // Here the removed atom 2 occurs once and goes cleanly, and both copies of atom 1 map to 1,
  // which the rebuilt group refuses.
  twice.atoms = atom_ids({1, 1, 2});
  r = remap_stereo_group(twice, {false, false, true}, {}, Map{0, 1, absent}, Map{});
  EXPECT_EQ(r.error().message(), "Duplicate atom in StereoGroup");
}

TEST(RemapSubstanceGroups, SurvivalParentsAndNumbering) {
  auto group = [](size_t id, std::vector<AtomId> atoms, std::optional<size_t> parent = {}) {
    SubstanceGroup g = SubstanceGroup::new_(SubstanceGroupId(id), {});
    g.atoms = std::move(atoms);
    if (parent) g.parent = SubstanceGroupId(*parent);
    return g;
  };
  // Atom 0 is removed. 1 loses it; 2 and 3 descend from 1; 4 names a parent
  // past the end; 5 and 6 are each other's parent; 7 stays.
  std::vector<SubstanceGroup> groups{group(0, atom_ids({1})),    group(1, atom_ids({0, 1})),
                                     group(2, atom_ids({2}), 3), group(3, atom_ids({2}), 1),
                                     group(4, atom_ids({1}), 9), group(5, atom_ids({1}), 6),
                                     group(6, atom_ids({2}), 5), group(7, atom_ids({2}), 0)};
  groups[7].cstates.push_back({BondId(1), {1, 2, 3}});
  groups[7].bond_roles = {{BondId(1), SGroupBondRole::Crossing}};
  Map atom_map{absent, 0, 1};
  Map bond_map{absent, 0};
  // Groups 0, 5, 6 and 7 survive and become 0 to 3. Group 2 reaches the lost group 1 through its
  // parent 3, which stands later in the list, so a single pass in list order would not settle it.
  // Following parents must also come to an end in the cycle of 5 and 6, which is kept.
  auto out = remap_substance_groups(groups, atom_map, bond_map);
  ASSERT_EQ(out.size(), 4u);
  std::vector<size_t> ids;
  for (const auto& g : out) ids.push_back(g.id.value);
  EXPECT_EQ(ids, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(out[1].parent, SubstanceGroupId(2));  // was 5 -> 6, now 1 -> 2
  EXPECT_EQ(out[2].parent, SubstanceGroupId(1));
  EXPECT_EQ(out[3].parent, SubstanceGroupId(0));
  EXPECT_EQ(out[3].atoms, atom_ids({1}));
  EXPECT_EQ(out[3].cstates[0].bond, BondId(0));
  // The Crossing entry is dropped although bond 1 maps to 0, as the cstate just above shows.
  EXPECT_TRUE(out[3].bond_roles.empty());

  // A group that refers to a bond that does not map vanishes whole, with
  // its child.
  groups[0].bonds = bond_ids({0});
  // Group 0 now names bond 0, which has no new row, so it goes and takes its child 7 along,
  // leaving the cycle of two.
  EXPECT_EQ(remap_substance_groups(groups, atom_map, bond_map).size(), 2u);
}

TEST(TemplateAttachmentOrder, RemapAndConstruction) {
  AtomProperties p;
  p.rare_for_edit().template_attachment_order =
      TemplateAttachmentOrder::new_({{AtomId(2), "A"}, {AtomId(4), "B"}}).value();
  // The index is the old atom and the value the new one. Atom 2 has no new id, so entry 0 fails.
  std::vector<std::optional<AtomId>> removed{AtomId(0), AtomId(1), absent, AtomId(2), AtomId(3)};
  EXPECT_EQ(p.remap_template_attachment_order(removed).error().message(),
            "template attachment entry 0 loses referenced atom 2");
  // A map that is too short is reported differently from a removed atom. The call relies on the
  // failed remap before it having left both entries in place: entry 0 now maps, and entry 1 asks
  // for atom 4 of 3.
  std::vector<std::optional<AtomId>> short_map{AtomId(0), AtomId(1), AtomId(2)};
  EXPECT_EQ(p.remap_template_attachment_order(short_map).error().message(),
            "template attachment entry 1 references atom 4, outside a mapping of length 3");

  auto label = TemplateAttachmentOrder::new_({{AtomId(1), "A"}, {AtomId(2), "A"}});
  EXPECT_EQ(label.error().debug_text(),
            "DuplicateLabel { first_position: 0, duplicate_position: 1, label: \"A\" }");
  // Both the label and the target repeat here, and the target is the one reported, so it takes
  // precedence.
  auto target = TemplateAttachmentOrder::new_({{AtomId(1), "A"}, {AtomId(1), "A"}});
  EXPECT_EQ(target.error().message(), "template attachment entry 1 repeats target 1 from entry 0");
}

}  // namespace
}  // namespace brevantis::model::topology
