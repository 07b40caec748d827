/*
 * Exercises RingInfo, a record that keeps each ring's atom and bond lists beside membership rows
 * giving, per atom and per bond, the indices of the rings it belongs to. Records are built empty,
 * from ring lists, from stored parts or from a source record; rings then go in singly, as a whole
 * table or through a scoped batch. A twin record grown by single `add_ring` calls is the reference
 * for the other two ways, so rows must agree in order as well as content. Failures come back as
 * values, and the closing tests pin the texts and causes of those errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/errors.hpp"
#include "model/properties/property_errors.hpp"
#include "ringdecomposer/decomposer_errors.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::rings {
namespace {

TEST(RingInfo, NewRecordAnswersEveryQueryAsNoRing) {
  // Both tables have zero rows, so the queries below for atoms 0 and 1 and bond 3 all go past the
  // end. Such an index is answered as "in no ring": an empty size list, or a minimum of 0.
  const RingInfo info = RingInfo::new_(RingFindType::Fast, 0, 0);
  EXPECT_TRUE(info.initialized);
  EXPECT_EQ(info.find_type, RingFindType::Fast);
  EXPECT_EQ(info.num_rings(), 0u);
  EXPECT_FALSE(info.relevant_cycle_count.has_value());
  EXPECT_EQ(info.decomposition, nullptr);
  EXPECT_TRUE(info.atom_ring_sizes(0).empty());
  EXPECT_TRUE(info.bond_ring_sizes(3).empty());
  EXPECT_EQ(info.min_atom_ring_size(0), 0u);
  EXPECT_EQ(info.min_bond_ring_size(0), 0u);
  // Size 0 is also what the minimum query returns for an atom in no ring, so this pins that asking
  // for a ring of size 0 is not taken as a match.
  EXPECT_FALSE(info.is_atom_in_ring_of_size(0, 0));
  EXPECT_FALSE(info.atoms_share_five_membered_ring(0, 1));

  // With counts given, each atom and bond has a row from the start, before any ring is added.
  const RingInfo sized = RingInfo::new_(RingFindType::Other, 4, 3);
  EXPECT_EQ(sized.atom_members.size(), 4u);
  EXPECT_EQ(sized.bond_members.size(), 3u);
}

// Two rings sharing atoms 0 and 1: a five-ring 0-1-2-3-4 and a six-ring
// 0-1-5-6-7-8 (bonds numbered as the rings run).
RingInfo two_rings() {
  // The six-ring is listed first and so gets ring index 0, the five-ring index 1. Expected rows
  // and size lists depend on this order: size lists for shared atoms read {6, 5}, and a minimum
  // has to look past the first entry.
  const IndexTable atoms{{0, 1, 5, 6, 7, 8}, {0, 1, 2, 3, 4}};
  const IndexTable bonds{{0, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4}};
  // Nine atoms and ten bonds just cover the highest indices used, atom 8 and bond 9. Bond 0 is the
  // one bond both rings contain.
  auto info = RingInfo::from_ring_lists(9, 10, atoms, bonds);
  // An ASSERT macro returns without a value, which a function returning RingInfo cannot do, hence
  // EXPECT.
  EXPECT_TRUE(info.has_value());
  return *info;
}

TEST(RingInfo, QueriesFollowTheMembershipRows) {
  const RingInfo info = two_rings();
  EXPECT_EQ(info.find_type, RingFindType::Other);
  EXPECT_EQ(info.atom_members[0], (IndexList{0, 1}));
  EXPECT_EQ(info.atom_members[2], (IndexList{1}));
  EXPECT_EQ(info.bond_members[0], (IndexList{0, 1}));
  // Sizes follow the order of the ring indices in the row and are not sorted.
  EXPECT_EQ(info.atom_ring_sizes(1), (std::vector<size_t>{6, 5}));
  EXPECT_EQ(info.bond_ring_sizes(0), (std::vector<size_t>{6, 5}));
  EXPECT_EQ(info.min_atom_ring_size(0), 5u);
  EXPECT_EQ(info.min_atom_ring_size(6), 6u);
  EXPECT_EQ(info.min_bond_ring_size(9), 6u);
  EXPECT_TRUE(info.is_atom_in_ring_of_size(0, 5));
  EXPECT_FALSE(info.is_atom_in_ring_of_size(6, 5));
  EXPECT_TRUE(info.is_bond_in_ring_of_size(3, 5));
  EXPECT_FALSE(info.is_bond_in_ring_of_size(3, 6));
  // The table has nine rows, so atom 100 is past its end and gets the same 0 as an atom in no
  // ring.
  EXPECT_EQ(info.min_atom_ring_size(100), 0u);
  // Only a six-membered ring in common, then also a five-membered one.
  EXPECT_FALSE(info.atoms_share_five_membered_ring(1, 5));
  // Atoms 0 and 1 meet in ring 0, of size six, and again in ring 1, of size five. The search must
  // go on after the first common ring, or this would be false. Atoms 1 and 5 above meet in ring 0
  // alone, although atom 1 is also in the five-ring.
  EXPECT_TRUE(info.atoms_share_five_membered_ring(0, 1));
  EXPECT_FALSE(info.atoms_share_five_membered_ring(0, 42));
}

TEST(RingInfo, AddRingGrowsTheMembershipTablesAndDropsFusedData) {
  RingInfo info = RingInfo::new_(RingFindType::Other, 2, 2);
  // These values only need to be non-empty, so that their removal by `add_ring` shows. They
  // describe the rings present before the call and would no longer fit the new ring count.
  info.num_fused_bonds = {0};
  info.fused_rings = {{false}};
  // Atom 7 lies past the two existing rows, so the atom table must grow to 7 + 1 = 8 rows; bond 5
  // likewise forces the bond table to grow. The atoms are unsorted on purpose: the highest index
  // is not the last one.
  const std::vector<size_t> atoms{0, 7, 3};
  const std::vector<size_t> bonds{0, 1, 5};
  auto count = info.add_ring(atoms, bonds);
  ASSERT_TRUE(count.has_value());
  // The returned value is the number of rings after the call, so the new ring's index is one less.
  EXPECT_EQ(*count, 1u);
  EXPECT_EQ(info.atom_members.size(), 8u);
  EXPECT_EQ(info.atom_members[7], (IndexList{0}));
  EXPECT_EQ(info.bond_members[5], (IndexList{0}));
  EXPECT_TRUE(info.fused_rings.empty());
  EXPECT_TRUE(info.num_fused_bonds.empty());
  // An empty ring is appended like any other.
  EXPECT_EQ(info.add_ring({}, {}).value(), 2u);

  const std::vector<size_t> short_bonds{0};
  auto mismatch = info.add_ring(atoms, short_bonds);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message(), "length mismatch");
  // The refused ring changed nothing: the count is still 2, from the three-atom ring and the empty
  // one.
  EXPECT_EQ(info.num_rings(), 2u);
}

TEST(RingInfo, AddRingsMatchesAddingRingByRing) {
  const IndexTable atoms{{0, 1, 2}, {2, 3, 9}, {}};
  const IndexTable bonds{{0, 1, 2}, {2, 3, 6}, {}};
  RingInfo one_by_one = RingInfo::new_(RingFindType::Other, 4, 4);
  // One ring goes in beforehand so that the rings under test start at index 1. Code that numbered
  // a table of new rings from 0 would then give different rows. It repeats atoms[0], so atom 0
  // ends up with the row {0, 1}.
  ASSERT_TRUE(one_by_one.add_ring(atoms[0], bonds[0]).has_value());
  one_by_one.fused_rings = {{false}};
  // The copy is taken after the first ring and the fused data are set, so both records start from
  // the same state.
  RingInfo batch = one_by_one;
  for (size_t r = 0; r < atoms.size(); ++r) ASSERT_TRUE(one_by_one.add_ring(atoms[r], bonds[r]).has_value());
  auto count = batch.add_rings(atoms, bonds);
  ASSERT_TRUE(count.has_value());
  // One ring from the setup plus three from the table, the empty one included.
  EXPECT_EQ(*count, 4u);
  EXPECT_EQ(batch.atom_members, one_by_one.atom_members);
  EXPECT_EQ(batch.bond_members, one_by_one.bond_members);
  // Atom 9 in the second ring stretches the four initial rows to ten.
  EXPECT_EQ(batch.atom_members.size(), 10u);
  EXPECT_EQ(batch.atom_rings, one_by_one.atom_rings);
  EXPECT_EQ(batch.bond_rings, one_by_one.bond_rings);
  EXPECT_TRUE(batch.fused_rings.empty());

  // A bad list is found before anything is added.
  auto mismatch = batch.add_rings({{0, 1}, {1, 2}}, {{0, 1}, {1}});
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message(), "length mismatch");
  // The first ring of the refused table was well formed, yet it was not added either: `add_rings`
  // takes the whole table or nothing. RingBatch differs, as it keeps the rings accepted before a
  // failure.
  EXPECT_EQ(batch.num_rings(), 4u);
  EXPECT_EQ(batch.atom_members, one_by_one.atom_members);
}

// A batch enters its rings in the membership rows when it ends, also when
// the caller leaves early after a failed ring.
TEST(RingInfo, RingBatchMatchesAddingRingByRing) {
  const IndexTable atoms{{0, 1, 2}, {2, 3, 9}, {}};
  const IndexTable bonds{{0, 1, 2}, {2, 3, 6}, {}};
  RingInfo one_by_one = RingInfo::new_(RingFindType::Other, 4, 4);
  RingInfo batched = RingInfo::new_(RingFindType::Other, 4, 4);
  batched.fused_rings = {{false}};
  for (size_t r = 0; r < atoms.size(); ++r) ASSERT_TRUE(one_by_one.add_ring(atoms[r], bonds[r]).has_value());
  {
    // The inner scope matters. Membership rows are filled in when the batch is destroyed, so they
    // are compared only after the closing brace.
    RingInfo::RingBatch batch(batched);
    for (size_t r = 0; r < atoms.size(); ++r) {
      const std::vector<RingIndex> ring_atoms(atoms[r].begin(), atoms[r].end());
      const std::vector<RingIndex> ring_bonds(bonds[r].begin(), bonds[r].end());
      // The count returned already includes the ring just added, even though its membership
      // entries are still to come.
      EXPECT_EQ(batch.add(ring_atoms, ring_bonds).value(), r + 1);
    }
    // Checked while the batch is still open: the fused data go when rings are added, not when the
    // batch ends.
    EXPECT_TRUE(batched.fused_rings.empty());
  }
  EXPECT_EQ(batched.atom_members, one_by_one.atom_members);
  EXPECT_EQ(batched.bond_members, one_by_one.bond_members);
  EXPECT_EQ(batched.atom_rings, one_by_one.atom_rings);
  EXPECT_EQ(batched.bond_rings, one_by_one.bond_rings);

  // A second batch appends after the first; a ring of unequal lists is left
  // out and the rings before it are still entered.
  const auto add_then_fail = [&]() -> std::expected<void, RingFindingError> {
    // Both the normal end and an early return from BV_TRY destroy this object, and that is what
    // enters the accepted rings in the rows.
    RingInfo::RingBatch batch(batched);
    BV_TRY(batch.add(std::vector<RingIndex>{1, 3}, std::vector<RingIndex>{4, 5}));
    // Two atoms against one bond make this ring fail. The ring before it has already been accepted
    // as index 3, so atoms 1 and 3 still gain a 3 in their rows.
    BV_TRY(batch.add(std::vector<RingIndex>{0, 1}, std::vector<RingIndex>{0}));
    return {};
  };
  ASSERT_FALSE(add_then_fail().has_value());
  // The reference gets just the accepted ring, bringing both records to four.
  ASSERT_TRUE(one_by_one.add_ring(IndexList{1, 3}, IndexList{4, 5}).has_value());
  EXPECT_EQ(batched.num_rings(), 4u);
  EXPECT_EQ(batched.atom_members, one_by_one.atom_members);
  EXPECT_EQ(batched.bond_members, one_by_one.bond_members);

  // Rings written in place, one of them taken back half written, enter the
  // rows as copied ones do; the fused-ring fields go as with `add`.
  batched.num_fused_bonds = {0, 0, 0, 0};
  {
    RingInfo::RingBatch batch(batched);
    // Hands out three atom slots and three bond slots inside the record for the caller to fill.
    // They must hold real indices by the time the batch ends, because the rows are built from
    // them.
    const RingInfo::RingBatch::RingRows ring = batch.add_for_writing(3);
    ASSERT_EQ(ring.atoms.size(), 3u);
    ASSERT_EQ(ring.bonds.size(), 3u);
    std::ranges::copy(IndexList{3, 4, 10}, ring.atoms.begin());
    std::ranges::copy(IndexList{7, 8, 2}, ring.bonds.begin());
    EXPECT_TRUE(batched.num_fused_bonds.empty());
    // Only one of this ring's four slots is written. Withdrawing it frees index 5, which the empty
    // ring below then takes; otherwise the record would hold one ring more than the reference. The
    // slots in `ring` were filled before this second request and are not used after it.
    batch.add_for_writing(2).atoms[0] = 5;
    batch.withdraw_last();
    ASSERT_TRUE(batch.add_for_writing(0).atoms.empty());
  }
  // Atom 10 also checks growth at the end of a batch, from ten atom rows to eleven.
  ASSERT_TRUE(one_by_one.add_ring(IndexList{3, 4, 10}, IndexList{7, 8, 2}).has_value());
  ASSERT_TRUE(one_by_one.add_ring({}, {}).has_value());
  EXPECT_EQ(batched.atom_rings, one_by_one.atom_rings);
  EXPECT_EQ(batched.bond_rings, one_by_one.bond_rings);
  EXPECT_EQ(batched.atom_members, one_by_one.atom_members);
  EXPECT_EQ(batched.bond_members, one_by_one.bond_members);
}

// Records built one after another reuse the buffers of dropped ones; a new
// record must not show anything the dropped one held.
TEST(RingInfo, NewRecordAfterADroppedOneIsClean) {
  // Repeating the body lets later rounds start with whatever buffers the records of earlier rounds
  // left behind.
  for (int round = 0; round < 6; ++round) {
    {
      RingInfo dropped = two_rings();
      dropped.atom_ring_families = {{0, 1, 2, 3, 4}, {0, 1, 5, 6, 7, 8}};
      dropped.bond_ring_families = {{0, 1, 2, 3, 4}, {0, 5, 6, 7, 8, 9}};
      RingInfo copy = dropped;
      // The copy is moved from, so three objects are dropped at the closing brace: a full record,
      // a moved-to one and the emptied source of the move.
      RingInfo moved = std::move(copy);
    }
    // A blank record holding lists of its own keeps them when it takes the
    // rest of its buffers from a dropped one.
    RingInfo blank;
    blank.atom_ring_families = {{0, 1, 2}};
    blank.resize_members(3, 3);
    EXPECT_EQ(blank.atom_ring_families, (IndexTable{{0, 1, 2}}));
    // Three rows, each empty. Rows taken from a dropped record must lose their old ring indices,
    // not just be cut to the right number.
    EXPECT_EQ(blank.atom_members, (IndexTable{{}, {}, {}}));
    EXPECT_TRUE(blank.atom_rings.empty());
    RingInfo fresh = RingInfo::new_(RingFindType::Fast, 3, 3);
    EXPECT_EQ(fresh.num_rings(), 0u);
    EXPECT_TRUE(fresh.bond_rings.empty());
    EXPECT_TRUE(fresh.atom_ring_families.empty());
    EXPECT_TRUE(fresh.bond_ring_families.empty());
    EXPECT_EQ(fresh.atom_members, (IndexTable{{}, {}, {}}));
    EXPECT_EQ(fresh.bond_members, (IndexTable{{}, {}, {}}));
    // Adding a ring after the checks above catches leftovers that show only on writing: each row
    // must be exactly {0}, with nothing in front.
    ASSERT_TRUE(fresh.add_rings({{0, 1, 2}}, {{0, 1, 2}}).has_value());
    EXPECT_EQ(fresh.atom_members, (IndexTable{{0}, {0}, {0}}));
    EXPECT_EQ(fresh.atom_rings, (IndexTable{{0, 1, 2}}));
  }
}

TEST(RingInfo, FromRingListsReportsTheFirstBadList) {
  struct Case {
    const char* name;
    IndexTable atoms;
    IndexTable bonds;
    const char* message;
  };
  // All cases run against 4 atoms and 3 bonds, so the valid indices are 0 to 3 and 0 to 2. Index 4
  // for an atom and 3 for a bond test the exact limit. One case breaks both limits, with atom 9
  // and bond 9, and expects the atom to be reported.
  const Case cases[] = {
      {"more atom rings than bond rings",
       {{0, 1, 2}, {0, 1, 2}},
       {{0, 1, 2}},
       "ring atom/bond table length mismatch"},
      {"ring lists of unequal length", {{0, 1, 2}}, {{0, 1}}, "length mismatch"},
      {"atom equal to the atom count",
       {{0, 1, 4}},
       {{0, 1, 2}},
       "ring atom index 4 is out of range for 4 atoms"},
      {"atoms before bonds", {{9, 1, 2}}, {{0, 1, 9}}, "ring atom index 9 is out of range for 4 atoms"},
      {"bond past the bond count", {{0, 1, 2}}, {{0, 1, 3}}, "ring bond index 3 is out of range for 3 bonds"},
  };
  for (const Case& c : cases) {
    auto info = RingInfo::from_ring_lists(4, 3, c.atoms, c.bonds);
    // Has to be fatal, since reading `error()` from a result that holds a value is undefined.
    ASSERT_FALSE(info.has_value()) << c.name;
    EXPECT_EQ(info.error().message(), c.message) << c.name;
  }
  // Looks at the typed error behind the text: callers can read the offending index and the limit
  // without parsing a message.
  auto out_of_range = RingInfo::from_ring_lists(4, 3, {{0, 1, 4}}, {{0, 1, 2}});
  const auto* atom = out_of_range.error().get<RingFindingError::RingAtomOutOfRange>();
  ASSERT_NE(atom, nullptr);
  EXPECT_EQ(atom->atom, 4u);
  EXPECT_EQ(atom->atom_count, 4u);
}

// A valid set of stored parts that tests copy and then break in one place. It describes two
// three-membered rings that share atom 2 and no bond. The fused matrix still marks them as fused
// with zero fused bonds, and `validate` accepts that: it checks the matrix for shape, diagonal and
// symmetry without working it out again from the rings.
struct Parts {
  bool initialized = true;
  RingFindType find_type = RingFindType::Sssr;
  IndexTable atom_rings{{0, 1, 2}, {2, 3, 4}};
  IndexTable bond_rings{{0, 1, 2}, {3, 4, 5}};
  IndexTable atom_families{{0, 1, 2}};
  IndexTable bond_families{{0, 1, 2}};
  std::optional<uint32_t> count = 2;
  FusedRingMatrix fused{{false, true}, {true, false}};
  std::vector<size_t> fused_bonds{0, 0};

  // The default counts just fit the data, whose highest indices are atom 4 and bond 5. Atom 5 or
  // bond 6 is therefore the first value out of range, which the failing cases rely on.
  auto validate(size_t atom_count = 5, size_t bond_count = 6) const {
    return RingInfo::validate({.initialized = initialized,
                               .find_type = find_type,
                               .atom_count = atom_count,
                               .bond_count = bond_count,
                               .atom_rings = atom_rings,
                               .bond_rings = bond_rings,
                               .atom_ring_families = atom_families,
                               .bond_ring_families = bond_families,
                               .relevant_cycle_count = count,
                               .fused_rings = fused,
                               .num_fused_bonds = fused_bonds});
  }
};

TEST(RingInfo, ValidateBuildsMembershipsFromStoredParts) {
  auto info = Parts{}.validate();
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_TRUE(info->initialized);
  EXPECT_EQ(info->find_type, RingFindType::Sssr);
  // Membership rows are not among the inputs; they are derived from the ring lists. Atom 2 closes
  // the first ring and opens the second, so its row is {0, 1}.
  EXPECT_EQ(info->atom_members, (IndexTable{{0}, {0}, {0, 1}, {1}, {1}}));
  EXPECT_EQ(info->bond_members, (IndexTable{{0}, {0}, {0}, {1}, {1}, {1}}));
  EXPECT_EQ(info->relevant_cycle_count, 2u);
  EXPECT_EQ(info->fused_rings.size(), 2u);
  EXPECT_EQ(info->decomposition, nullptr);

  // An uninitialized record is accepted only when it carries no data, and for the find type that
  // means Other.
  Parts empty;
  empty.initialized = false;
  empty.find_type = RingFindType::Other;
  empty.atom_rings = empty.bond_rings = empty.atom_families = empty.bond_families = {};
  empty.count.reset();
  empty.fused.clear();
  empty.fused_bonds.clear();
  auto uninitialized = empty.validate(7, 9);
  ASSERT_TRUE(uninitialized.has_value());
  EXPECT_FALSE(uninitialized->initialized);
  // The counts 7 and 9 do not lead to rows here: an uninitialized record has empty membership
  // tables, unlike one made by `new_`.
  EXPECT_TRUE(uninitialized->atom_members.empty());
  EXPECT_TRUE(uninitialized->bond_members.empty());
}

TEST(RingInfo, ValidateReportsTheFirstBrokenInvariant) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing and work on the Parts
    // passed in.
    void (*change)(Parts&);
    // `validate` reports its error as text that is compared directly, not as a RingFindingError.
    std::string_view message;
  };
  // Each case after the uninitialized ones makes one small change to the valid parts, so the
  // expected message names the rule that change breaks. The last one sets 4 fused bonds on a ring
  // of size 3.
  const Case cases[] = {
      {"uninitialized with a find type",
       [](Parts& p) {
         // Everything is emptied except the find type, which stays Sssr. That alone is enough for
         // the record to be refused.
         p = Parts{};
         p.initialized = false;
         p.atom_rings = p.bond_rings = p.atom_families = p.bond_families = {};
         p.count.reset();
         p.fused.clear();
         p.fused_bonds.clear();
       },
       "uninitialized ring state contains materialized data"},
      {"uninitialized with rings",
       [](Parts& p) {
         p.initialized = false;
         // The reverse of the case above: the find type is the blank one, and the remaining rings
         // and other data cause the refusal.
         p.find_type = RingFindType::Other;
       },
       "uninitialized ring state contains materialized data"},
      {"ring tables", [](Parts& p) { p.bond_rings.pop_back(); }, "ring atom/bond table length mismatch"},
      {"family tables", [](Parts& p) { p.bond_families.clear(); },
       "ring-family atom/bond table length mismatch"},
      {"ring sizes", [](Parts& p) { p.bond_rings[1].pop_back(); }, "ring atom/bond size mismatch"},
      {"ring atom", [](Parts& p) { p.atom_rings[1][2] = 5; }, "ring atom index out of range"},
      {"ring bond", [](Parts& p) { p.bond_rings[0][0] = 6; }, "ring bond index out of range"},
      {"family atom", [](Parts& p) { p.atom_families[0][0] = 5; }, "ring-family atom index out of range"},
      {"family bond", [](Parts& p) { p.bond_families[0][2] = 6; }, "ring-family bond index out of range"},
      {"fused rows", [](Parts& p) { p.fused.pop_back(); },
       "fused-ring matrix dimensions do not match ring count"},
      {"fused columns", [](Parts& p) { p.fused[1].push_back(false); },
       "fused-ring matrix dimensions do not match ring count"},
      {"fused diagonal", [](Parts& p) { p.fused[0][0] = true; }, "fused-ring matrix diagonal must be false"},
      {"fused asymmetry", [](Parts& p) { p.fused[1][0] = false; }, "fused-ring matrix must be symmetric"},
      {"fused-bond length", [](Parts& p) { p.fused_bonds.push_back(0); },
       "fused-bond count length does not match ring count"},
      {"fused-bond count", [](Parts& p) { p.fused_bonds[1] = 4; }, "fused-bond count exceeds ring size"},
  };
  for (const Case& c : cases) {
    // Fresh parts for each case keep one change from leaking into the next.
    Parts parts;
    c.change(parts);
    auto info = parts.validate();
    ASSERT_FALSE(info.has_value()) << c.name;
    EXPECT_EQ(info.error(), c.message) << c.name;
  }
}

TEST(RingInfo, ValidateChecksTheDiagonalBeforeLaterAsymmetry) {
  Parts parts;
  parts.atom_rings = {{0, 1, 2}, {2, 3, 4}, {0, 3, 4}};
  parts.bond_rings = {{0, 1, 2}, {3, 4, 5}, {0, 4, 5}};
  // The two default counts would not fit three rings, so they are removed to leave the matrix as
  // the thing under test.
  parts.fused_bonds.clear();
  // Entry (1, 2) is true while (2, 1) is false; the diagonal is still correct.
  parts.fused = {{false, false, false}, {false, false, true}, {false, false, false}};
  EXPECT_EQ(parts.validate().error(), "fused-ring matrix must be symmetric");
  // Now two rules are broken, the diagonal in row 0 and the symmetry between rows 1 and 2. The
  // message must switch to the diagonal.
  parts.fused[0][0] = true;
  EXPECT_EQ(parts.validate().error(), "fused-ring matrix diagonal must be false");
}

TEST(RingInfo, ResetEmptiesTheRecord) {
  RingInfo info = two_rings();
  info.atom_ring_families = {{0, 1}};
  info.bond_ring_families = {{0}};
  info.relevant_cycle_count = 2;
  // Works on a copy so that both forms of reset start from the same filled record.
  RingInfo keep = info;
  keep.reset(false);
  EXPECT_FALSE(keep.initialized);
  EXPECT_EQ(keep.num_rings(), 0u);
  EXPECT_TRUE(keep.atom_members.empty());
  // With false, reset drops the rings and their membership rows but keeps the ring families and
  // the relevant-cycle count. With true, as below, those go as well.
  EXPECT_EQ(keep.atom_ring_families.size(), 1u);
  EXPECT_EQ(keep.relevant_cycle_count, 2u);

  info.reset(true);
  EXPECT_FALSE(info.initialized);
  // Other doubles as the blank find type, the same value `validate` demands of an uninitialized
  // record.
  EXPECT_EQ(info.find_type, RingFindType::Other);
  EXPECT_TRUE(info.atom_ring_families.empty());
  EXPECT_TRUE(info.bond_ring_families.empty());
  EXPECT_FALSE(info.relevant_cycle_count.has_value());
}

TEST(RingInfo, SourceFindTypesMapToTheirOwnCodes) {
  // These numbers are the stored form of the find type, so renumbering the enum must not change
  // them. They are written out here instead of being cast from the enum.
  const std::pair<uint32_t, RingFindType> cases[] = {{0, RingFindType::Fast},
                                                     {1, RingFindType::Sssr},
                                                     {2, RingFindType::SymmetrizedSssr},
                                                     {3, RingFindType::Other}};
  for (const auto& [code, type] : cases) {
    model::SourceRingInfo source;
    source.initialized = true;
    source.find_type = code;
    source.atom_rings = {{0, 1, 2}};
    source.relevant_cycle_count = 1;
    auto info = RingInfo::from_source_ring_info(source);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->find_type, type) << code;
    EXPECT_EQ(info->atom_rings, source.atom_rings);
    EXPECT_EQ(info->relevant_cycle_count, 1u);
  }
  model::SourceRingInfo bad;
  // The first value past the four known codes; it must give an error that carries the number
  // instead of falling back to Other.
  bad.find_type = 4;
  auto info = RingInfo::from_source_ring_info(bad);
  ASSERT_FALSE(info.has_value());
  EXPECT_EQ(info.error(), RingFindingError(RingFindingError::SourceRingFindType{4}));
  EXPECT_EQ(info.error().message(), "source FIND_RING_TYPE value 4 is outside the modeled enum");
}

TEST(RingInfo, DebugTextIsTheStoredForm) {
  // The bond ring is given as 2, 0, 1 to show that ring order is kept in the text. The membership
  // rows do not depend on that order and read [0] throughout.
  RingInfo info = RingInfo::from_ring_lists(3, 3, {{0, 1, 2}}, {{2, 0, 1}}).value();
  info.relevant_cycle_count = 1;
  // The text uses the numeric code for the find type, 3 for Other. Ring entries print as AtomId or
  // BondId, while membership entries are bare ring indices.
  EXPECT_EQ(
      debug_string(info),
      "SourceRingInfo { initialized: true, find_type: 3, atom_members: [[0], [0], [0]], bond_members: [[0], "
      "[0], "
      "[0]], atom_rings: [[AtomId(0), AtomId(1), AtomId(2)]], bond_rings: [[BondId(2), BondId(0), "
      "BondId(1)]], "
      "atom_ring_families: [], bond_ring_families: [], relevant_cycle_count: Some(1), decomposition: None, "
      "fused_rings: [], num_fused_bonds: [] }");
  info.find_type = RingFindType::Fast;
  EXPECT_EQ(info.to_source_ring_info().find_type, 0u);
  // Going to the source form and back must return the same atom rings.
  EXPECT_EQ(RingInfo::from_source_ring_info(info.to_source_ring_info())->atom_rings, info.atom_rings);
}

TEST(RingFindingError, MessagesDebugTextsAndCauses) {
  struct Case {
    RingFindingError error;
    const char* message;
    const char* debug;
  };
  // Order matters here: the checks after the loop pick entries 6 and 7 by position, so new cases
  // belong at the end.
  const Case cases[] = {
      {RingFindingError::Value{"length mismatch"}, "length mismatch",
       "Value { message: \"length mismatch\" }"},
      {RingFindingError::ExpectedBondNotFound{AtomId(1), AtomId(4)},
       "expected bond not found between atom 1 and atom 4",
       "ExpectedBondNotFound { begin: AtomId(1), end: AtomId(4) }"},
      {RingFindingError::RingBondOutOfRange{7, 6}, "ring bond index 7 is out of range for 6 bonds",
       "RingBondOutOfRange { bond: 7, bond_count: 6 }"},
      {RingFindingError::RingFamilyEdgeMappingMissing{3},
       "ring-decomposition edge 3 has no original bond mapping", "RingFamilyEdgeMappingMissing { edge: 3 }"},
      {RingFindingError::RelevantCycleCountOutOfRange{},
       "relevant-cycle count is outside the source unsigned-integer range", "RelevantCycleCountOutOfRange"},
      {RingFindingError::UnsupportedBranch{"query rings"}, "unsupported ring info branch: query rings",
       "UnsupportedBranch { reason: \"query rings\" }"},
      {RingFindingError::RingDecomposer{ringdecomposer::RingDecomposerError::SelfLoop{3}},
       "self-loop at node 3 is not allowed", "RingDecomposer(SelfLoop { node: 3 })"},
      {RingFindingError::MoleculeProperty{model::properties::PropertyError::EmptyKey{}},
       "molecule property lifecycle failed: property key must not be empty", "MoleculeProperty(EmptyKey)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
  }
  // Only the property wrapper reports its inner error as the cause; the
  // topology wrapper passes the inner error's own cause through.
  EXPECT_NE(cases[7].error.cause(), nullptr);
  // The self-loop error has no cause of its own, so the wrapper has none to pass on, although it
  // does hold an inner error and shows that error's message as its own.
  EXPECT_EQ(cases[6].error.cause(), nullptr);
  // Three levels deep: a stereo-group error inside a topology error inside the ring error. The
  // message comes from the innermost one, and `cause()` leads straight to DuplicateAtom without
  // stopping at the topology level.
  const RingFindingError topology = RingFindingError::InvalidTopology{
      model::TopologyError::StereoGroup{model::StereoGroupError::DuplicateAtom{}}};
  EXPECT_EQ(topology.message(), "Duplicate atom in StereoGroup");
  ASSERT_NE(topology.cause(), nullptr);
  EXPECT_EQ(topology.cause()->kind(), "DuplicateAtom");
}

}  // namespace
}  // namespace brevantis::rings
