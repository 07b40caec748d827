/*
 * Checks the steps that make stereo groups ready for a SMILES text, on small molecules with
 * hand-set ranks and tags. Groups are cut down to one fragment, then canonicalised by atom rank: a
 * group to be read in the walk is returned in a map from its leading atom to its index, while a
 * bond-only group is settled at once. The reading test tries every combination of directions on
 * six atoms against groups and ring-stereo sets. The last part decodes signed ring-stereo lists,
 * directly and through the writer, and expects the same error from both routes.
 */
#include <gtest/gtest.h>

#include "model/properties/property_errors.hpp"
#include "smiles/write/group_readings.hpp"
#include "smiles/write/stereo_preparation.hpp"
#include "smiles/write/writer_stereo.hpp"
#include "writer_fixtures.hpp"

namespace brevantis::smiles::writer {
namespace {

using model::BondStereo;
using model::ChiralTag;
using model::StereoGroup;
using model::StereoGroupKind;

// Eight carbons with branches at atoms 2 and 5.
struct GroupFixture {
  // Must stay declared before `rows`, which is initialised from it and reads its storage until the
  // first edit.
  model::TopologyBlock topology = testing::parse_topology("CCC(C)CC(C)C");
  WriterRows rows = WriterRows::from_block(topology);
  // Atom 5 ranks below atom 2.
  std::vector<int32_t> ranks{7, 6, 4, 5, 3, 1, 2, 0};

  // The edit goes to the rows' own copy, so `topology` keeps the parsed tags.
  void tag(size_t atom, ChiralTag t) { rows.edit_atoms()[atom].properties.chiral_tag = t; }
  void stereo(size_t bond, BondStereo s) { rows.edit_bonds()[bond].stereo = s; }
  ChiralTag tag_of(size_t atom) const { return rows.atoms[atom].properties.chiral_tag; }
  // The ids 4 and 9 differ from the reset values, no id and 0, so a test can tell a group that
  // kept its ids from one that was rebuilt.
  StereoGroup group(StereoGroupKind kind, std::vector<AtomId> atoms, std::vector<BondId> bonds) {
    StereoGroup g = *StereoGroup::new_(kind, std::move(atoms), std::move(bonds));
    g.id = 4;
    g.write_id = 9;
    return g;
  }
};

// A component's groups list its own atoms and inner bonds; the two keep
// rules differ on a group whose bonds all lie outside.
TEST(FragmentStereoGroups, KeepRulesOfTheTwoCopies) {
  const model::TopologyBlock topology = testing::parse_topology("CC(C)O.CC(C)N");
  WriterRows rows = WriterRows::from_block(topology);
  GroupFixture f;
  // Atoms 0 to 3 with bonds 0 to 2 form component 0, atoms 4 to 7 with bonds 3 to 5 the other. So
  // the first group loses atom 5, the second its only bond, the fourth its only atom and the last
  // one bond of two; the third is empty from the start.
  rows.stereo_groups = {f.group(StereoGroupKind::Or, {AtomId(1), AtomId(5)}, {}),
                        f.group(StereoGroupKind::And, {AtomId(1)}, {BondId(3)}),
                        *StereoGroup::new_(StereoGroupKind::And, {}, {}),
                        f.group(StereoGroupKind::Absolute, {AtomId(5)}, {}),
                        f.group(StereoGroupKind::Absolute, {}, {BondId(0), BondId(4)})};
  const Components components = connected_components(rows.adjacency(), rows.atoms.size());
  ComponentIndex index;
  index.build(rows, components);
  struct Case {
    bool fast;
    std::vector<size_t> kept;
  };
  // Both copies drop group 3, left without its atom, and keep group 2, which never had a member.
  // Only the fast copy drops group 1, although atom 1 is still in it.
  for (const Case& c : {Case{true, {0, 2, 4}}, Case{false, {0, 1, 2, 4}}}) {
    std::vector<size_t> kept;
    auto groups = fragment_stereo_groups(rows, index, 0, c.fast, &kept);
    ASSERT_TRUE(groups) << c.fast;
    EXPECT_EQ(kept, c.kept) << c.fast;
    ASSERT_EQ(groups->size(), c.kept.size());
    const StereoGroup& first = (*groups)[0];
    EXPECT_EQ(first.kind, StereoGroupKind::Or);
    EXPECT_EQ(first.atoms, std::vector<AtomId>{AtomId(1)});
    EXPECT_EQ(first.id, 4u);
    EXPECT_EQ(first.write_id, 9u);
    // The last kept group is input 4 under either rule: bond 4 joins atoms 5 and 6 of the other
    // component and is cut, bond 0 stays.
    EXPECT_EQ(groups->back().bonds, std::vector<BondId>{BondId(0)});
    if (!c.fast) {
      EXPECT_EQ((*groups)[1].atoms, std::vector<AtomId>{AtomId(1)});
      EXPECT_TRUE((*groups)[1].bonds.empty());
    }
  }
  // The index is built again after the rows change, so that the two describe the same groups. The
  // list of kept indices is optional and left out here.
  rows.stereo_groups.clear();
  index.build(rows, components);
  auto none = fragment_stereo_groups(rows, index, 0, true);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// Asked of the first component, which is "CC" but for the lone atom.
TEST(FragmentStereoGroups, FastCopyChoice) {
  struct Case {
    const char* smiles;
    ChiralTag tag;
    bool fast;
  };
  // Without a tag the first component holds 2 of 2 atoms, 1 of 3, 2 of 5 and 2 of 7; the fast copy
  // is expected for the second and fourth. The last two rows repeat the fourth molecule with a
  // tag: a tetrahedral one rules the fast copy out, `Other` does not.
  const std::vector<Case> cases{
      {"CC", ChiralTag::Unspecified, false},        {"O.CC", ChiralTag::Unspecified, true},
      {"CC.O.CC", ChiralTag::Unspecified, false},   {"CC.O.CC.CN", ChiralTag::Unspecified, true},
      {"CC.O.CC.CN", ChiralTag::TetrahedralCw, false}, {"CC.O.CC.CN", ChiralTag::Other, true},
  };
  for (const Case& c : cases) {
    const model::TopologyBlock topology = testing::parse_topology(c.smiles);
    WriterRows rows = WriterRows::from_block(topology);
    // In the tagged cases atom 1 lies in the first component, the one asked about.
    if (c.tag != ChiralTag::Unspecified) rows.edit_atoms()[1].properties.chiral_tag = c.tag;
    const Components components = connected_components(rows.adjacency(), rows.atoms.size());
    ComponentIndex index;
    index.build(rows, components);
    EXPECT_EQ(uses_fast_fragment_copy(rows, index, 0), c.fast) << c.smiles;
  }
}

// Members are sorted by rank; a group with atoms keeps its tags, to be read
// in the walk, where its lowest-ranked member's written order is known.
TEST(StereoGroupCanonicalisation, GroupsAreSortedByRankAndReadInTheWalk) {
  GroupFixture f;
  f.tag(5, ChiralTag::TetrahedralCw);
  f.tag(2, ChiralTag::TetrahedralCcw);
  f.rows.stereo_groups = {f.group(StereoGroupKind::And, {AtomId(2), AtomId(5)}, {}),
                          f.group(StereoGroupKind::Absolute, {AtomId(2)}, {})};
  auto map = canonicalize_stereo_groups(f.rows, f.ranks);
  ASSERT_TRUE(map);
  // Atom 5 has rank 1 and atom 2 rank 4, so atom 5 leads group 0. The Absolute group adds no entry
  // for atom 2.
  EXPECT_EQ(*map, (std::map<size_t, size_t>{{5, 0}}));
  // The leader is clockwise, yet nothing is inverted here: the map entry leaves that decision to
  // the walk.
  EXPECT_EQ(f.tag_of(5), ChiralTag::TetrahedralCw);
  EXPECT_EQ(f.tag_of(2), ChiralTag::TetrahedralCcw);
  const StereoGroup& rebuilt = f.rows.stereo_groups[0];
  EXPECT_EQ(rebuilt.atoms, (std::vector<AtomId>{AtomId(5), AtomId(2)}));
  EXPECT_EQ(rebuilt.id, std::nullopt);
  EXPECT_EQ(rebuilt.write_id, 0u);
  // Absolute groups keep their members' order and their ids.
  EXPECT_EQ(f.rows.stereo_groups[1].id, 4u);
  EXPECT_EQ(f.rows.stereo_groups[1].write_id, 9u);
}

// Over six atoms, each reading of the groups and ring-stereo sets (which the
// walk writes with its first atom counter-clockwise) must give one written
// form: flipping a group or a set of the input changes nothing written.
TEST(GroupReadings, EveryReadingOfGroupsAndSetsIsWrittenOneWay) {
  struct Case {
    const char* shape;
    std::vector<std::vector<size_t>> groups;
    std::vector<std::vector<size_t>> sets;
  };
  const std::vector<Case> cases{
      {"groups alone", {{1, 0}, {4, 2, 5}}, {}},
      {"a group of one atom of a set", {{4}}, {{0, 4}}},
      {"a group over two sets", {{1, 3}, {5}}, {{0, 1}, {2, 3}}},
      {"two groups across two sets", {{0, 3}, {1, 2}}, {{0, 1}, {2, 3, 4}}},
      {"a group that is a set", {{2, 3}, {0}}, {{2, 3}, {0, 1}}},
  };
  // Places rise with the atom index, so atom 0 comes first.
  const std::vector<uint64_t> place{1, 2, 3, 4, 5, 6};
  for (const Case& c : cases) {
    std::vector<JointInversion> groups;
    std::vector<JointInversion> sets;
    for (const auto& g : c.groups) groups.push_back({g});
    for (const auto& s : c.sets) sets.push_back({s});
    auto written = [&](uint32_t reading) {
      std::vector<uint8_t> clockwise(6);
      // Bit a of the reading is atom a's direction, 1 for clockwise: reading 18 turns atoms 1 and
      // 4.
      for (size_t a = 0; a < 6; ++a) clockwise[a] = reading >> a & 1;
      // The choice is made once, from the untouched reading. Groups are flipped before sets,
      // because a group flip can turn a set's first atom, on which the set's own flip depends.
      const std::vector<uint8_t> invert = groups_to_invert(groups, sets, clockwise, place);
      for (size_t g = 0; g < groups.size(); ++g)
        if (invert[g])
          for (size_t a : groups[g].atoms) clockwise[a] ^= 1;
      for (const JointInversion& s : sets)
        if (clockwise[s.atoms.front()])
          for (size_t a : s.atoms) clockwise[a] ^= 1;
      return clockwise;
    };
    std::vector<uint32_t> flips;
    for (const auto& list : {c.groups, c.sets}) {
      for (const auto& atoms : list) {
        uint32_t mask = 0;
        // A group or set becomes a bit mask, so that XOR with a reading inverts all its members:
        // {4, 2, 5} gives 16 + 4 + 32 = 52.
        for (size_t a : atoms) mask |= 1u << a;
        flips.push_back(mask);
      }
    }
    // Single flips are enough, since combinations follow by chaining over all 64 readings. With
    // group {4} (mask 16) and set {0, 4} (mask 17), readings 0, 1, 16 and 17 must share one form.
    for (uint32_t reading = 0; reading < 64; ++reading) {
      const std::vector<uint8_t> form = written(reading);
      for (uint32_t flip : flips) EXPECT_EQ(written(reading ^ flip), form) << c.shape << " " << reading;
      // Apart from the sets, each group's first atom ends counter-clockwise.
      if (c.sets.empty()) {
        // The first listed atom counts, not the lowest: {1, 0} is judged by atom 1. With sets
        // present a later set flip may turn that atom again, so the check is left out.
        for (const auto& g : c.groups) EXPECT_EQ(form[g.front()], 0) << c.shape;
      }
    }
  }
}

TEST(StereoGroupCanonicalisation, BondOnlyGroupsEndCounterClockwise) {
  GroupFixture f;
  f.stereo(0, BondStereo::AtropCw);
  f.stereo(3, BondStereo::AtropCcw);
  // Bond 3 (atoms 2 and 4, ranks 4 and 3) sorts before bond 0 (ranks 7 and 6).
  f.rows.stereo_groups = {f.group(StereoGroupKind::Or, {}, {BondId(0), BondId(3)})};
  auto map = canonicalize_stereo_groups(f.rows, f.ranks);
  ASSERT_TRUE(map);
  // No member is an atom, so nothing is left for the walk to decide.
  EXPECT_TRUE(map->empty());
  EXPECT_EQ(f.rows.stereo_groups[0].bonds, (std::vector<BondId>{BondId(3), BondId(0)}));
  // Bond 3 leads after the sort and is counter-clockwise already, so the group is not inverted and
  // bond 0 may stay clockwise.
  EXPECT_EQ(f.rows.bonds[3].stereo, BondStereo::AtropCcw);
  EXPECT_EQ(f.rows.bonds[0].stereo, BondStereo::AtropCw);

  GroupFixture g;
  // Here the leading bond is clockwise, so the group is inverted at once.
  g.stereo(3, BondStereo::AtropCw);
  g.rows.stereo_groups = {g.group(StereoGroupKind::Or, {}, {BondId(3)})};
  ASSERT_TRUE(canonicalize_stereo_groups(g.rows, g.ranks));
  EXPECT_EQ(g.rows.bonds[3].stereo, BondStereo::AtropCcw);
}

TEST(StereoGroupCanonicalisation, NoGroupsLeaveTheRowsAlone) {
  GroupFixture f;
  auto map = canonicalize_stereo_groups(f.rows, f.ranks);
  ASSERT_TRUE(map);
  EXPECT_TRUE(map->empty());
  // Equal pointers show that no private copy of the atoms was made, which comparing values would
  // miss.
  EXPECT_EQ(f.rows.atoms.data(), f.topology.atoms().data());
}

}  // namespace
}  // namespace brevantis::smiles::writer

namespace brevantis::smiles::writer {
namespace {

TEST(RingStereoAtoms, DecodedAndCheckedBeforeAnythingIsWritten) {
  // Entries are atom numbers counted from one, with the sign giving the side: 1 is atom 0 on the
  // same side, -3 is atom 2 on the other.
  auto decoded = decode_ring_stereo_atoms(model::properties::PropertyValue::from_int_vector({1, -3}), 3);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_TRUE((*decoded)[0].same_side);
  EXPECT_EQ((*decoded)[0].atom, 0u);
  EXPECT_FALSE((*decoded)[1].same_side);
  EXPECT_EQ((*decoded)[1].atom, 2u);
  EXPECT_TRUE(decode_ring_stereo_atoms(model::properties::PropertyValue::from_int_vector({}), 3)->empty());

  struct Case {
    model::properties::PropertyValue value;
    const char* message;
  };
  // Zero has no sign and names no atom, and it fails the list even after a valid 2. With three
  // atoms, -4 would mean index 3, one past the end.
  const std::vector<Case> cases{
      {model::properties::PropertyValue::from_int_vector({2, 0}), "`_ringStereoAtoms` cannot contain zero"},
      {model::properties::PropertyValue::from_int_vector({-4}), "`_ringStereoAtoms` index is out of range"},
      {model::properties::PropertyValue::from_int(1), "`_ringStereoAtoms` is not a signed source INT_VECT value (bad_any_cast)"},
  };
  const model::TopologyBlock topology = testing::parse_topology("CCC");
  for (const Case& c : cases) {
    const std::string expected = std::string("SMILES writer stereochemistry preparation failed: ") + c.message;
    auto direct = decode_ring_stereo_atoms(c.value, 3);
    ASSERT_FALSE(direct) << c.message;
    EXPECT_EQ(direct.error().message(), expected);
    // The writer refuses the list even where it writes no stereo.
    WriterRows rows = WriterRows::from_block(topology);
    // The key goes into this case's own rows, so the shared `topology` stays unmarked; a new block
    // is then built from them for the writer.
    ASSERT_TRUE(rows.edit_atoms()[1].properties.props.insert("_ringStereoAtoms", c.value));
    auto block = model::TopologyBlock::from_parts({rows.atoms.begin(), rows.atoms.end()},
                                                  {rows.bonds.begin(), rows.bonds.end()}, {}, {});
    ASSERT_TRUE(block);
    SmilesWriteParams params;
    params.isomeric_smiles = false;
    EXPECT_EQ(testing::write(*block, params), "error: " + expected);
  }
}

}  // namespace
}  // namespace brevantis::smiles::writer
