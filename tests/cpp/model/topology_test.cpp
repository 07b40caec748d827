/*
 * Builds topology blocks from rows of atoms, bonds and groups and checks that faulty rows are
 * refused with the right first error and valid ones are stored with a matching adjacency.
 * Hand-made tables fix the messages and their order, while seeded random rows compare the one-walk
 * bond check with the two separate checks and test the invariants of accepted blocks. Further
 * tests follow a block through cloning, taking apart, moving, assigning and dropping, where
 * contents must neither be shared nor leak into another block. Most inputs are gathered in Parts
 * and handed to from_parts through build.
 */
#include "model/properties/property_errors.hpp"
#include "model/topology.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "fixtures.hpp"
#include "model/topology_checks.hpp"
#include "model/topology_field_rows.hpp"

namespace brevantis::model {
namespace {

using testing::atom_ids;
using testing::atoms;
using testing::bond;
using testing::bond_ids;
using testing::bonds;

// A case names only the leading members it needs, as in Parts{atoms(3)}; the others start empty.
struct Parts {
  std::vector<Atom> atoms{};
  std::vector<Bond> bonds{};
  std::vector<SubstanceGroup> sgroups{};
  std::vector<StereoGroup> stereo{};
};

// Takes the parts by value and moves each list on, so a caller that still needs a list has to copy
// it beforehand.
std::expected<TopologyBlock, TopologyError> build(Parts p) {
  return TopologyBlock::from_parts(std::move(p.atoms), std::move(p.bonds), std::move(p.sgroups),
                                   std::move(p.stereo));
}

// Fills the lists directly without looking at them, so that faulty groups, such as one with atoms
// {2, 2}, can reach from_parts.
StereoGroup raw_group(std::vector<AtomId> a, std::vector<BondId> b = {}) {
  StereoGroup g;
  g.atoms = std::move(a);
  g.bonds = std::move(b);
  return g;
}

SubstanceGroup sgroup(size_t id) { return SubstanceGroup::new_(SubstanceGroupId(id), {}); }

// Several cases hold two faults at once, and the message shows which check comes first: bond ends
// before atom ids, atoms of a substance group before its bonds, range before duplicates in a
// stereo group, and substance groups before stereo groups. Reordering the checks changes these
// messages.
TEST(TopologyBlock, ReportsFirstViolationInFixedOrder) {
  struct Case {
    const char* name;
    std::function<Parts()> parts;
    const char* message;
  };
  const Case cases[] = {
      {"duplicate edge either direction",
       [] {
         // 1-0 is the same pair as 0-1, so the direction of a bond does not make it a different
         // one.
         return Parts{atoms(2), bonds({{0, 1}, {1, 0}})};
       },
       "adjacency does not match topology"},
      {"repeated bond id",
       [] {
         // Id 0 also fails to match position 1, but the repeat is reported first, as an adjacency
         // mismatch and not as a wrong id.
         return Parts{atoms(3), {bond(0, 0, 1), bond(0, 1, 2)}};
       },
       "adjacency does not match topology"},
      {"endpoint before atom id",
       [] {
         // End atom 5 is past the 2 atoms and atom 1 carries id 7; the bond end is what gets
         // reported.
         Parts p{atoms(2), bonds({{0, 5}})};
         p.atoms[1].id = AtomId(7);
         return p;
       },
       "invalid bond endpoint in bond 0: end atom 5 is out of range for 2 atoms"},
      {"atom id",
       [] {
         Parts p{atoms(3)};
         p.atoms[1].id = AtomId(2);
         return p;
       },
       "atom at position 1 has id 2, expected 1"},
      {"template attachment target",
       [] {
         Parts p{atoms(3)};
         p.atoms[1].properties.rare_for_edit().template_attachment_order =
             TemplateAttachmentOrder{{{AtomId(7), "a"}}};
         return p;
       },
       "atom 1 has invalid template attachment order: template attachment entry 0 references atom 7, out of "
       "range for 3 atoms"},
      {"bond id",
       [] {
         // Id 3 is off its position but not repeated, so this gets the message about the position,
         // unlike the repeated id above.
         return Parts{atoms(3), {bond(0, 0, 1), bond(3, 1, 2)}};
       },
       "bond at position 1 has id 3, expected 1"},
      {"self loop",
       [] {
         return Parts{atoms(4), bonds({{3, 3}})};
       },
       "bond 0 is a self-loop on atom 3"},
      {"stereo pair out of range",
       [] {
         Parts p{atoms(5), bonds({{0, 1}})};
         // Atom 1 is in range and only 9 is not, yet the message for a list of two names both.
         p.bonds[0].stereo_atoms = atom_ids({1, 9});
         return p;
       },
       "bond 0 stereo atoms 1-9 are out of range for 5 atoms"},
      {"single stereo reference out of range",
       [] {
         Parts p{atoms(5), bonds({{0, 1}})};
         p.bonds[0].stereo_atoms = atom_ids({9});
         return p;
       },
       "bond 0 stereo reference 9 is out of range for 5 atoms"},
      {"cis with one reference",
       [] {
         // The four bonds before it are valid, so the 4 in the message shows that the faulty bond
         // is named and not simply the first.
         Parts p{atoms(6), bonds({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}})};
         p.bonds[4].stereo = BondStereo::Cis;
         p.bonds[4].stereo_atoms = atom_ids({3});
         return p;
       },
       "bond 4 stereo Cis requires stereo atom references"},
      {"trans with three references",
       [] {
         Parts p{atoms(4), bonds({{1, 2}})};
         p.bonds[0].stereo = BondStereo::Trans;
         // All three references are within the 4 atoms; it is their number that is refused, since
         // Cis and Trans need two.
         p.bonds[0].stereo_atoms = atom_ids({0, 3, 1});
         return p;
       },
       "bond 0 stereo Trans requires stereo atom references"},
      {"substance group id",
       [] {
         Parts p{atoms(2)};
         p.sgroups.push_back(sgroup(1));
         return p;
       },
       "substance group at position 0 has id SubstanceGroupId(1), expected 0"},
      {"substance group parent atom",
       [] {
         Parts p{atoms(2)};
         p.sgroups.push_back(sgroup(0));
         // The group's own atom 1 is valid, so the error can only come from parent_atoms.
         p.sgroups[0].atoms = atom_ids({1});
         p.sgroups[0].parent_atoms = atom_ids({4});
         return p;
       },
       "substance group SubstanceGroupId(0) references atom 4, out of range for 2 atoms"},
      {"attach point leaving atom",
       [] {
         Parts p{atoms(2)};
         p.sgroups.push_back(sgroup(0));
         // The first atom of the attach point is valid and the second, atom 3, is not, so both
         // have to be checked.
         p.sgroups[0].attach_points.push_back({AtomId(0), AtomId(3), std::nullopt, std::nullopt});
         return p;
       },
       "substance group SubstanceGroupId(0) references atom 3, out of range for 2 atoms"},
      {"atoms checked before bonds",
       [] {
         Parts p{atoms(2), bonds({{0, 1}})};
         // Bond 5 is missing as well, but the atoms of the whole group, attach points included,
         // are checked before any of its bonds.
         p.sgroups.push_back(sgroup(0));
         p.sgroups[0].bonds = bond_ids({5});
         p.sgroups[0].attach_points.push_back({AtomId(6), std::nullopt, std::nullopt, std::nullopt});
         return p;
       },
       "substance group SubstanceGroupId(0) references atom 6, out of range for 2 atoms"},
      {"cstate bond",
       [] {
         Parts p{atoms(2), bonds({{0, 1}})};
         p.sgroups.push_back(sgroup(0));
         p.sgroups[0].cstates.push_back({BondId(2), {0, 0, 0}});
         return p;
       },
       "substance group SubstanceGroupId(0) references bond 2, out of range for 1 bonds"},
      {"crossing correspondence bond",
       [] {
         Parts p{atoms(2), bonds({{0, 1}})};
         p.sgroups.push_back(sgroup(0));
         // The head crossing bond 0 exists; with a single bond, index 1 in the correspondence list
         // is already one too far.
         p.sgroups[0].head_crossing_bonds = bond_ids({0});
         p.sgroups[0].crossing_bond_correspondence = bond_ids({1});
         return p;
       },
       "substance group SubstanceGroupId(0) references bond 1, out of range for 1 bonds"},
      {"substance group parent",
       [] {
         Parts p{atoms(2)};
         p.sgroups.push_back(sgroup(0));
         p.sgroups.push_back(sgroup(1));
         // The two groups have ids 0 and 1, so 2 is the first parent id out of range.
         p.sgroups[1].parent = SubstanceGroupId(2);
         return p;
       },
       "substance group SubstanceGroupId(1) has parent SubstanceGroupId(2) out of range"},
      {"stereo group duplicate atom",
       [] {
         Parts p{atoms(5)};
         p.stereo.push_back(raw_group(atom_ids({2, 2})));
         return p;
       },
       "Duplicate atom in StereoGroup"},
      {"stereo group duplicate bond",
       [] {
         Parts p{atoms(3), bonds({{0, 1}})};
         p.stereo.push_back(raw_group(atom_ids({1}), bond_ids({0, 0})));
         return p;
       },
       "Duplicate bond in StereoGroup"},
      {"stereo group range before duplicates",
       [] {
         Parts p{atoms(5)};
         // Atom 9 is both repeated and past the 5 atoms; the range error wins.
         p.stereo.push_back(raw_group(atom_ids({9, 9})));
         return p;
       },
       "stereo group references atom 9, out of range for 5 atoms"},
      {"stereo group bond range",
       [] {
         Parts p{atoms(3), bonds({{0, 1}})};
         p.stereo.push_back(raw_group(atom_ids({0}), bond_ids({1})));
         return p;
       },
       "stereo group references bond 1, out of range for 1 bonds"},
      {"substance groups before stereo groups",
       [] {
         // The substance group has the wrong id and the stereo group names a missing atom; the
         // substance group is reported.
         Parts p{atoms(2)};
         p.sgroups.push_back(sgroup(3));
         p.stereo.push_back(raw_group(atom_ids({9})));
         return p;
       },
       "substance group at position 0 has id SubstanceGroupId(3), expected 0"},
  };
  for (const Case& c : cases) {
    auto result = build(c.parts());
    // Must stop the test here, because error() may not be called on a result that holds a block.
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
}

// The one-walk check accepts exactly the bonds that pass both the
// adjacency build and the bond checks, with the rows the build gives.
TEST(TopologyBlock, OneWalkBondCheckAgreesWithSeparateChecks) {
  struct Case {
    const char* name;
    size_t atom_count;
    std::function<std::vector<Bond>()> bonds;
  };
  // Takes the list by value, edits that copy in place and returns it, so a case can be written as
  // a single expression.
  auto with = [](std::vector<Bond> b, auto edit) {
    edit(b);
    return b;
  };
  // In the last two cases atoms 1, 65 and 129 lie a multiple of 64 apart. A check that told
  // neighbours apart only by their number modulo 64 would refuse the first list, where no pair
  // repeats. The second list does repeat one, since 65-0 is 0-65 again, and must be refused.
  const Case cases[] = {
      {"ring with tail and a lone atom", 7,
       [] { return bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}, {5, 1}}); }},
      {"no atoms", 0, [] { return std::vector<Bond>{}; }},
      {"atoms without bonds", 3, [] { return std::vector<Bond>{}; }},
      {"ends high to low", 4, [] { return bonds({{3, 2}, {2, 0}, {1, 0}}); }},
      {"pair bonded twice, same direction", 3, [] { return bonds({{0, 1}, {1, 2}, {0, 1}}); }},
      {"pair bonded twice, reversed", 3, [] { return bonds({{0, 1}, {1, 2}, {2, 1}}); }},
      {"self loop", 3, [] { return bonds({{0, 1}, {2, 2}}); }},
      {"begin out of range", 3, [] { return bonds({{0, 1}, {3, 1}}); }},
      {"end out of range", 3, [] { return bonds({{0, 1}, {1, 9}}); }},
      {"repeated id", 3, [] { return std::vector<Bond>{bond(0, 0, 1), bond(0, 1, 2)}; }},
      {"id not its position", 3, [] { return std::vector<Bond>{bond(1, 0, 1), bond(0, 1, 2)}; }},
      {"cis with its two references", 4,
       [&] {
         // Bond 1 is 1-2, with 0 bonded to its begin and 3 to its end, so this is the accepted
         // counterpart of the faulty stereo cases below.
         return with(bonds({{0, 1}, {1, 2}, {2, 3}}), [](auto& b) {
           b[1].stereo = BondStereo::Cis;
           b[1].stereo_atoms = atom_ids({0, 3});
         });
       }},
      {"cis without references", 4,
       [&] { return with(bonds({{0, 1}, {1, 2}, {2, 3}}), [](auto& b) { b[1].stereo = BondStereo::Cis; }); }},
      {"reference out of range", 4,
       [&] { return with(bonds({{0, 1}, {1, 2}}), [](auto& b) { b[0].stereo_atoms = atom_ids({7}); }); }},
      {"reference pair out of range", 4,
       [&] { return with(bonds({{0, 1}, {1, 2}}), [](auto& b) { b[0].stereo_atoms = atom_ids({3, 7}); }); }},
      {"neighbours 64 apart", 130, [] { return bonds({{0, 1}, {0, 65}, {129, 0}, {65, 1}}); }},
      {"pair bonded twice among neighbours 64 apart", 130,
       [] { return bonds({{0, 1}, {0, 65}, {1, 65}, {65, 0}}); }},
  };
  for (const Case& c : cases) {
    const std::vector<Bond> b = c.bonds();
    const auto built = Adjacency::build(c.atom_count, b);
    // check_bonds runs only if the adjacency could be built, so a list counts as good when it
    // passes both.
    const bool separate_ok = built.has_value() && detail::check_bonds(b, c.atom_count).has_value();
    // The one-walk check gives an adjacency or nothing. It names no reason, so only the yes or no
    // can be compared for bad lists.
    const std::optional<Adjacency> one_walk = detail::adjacency_of_valid_bonds(b, c.atom_count);
    EXPECT_EQ(one_walk.has_value(), separate_ok) << c.name;
    // The EXPECT above does not stop the loop, so both results are tested before they are read.
    if (one_walk && built) {
      EXPECT_EQ(*one_walk, *built) << c.name;
    }
  }
}

// The same over random bond lists, small molecules and ones past 64 atoms,
// with the faults a reader may pass on: ends out of range, an atom bonded
// to itself, a pair bonded twice either way round, ids off their
// positions, stereo references missing or out of range.
TEST(TopologyBlock, OneWalkBondCheckAgreesWithSeparateChecksOnRandomBonds) {
  // The fixed seed makes a failing round come up again on the same standard library; the round
  // number in the message finds it.
  std::mt19937 rng(4242);
  // The bound is included: pick(8) gives 0 to 8, and pick(k) == 0 holds once in k + 1 draws. An
  // index into a list of n therefore needs pick(n - 1), with n above zero.
  auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound)(rng); };
  size_t accepted = 0;
  size_t rejected = 0;
  for (int round = 0; round < 4000; ++round) {
    // Even rounds take 0 to 8 atoms, odd ones 60 to 140, so lists on both sides of 64 atoms are
    // drawn.
    const size_t n = round % 2 == 0 ? pick(8) : 60 + pick(80);
    // At most two bonds per atom on average and at most 150: 100 atoms give up to 150 bonds, 8
    // atoms up to 16. Without atoms there can still be up to 2 bonds, which must then be refused.
    const size_t m = n == 0 ? pick(2) : pick(std::min<size_t>(2 * n, 150));
    std::vector<Bond> b;
    for (size_t j = 0; j < m; ++j) {
      // Without atoms n - 1 would wrap round to a huge number, so the ends are drawn from 0 and 1,
      // both out of range.
      const size_t begin = n == 0 ? pick(1) : pick(n - 1);
      size_t end = n == 0 ? pick(1) : pick(n - 1);
      if (pick(20) == 0) end = begin;
      // Comes after the self loop and replaces it when both are drawn. The end lies between n and
      // n + 3, so it is out of range for certain.
      if (pick(60) == 0) end = n + pick(3);
      // The list must hold something first, or b.size() - 1 would wrap round.
      if (!b.empty() && pick(25) == 0) {
        // A reference into b itself. The values are read to make the new bond before push_back can
        // move the list, and the reference is not used afterwards.
        const Bond& earlier = b[pick(b.size() - 1)];
        b.push_back(pick(1) == 0 ? bond(j, earlier.begin.value, earlier.end.value)
                                 : bond(j, earlier.end.value, earlier.begin.value));
      } else {
        // About one id in 81 is drawn afresh. It may hit j again, so this does not always make a
        // fault.
        b.push_back(bond(pick(80) == 0 ? pick(m) : j, begin, end));
      }
      // pick(n) can give n, one past the last atom, so some of these references are out of range
      // and others fit.
      if (pick(15) == 0) b.back().stereo_atoms = atom_ids({pick(n), pick(n)});
      // If the line above added no references, this Trans bond lacks them and must be refused.
      if (pick(30) == 0) b.back().stereo = BondStereo::Trans;
    }
    const auto built = Adjacency::build(n, b);
    const bool separate_ok = built.has_value() && detail::check_bonds(b, n).has_value();
    const std::optional<Adjacency> one_walk = detail::adjacency_of_valid_bonds(b, n);
    // Stops on a disagreement, so below this line an adjacency from the one walk means that built
    // holds one too and can be read.
    ASSERT_EQ(one_walk.has_value(), separate_ok) << "round " << round;
    if (one_walk) {
      EXPECT_EQ(*one_walk, *built) << "round " << round;
      ++accepted;
    } else {
      ++rejected;
    }
  }
  // The generator reaches both answers often.
  EXPECT_GT(accepted, 500u);
  // Without both counts the loop could pass while comparing only refusals or only accepted lists.
  EXPECT_GT(rejected, 500u);
}

TEST(TopologyBlock, TranslatesAdjacencyErrors) {
  auto result = build(Parts{atoms(2), bonds({{0, 5}})});
  ASSERT_FALSE(result.has_value());
  // The debug text shows the fields behind the message: which bond, which of its ends, the atom
  // and the atom count. A pair bonded twice gives an error without fields.
  EXPECT_EQ(result.error().debug_text(),
            "BondEndpointOutOfRange { bond: BondId(0), endpoint: \"end\", atom: AtomId(5), atom_count: 2 }");
  auto dup = build(Parts{atoms(2), bonds({{0, 1}, {1, 0}})});
  EXPECT_EQ(dup.error().debug_text(), "AdjacencyMismatch");
}

TEST(TopologyBlock, AcceptsValidParts) {
  Parts p{atoms(4), bonds({{0, 1}, {1, 2}, {2, 3}})};
  p.bonds[1].order = BondOrder::Double;
  p.bonds[1].stereo = BondStereo::Cis;
  // Atom 0 is bonded to 1 and atom 3 to 2, one reference for each end of bond 1.
  p.bonds[1].stereo_atoms = atom_ids({0, 3});
  p.bonds[2].stereo = BondStereo::Z;  // Z needs no references
  p.sgroups.push_back(sgroup(0));
  p.sgroups[0].parent = SubstanceGroupId(0);  // its own parent is not checked here
  p.sgroups[0].atoms = atom_ids({0, 1});
  // Bond 2 is the last of the three, so the highest valid index has to be accepted.
  p.sgroups[0].bonds = bond_ids({2});
  p.stereo.push_back(raw_group(atom_ids({1, 2}), bond_ids({1})));
  auto block = build(std::move(p));
  ASSERT_TRUE(block.has_value()) << block.error().message();
  EXPECT_EQ(block->atom_count(), 4u);
  EXPECT_EQ(block->bond(BondId(1)).order, BondOrder::Double);
  // The stored adjacency must equal one built afresh from the stored bonds.
  EXPECT_EQ(block->adjacency(), Adjacency::build(4, block->bonds()).value());
  EXPECT_EQ(block->adjacency().neighbors(AtomId(2)).size(), 2u);
  // The bond was given as 1-2, and the lookup has to find it from either end.
  EXPECT_EQ(block->bond_between(AtomId(2), AtomId(1)), BondId(1));
  EXPECT_EQ(block->bond_between(AtomId(0), AtomId(3)), std::nullopt);
  // An atom that does not exist gives no bond rather than an error or a read past the rows.
  EXPECT_EQ(block->bond_between(AtomId(9), AtomId(0)), std::nullopt);
}

TEST(TopologyBlock, EmptyBlockHasOneOffset) {
  TopologyBlock empty = TopologyBlock::empty();
  EXPECT_TRUE(empty.atoms().empty());
  // Even without atoms the offsets hold the leading 0, so empty() and a block built from empty
  // parts compare equal below.
  EXPECT_TRUE(std::ranges::equal(empty.adjacency().offsets(), std::vector<AdjacencyOffset>{0}));
  auto built = build(Parts{});
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(*built, empty);
}

TEST(TopologyBlock, CloneIsDeep) {
  Parts p{atoms(2), bonds({{0, 1}})};
  ASSERT_TRUE(p.atoms[0].properties.props.insert("name", properties::PropertyValue::from_str("x")).has_value());
  // The query lies in the bond's rare data and the name above in the atom's properties, so both
  // kinds of attached data have to be copied.
  p.bonds[0].rare_for_edit().query = model::query::BondQuery::not_(
      model::query::BondQuery::leaf(model::query::BondPredicate::Order{BondOrder::Double}));
  TopologyBlock original = build(std::move(p)).value();
  TopologyBlock copy = original.clone();
  EXPECT_EQ(copy, original);
  auto parts = std::move(copy).into_parts();
  // Both are changed in the copy alone. If clone shared their storage, the original would now read
  // y or have lost its query.
  ASSERT_TRUE(parts.atoms[0].properties.props.insert("name", properties::PropertyValue::from_str("y")).has_value());
  parts.bonds[0].rare_for_edit().query.reset();
  EXPECT_EQ(original.atom(AtomId(0)).properties.props.get("name")->as_string().value()->view(), "x");
  EXPECT_TRUE(original.bond(BondId(0)).rare().query.has_value());
}

// Groups are kept apart from the rows and only when there are some: either
// kind alone, both or none must come back as given, through the accessors,
// a copy, the field rows (kept or rebuilt) and the parts.
TEST(TopologyBlock, GroupsComeBackAsGiven) {
  struct Case {
    const char* name;
    bool substance;
    bool stereo;
  };
  for (const Case& c : {Case{"none", false, false}, Case{"substance alone", true, false},
                        Case{"stereo alone", false, true}, Case{"both", true, true}}) {
    SCOPED_TRACE(c.name);
    Parts p{atoms(3), bonds({{0, 1}, {1, 2}})};
    if (c.substance) p.sgroups.push_back(sgroup(0));
    if (c.stereo) p.stereo.push_back(raw_group(atom_ids({1})));
    // Copied before the parts are moved into build, which leaves nothing in p to compare with.
    const std::vector<SubstanceGroup> substance = p.sgroups;
    const std::vector<StereoGroup> stereo = p.stereo;
    const TopologyBlock block = build(std::move(p)).value();
    EXPECT_EQ(block.substance_groups(), substance);
    EXPECT_EQ(block.stereo_groups(), stereo);
    EXPECT_EQ(block.clone(), block);
    // Equality takes the groups into account: the block equals one with the same rows and no
    // groups only when it has none itself.
    EXPECT_EQ(block == build(Parts{atoms(3), bonds({{0, 1}, {1, 2}})}).value(), !c.substance && !c.stereo);

    // Nothing is edited here, so the adjacency of the block still fits when the rows are closed.
    TopologyFieldRows kept(block.clone());
    const TopologyBlock closed = std::move(kept).close().value();
    EXPECT_EQ(closed, block);
    TopologyFieldRows rebuilt(block.clone());
    // Swapping the rows and then their ids leaves ids 0 and 1 at their positions but makes bond 0
    // the pair 1-2 and bond 1 the pair 0-1. The rows stay valid, the adjacency does not fit any
    // more, and the groups must outlive its rebuilding.
    std::swap(rebuilt.bonds()[0], rebuilt.bonds()[1]);
    std::swap(rebuilt.bonds()[0].id, rebuilt.bonds()[1].id);
    const TopologyBlock reordered = std::move(rebuilt).close().value();
    EXPECT_EQ(reordered.substance_groups(), substance);
    EXPECT_EQ(reordered.stereo_groups(), stereo);

    TopologyBlock::Parts parts = block.clone().into_parts();
    EXPECT_EQ(parts.substance_groups, substance);
    EXPECT_EQ(parts.stereo_groups, stereo);
  }
}

// Dropped blocks hand their list storage on to the next block built on the
// thread; what the next block gets must hold nothing of the dropped one.
TEST(TopologyBlock, ListsTakenAfterADropStartEmpty) {
  {
    // Larger than the block built next, and with a property on atom 2, so that anything left
    // behind would show.
    Parts p{atoms(6), bonds({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}})};
    ASSERT_TRUE(p.atoms[2].properties.props.insert("name", properties::PropertyValue::from_str("x")).has_value());
    // Lives only to the end of this scope, so its lists are given up before new ones are asked
    // for.
    TopologyBlock dropped = build(std::move(p)).value();
  }
  // The argument is the room needed, not a size: the list comes back empty, and its capacity may
  // be larger than 3 if it was used before.
  std::vector<Atom> a = TopologyBlock::atom_rows(3);
  std::vector<Bond> b = TopologyBlock::bond_rows(2);
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(b.empty());
  EXPECT_GE(a.capacity(), 3u);
  EXPECT_GE(b.capacity(), 2u);
  for (size_t i = 0; i < 3; ++i) a.push_back(Atom::new_(AtomId(i), 6));
  b.push_back(bond(0, 0, 1));
  b.push_back(bond(1, 1, 2));
  // Comparing with a block from ordinary lists would reveal an old property on atom 2 as well as
  // stray rows.
  EXPECT_EQ(build(Parts{std::move(a), std::move(b)}).value(),
            build(Parts{atoms(3), bonds({{0, 1}, {1, 2}})}).value());
}

// A block moved from is dropped without looking at its lists; every way of
// moving, copying and assigning must keep the contents where they belong and
// leave the source an empty block that can be dropped, copied or assigned to.
TEST(TopologyBlock, MovesCopiesAndAssignmentsKeepContents) {
  // Carries a property and a stereo group besides the rows, so a move that forgot either one would
  // make the comparison fail.
  const auto sample = [] {
    Parts p{atoms(3), bonds({{0, 1}, {1, 2}})};
    EXPECT_TRUE(p.atoms[1].properties.props.insert("name", properties::PropertyValue::from_str("x")).has_value());
    p.stereo.push_back(raw_group(atom_ids({1})));
    return build(std::move(p)).value();
  };
  const TopologyBlock expected = sample();
  // Differs from the sample in atoms, bonds and groups, so anything that an assignment failed to
  // replace would show.
  const TopologyBlock other = build(Parts{atoms(5), bonds({{0, 4}})}).value();
  struct Case {
    const char* what;
    std::function<TopologyBlock()> run;
  };
  const Case cases[] = {
      {"move construct",
       [&] {
         TopologyBlock a = sample();
         TopologyBlock b(std::move(a));
         // The source must be empty, groups included, which is more than the standard promises for
         // moved objects in general. Reading a here is intended.
         EXPECT_TRUE(a.atoms().empty() && a.bonds().empty() && a.stereo_groups().empty());
         EXPECT_EQ(a.clone().atom_count(), 0u);
         return b;
       }},
      {"move assign over a block holding lists",
       [&] {
         TopologyBlock b = other;
         // The right side is a temporary, so this is the move assignment.
         b = sample();
         return b;
       }},
      {"move assign back into the block moved from",
       [&] {
         TopologyBlock a = sample();
         TopologyBlock b(std::move(a));
         // The block that was emptied takes its own contents back and must be as good as new.
         a = std::move(b);
         return a;
       }},
      // As for the standard lists, a block moved onto itself is left valid
      // but its contents are not promised.
      {"move assign onto itself, then assign",
       [&] {
         TopologyBlock a = sample();
         TopologyBlock& same = a;
         a = std::move(same);
         // Only this assignment fixes the contents again; the test returns a block worth comparing
         // because of it.
         a = sample();
         return a;
       }},
      {"copy assign into a block moved from",
       [&] {
         TopologyBlock a = sample();
         TopologyBlock gone(std::move(a));
         // expected is const, so this copies, and the later cases can still compare with it.
         a = expected;
         return a;
       }},
      {"copy assign over a block holding lists",
       [&] {
         TopologyBlock b = other;
         b = expected;
         return b;
       }},
      {"rows opened on a block moved from and filled",
       [&] {
         TopologyBlock a = sample();
         TopologyBlock b(std::move(a));
         TopologyFieldRows rows(std::move(a));
         // Only the rows are copied. The stereo group stays in b, so the filled block does not
         // equal expected; it is compared by atoms and adjacency, and b is what the case returns.
         rows.atoms() = b.atoms();
         rows.bonds() = b.bonds();
         // The adjacency no longer fits the rows, so closing rebuilds it.
         auto closed = std::move(rows).close();
         EXPECT_TRUE(closed.has_value());
         TopologyBlock filled = std::move(*closed);
         EXPECT_EQ(filled.atoms(), b.atoms());
         EXPECT_EQ(filled.adjacency(), b.adjacency());
         return b;
       }},
  };
  // Each case runs its own checks inside run and returns the block that must equal the sample.
  for (const Case& c : cases) EXPECT_EQ(c.run(), expected) << c.what;
}

}  // namespace
}  // namespace brevantis::model

namespace brevantis::model {
namespace {

// Random rows, mostly valid, sometimes off by a little: the constructor must
// either accept a block whose invariants hold or return an error, never crash.
TEST(TopologyBlock, RandomRowsAreAcceptedOnlyWhenValid) {
  std::mt19937 rng(12345);
  // The bound is included, so below pick(n) can give n, one past the last atom, while pick(n - 1)
  // needs at least one atom.
  auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound)(rng); };
  size_t accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    const size_t n = pick(6);
    std::vector<Atom> atoms = testing::atoms(n);
    // The new id can happen to be the right one, so this round is not bound to fail.
    if (n > 0 && pick(20) == 0) atoms[pick(n - 1)].id = AtomId(pick(n + 1));
    std::vector<Bond> bonds;
    const size_t m = pick(6);
    for (size_t j = 0; j < m; ++j) {
      // Either end may be n, and both may be the same atom, which gives out of range ends and self
      // loops without a separate step. With no atoms both are 0 and out of range.
      Bond b = testing::bond(pick(30) == 0 ? pick(m) : j, pick(n), pick(n));
      if (pick(4) == 0) b.stereo_atoms = {AtomId(pick(n)), AtomId(pick(n))};
      // Cis without the references drawn above is a fault, so most of these blocks are refused.
      if (pick(8) == 0) b.stereo = BondStereo::Cis;
      bonds.push_back(std::move(b));
    }
    std::vector<StereoGroup> stereo;
    if (pick(3) == 0) {
      StereoGroup g;
      // The two atoms may be equal or out of range, which tests both checks of a stereo group.
      g.atoms = {AtomId(pick(n)), AtomId(pick(n))};
      stereo.push_back(std::move(g));
    }
    auto block = TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, std::move(stereo));
    if (!block) {
      EXPECT_FALSE(block.error().message().empty());
      continue;
    }
    ++accepted;
    const TopologyBlock& t = *block;
    for (size_t i = 0; i < t.atom_count(); ++i) EXPECT_EQ(t.atoms()[i].id, AtomId(i));
    for (size_t j = 0; j < t.bond_count(); ++j) {
      const Bond& b = t.bonds()[j];
      EXPECT_EQ(b.id, BondId(j));
      EXPECT_LT(b.begin.value, n);
      EXPECT_LT(b.end.value, n);
      EXPECT_NE(b.begin, b.end);
      // The lookup must return this very bond from both ends. Had a pair been accepted twice, one
      // of its two bonds would fail here.
      EXPECT_EQ(t.bond_between(b.begin, b.end), b.id);
      EXPECT_EQ(t.bond_between(b.end, b.begin), b.id);
    }
    // The lookups above rely on the adjacency, so it is also compared as a whole with one built
    // anew from the accepted bonds.
    EXPECT_EQ(t.adjacency(), Adjacency::build_valid(t.atom_count(), t.bonds()));
  }
  EXPECT_GT(accepted, 100u);  // the generator reaches valid blocks, not only errors
}

}  // namespace
}  // namespace brevantis::model
