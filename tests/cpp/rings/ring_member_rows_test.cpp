#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "rings/ring_member_rows.hpp"

namespace brevantis::rings {
namespace {

// Rows share one buffer and move when they outgrow their room, so appends in
// any order must leave every row exactly as a table of separate lists would.
TEST(MemberRows, AppendsInAnyOrderMatchSeparateLists) {
  struct Case {
    const char* name;
    size_t rows;
    std::vector<std::pair<size_t, size_t>> appends;  // (row, value)
  };
  const Case cases[] = {
      {"one row grows where it is", 3, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {"rows filled one after another", 3, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
      {"a row outgrows its room between others",
       4,
       {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {1, 2}, {0, 1}, {1, 3}, {3, 0}, {0, 2}, {2, 1}, {1, 4}}},
      {"a fused system's shared atoms", 6, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {"a row doubles in place, moves, fills its spare room, doubles again",
       2,
       {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 1}, {0, 6}, {0, 7}, {0, 8}}},
  };
  for (const Case& c : cases) {
    MemberRows rows;
    rows.resize(c.rows);
    IndexTable expected(c.rows);
    for (const auto& [row, value] : c.appends) {
      rows.push_to(row, value);
      expected[row].push_back(value);
      ASSERT_EQ(rows, expected) << c.name;
    }
    EXPECT_EQ(rows.to_table(), expected) << c.name;
    EXPECT_EQ(MemberRows(expected), rows) << c.name;
  }
}

TEST(MemberRows, RowCountChangesKeepTheRowsBefore) {
  MemberRows rows(IndexTable{{0}, {0, 1}, {}});
  rows.pop_back();
  rows.emplace_back();
  rows.resize(5);
  rows.push_to(4, 7);
  rows.push_to(0, 2);
  EXPECT_EQ(rows, (IndexTable{{0, 2}, {0, 1}, {}, {}, {7}}));
  EXPECT_TRUE(rows.back() == (IndexList{7}));

  // A shrunk row count regrows with empty rows, not the dropped ones.
  rows.resize(1);
  rows.resize(2);
  EXPECT_EQ(rows, (IndexTable{{0, 2}, {}}));

  rows.clear();
  EXPECT_TRUE(rows.empty());
  rows.assign(2, std::vector<RingIndex>{3});
  rows.push_to(1, 4);
  EXPECT_EQ(rows, (IndexTable{{3}, {3, 4}}));

  // Empty rows own no room: filling them leaves the rows around them whole.
  MemberRows gaps(IndexTable{{1}, {}, {2, 3}, {}});
  gaps.push_to(1, 4);
  gaps.push_to(3, 5);
  gaps.push_to(2, 6);
  gaps.push_to(1, 7);
  EXPECT_EQ(gaps, (IndexTable{{1}, {4, 7}, {2, 3, 6}, {5}}));
}

// A molecule without rings keeps one empty row per atom and bond: such rows
// take no storage, read as empty, copy, fit and renumber as empty, and take
// entries as laid-out rows do, also rows added past the laid-out ones.
TEST(MemberRows, RowsWithoutEntriesHoldNoStorage) {
  MemberRows rows;
  rows.resize(1000);
  IndexTable expected(1000);
  EXPECT_EQ(rows.storage_bytes(), 0u);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(rows.row_size(999), 0u);
  MemberRows fitted = rows;
  fitted.fit_storage();
  MemberRows renumbered;
  renumbered.assign_renumbered(rows, {});
  for (const MemberRows* table : {&fitted, &renumbered}) {
    EXPECT_EQ(table->storage_bytes(), 0u);
    EXPECT_EQ(*table, expected);
  }
  EXPECT_EQ(MemberRows(IndexTable(3)).storage_bytes(), 0u);

  rows.push_to(999, 5);
  expected[999].push_back(5);
  EXPECT_EQ(rows, expected);
  rows.resize(1200);
  expected.resize(1200);
  rows.push_to(1100, 6);
  expected[1100].push_back(6);
  EXPECT_EQ(rows, expected);
  rows.resize(1300);
  expected.resize(1300);
  rows.add_rings(RingLists{{1250, 999}}, 0);
  expected[1250].push_back(0);
  expected[999].push_back(0);
  EXPECT_EQ(rows, expected);
  fitted.resize(1001);
  fitted.add_rings(RingLists{{1000, 3}}, 0);
  IndexTable fitted_expected(1001);
  fitted_expected[1000] = {0};
  fitted_expected[3] = {0};
  EXPECT_EQ(fitted, fitted_expected);
}

// A table that was moved from is reused by ring perception's rebuilds: it
// must start empty and fill like a new one.
TEST(MemberRows, MovedFromTableIsReusable) {
  MemberRows rows;
  rows.resize(2);
  for (size_t v = 0; v < 5; ++v) rows.push_to(v % 2, v);
  MemberRows taken = std::move(rows);
  EXPECT_EQ(taken, (IndexTable{{0, 2, 4}, {1, 3}}));
  EXPECT_TRUE(rows.empty());  // NOLINT(bugprone-use-after-move)
  rows.resize(1);
  rows.push_to(0, 7);
  EXPECT_EQ(rows, (IndexTable{{7}}));
  MemberRows assigned;
  assigned = std::move(taken);
  EXPECT_TRUE(taken.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(assigned, (IndexTable{{0, 2, 4}, {1, 3}}));
}

// Rings entered in one pass must give the rows that entering them one entry
// at a time gives, whether the rows are fresh, already hold entries, or are
// too few for the indices, and whichever way a row grows while they come.
// A copy with the rings renumbered gives the rows of entering the rings in
// their new order: each row holds the new numbers, ascending, whatever room
// it has, and later appends land as in any table; the source is untouched.
TEST(MemberRows, RenumberedRowsAreThoseOfTheReorderedRings) {
  IndexList hub(20);
  for (size_t r = 0; r < hub.size(); ++r) hub[r] = r;
  IndexList reversed(20);
  for (size_t r = 0; r < reversed.size(); ++r) reversed[r] = 19 - r;
  const struct {
    const char* name;
    IndexTable rows;
    IndexList new_index;  // ring r becomes ring new_index[r]
  } cases[] = {
      {"the order kept", {{0}, {0, 1}, {1}, {}}, {0, 1}},
      {"two rings swap, shared rows turn", {{0}, {0, 1}, {1}, {}}, {1, 0}},
      {"a row in three rings", {{0, 1, 2}, {2}, {1}}, {2, 0, 1}},
      {"a hub in many rings", {hub, {3}}, reversed},
  };
  for (const auto& c : cases) {
    MemberRows rows(c.rows);
    IndexTable expected = c.rows;
    // The last ring added to the first row too, where it is missing: a
    // row moved with room to spare besides the packed ones.
    const size_t last = c.new_index.size() - 1;
    if (std::ranges::find(expected[0], last) == expected[0].end()) {
      rows.push_to(0, last);
      expected[0].push_back(last);
    }
    for (IndexList& row : expected) {
      for (size_t& r : row) r = c.new_index[r];
      std::ranges::sort(row);
    }
    const MemberRows before = rows;
    MemberRows renumbered;
    renumbered.assign_renumbered(rows, c.new_index);
    EXPECT_EQ(renumbered, expected) << c.name;
    EXPECT_EQ(rows, before) << c.name;
    for (size_t row = 0; row < renumbered.size(); ++row) {
      renumbered.push_to(row, 99);
      expected[row].push_back(99);
    }
    EXPECT_EQ(renumbered, expected) << c.name;
  }
}

TEST(MemberRows, AddRingsMatchesEntryByEntry) {
  struct Case {
    const char* name;
    IndexTable before;  // rows and entries before the rings come
    IndexTable rings;
    size_t first;  // rings before this one are already entered
  };
  const Case cases[] = {
      {"fresh rows, fused rings", {{}, {}, {}, {}, {}, {}}, {{0, 1, 2, 3}, {2, 3, 4, 5}}, 0},
      {"rows grow to the largest index", {{}, {}}, {{0, 1, 6}, {6, 9, 1}}, 0},
      {"no rows at all", {}, {{3, 1, 2}}, 0},
      {"empty rings among others", {{}, {}, {}}, {{}, {0, 1, 2}, {}}, 0},
      {"rows that hold entries already", {{0}, {0}, {}, {0}}, {{0, 1, 3}, {1, 2, 3}}, 1},
      {"rows that hold entries grow to the largest index", {{0}, {0}}, {{0, 1}, {1, 4, 0}}, 1},
      {"an index past the rows after some within them", {{}, {}, {}}, {{0, 2}, {1, 2, 5, 0}}, 0},
      {"rings before `first` are not entered again", {{}, {}, {}, {}}, {{0, 1, 2}, {1, 2, 3}}, 1},
      {"the row placed last grows where it is", {{}, {}, {}}, {{0, 1}, {1, 2}, {2, 0}}, 0},
      {"a row in many rings moves and fills its spare room",
       {{}, {}, {}, {}, {}, {}},
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 1}},
       0},
      {"rows that move again and again outgrow the first room",
       {{}, {}, {}, {}},
       {{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 1, 2, 3}, {1, 3, 0, 2}, {0, 1, 2, 3}, {2, 0, 3, 1}},
       0},
  };
  IndexList hub(size_t{1} << 16);
  for (size_t r = 0; r < hub.size(); ++r) hub[r] = r;
  const Case large{"2^16 entries into fresh rows", {{}, {}}, {hub}, 0};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back(large);
  for (const Case& c : all) {
    MemberRows batch(c.before);
    MemberRows single(c.before);
    const RingLists rings(c.rings);
    batch.add_rings(rings, c.first);
    for (size_t r = c.first; r < c.rings.size(); ++r) {
      for (size_t index : c.rings[r]) {
        if (index >= single.size()) single.resize(index + 1);
        single.push_to(index, r);
      }
    }
    EXPECT_EQ(batch, single) << c.name;
    // Rows without entries take the rings laid out as fitting lays out the
    // rows entered one by one.
    const bool had_entries = std::ranges::any_of(c.before, [](const IndexList& row) { return !row.empty(); });
    EXPECT_EQ(batch.known_fitted(), !had_entries) << c.name;
    if (!had_entries) {
      MemberRows single_fitted = single;
      single_fitted.fit_storage();
      EXPECT_TRUE(batch.is_fitted()) << c.name;
      EXPECT_EQ(batch.storage_bytes(), single_fitted.storage_bytes()) << c.name;
    }
    // Renumbered, rows that moved or keep spare room among them, the rows
    // are those of the rings entered in reverse.
    IndexList reverse(c.rings.size());
    for (size_t r = 0; r < reverse.size(); ++r) reverse[r] = reverse.size() - 1 - r;
    IndexTable reversed = single.to_table();
    for (IndexList& row : reversed) {
      for (size_t& r : row) r = reverse[r];
      std::ranges::sort(row);
    }
    MemberRows renumbered;
    renumbered.assign_renumbered(batch, reverse);
    EXPECT_EQ(renumbered, reversed) << c.name;
    // Rows packed tight, moved or with room to spare: later appends land
    // in every one of them.
    for (size_t row = 0; row < batch.size(); ++row) {
      batch.push_to(row, 99);
      single.push_to(row, 99);
    }
    EXPECT_EQ(batch, single) << c.name;
  }
}

// Rows appended back to back must read as the separate lists they came
// from through every change of the row count.
TEST(RingLists, RowsReadBackAsSeparateLists) {
  RingLists lists;
  IndexTable expected;
  EXPECT_EQ(lists, expected);
  EXPECT_EQ(lists.values_from(0).size(), 0u);
  const std::vector<size_t> ring{4, 5, 6};
  lists.push_back(std::span<const size_t>(ring));
  lists.emplace_back();
  lists.push_back(IndexList{7, 8});
  const std::vector<int> narrow{1, 2};
  lists.emplace_back(narrow.begin(), narrow.end());
  expected = {{4, 5, 6}, {}, {7, 8}, {1, 2}};
  EXPECT_EQ(lists, expected);
  EXPECT_EQ(lists.to_table(), expected);
  EXPECT_EQ(RingLists(expected), lists);
  EXPECT_EQ(lists.values_from(2).size(), 4u);
  EXPECT_EQ(lists.values_from(2).front(), 7u);

  lists.row_mut(2)[1] = 9;
  lists.pop_back();
  expected = {{4, 5, 6}, {}, {7, 9}};
  EXPECT_EQ(lists, expected);
  lists.push_back(IndexList{3});
  EXPECT_TRUE(lists.back() == (IndexList{3}));

  // Popping the last row leaves a table equal to a new one.
  lists.clear();
  lists.push_back(IndexList{1});
  lists.pop_back();
  EXPECT_TRUE(lists.empty());
  EXPECT_EQ(lists, RingLists{});

  // A moved-from table is empty and fills like a new one; copies are their own.
  RingLists source{{0, 1, 2}, {2, 3}};
  RingLists copy = source;
  RingLists taken = std::move(source);
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move)
  source.push_back(IndexList{5});
  EXPECT_EQ(source, (IndexTable{{5}}));
  copy.row_mut(0)[0] = 7;
  EXPECT_EQ(taken, (IndexTable{{0, 1, 2}, {2, 3}}));
  EXPECT_EQ(copy, (IndexTable{{7, 1, 2}, {2, 3}}));
}

// Rows are kept in 32 bits. An index handed in past that width becomes the
// largest entry, which names no atom, bond or ring, instead of wrapping onto
// a small index that does.
TEST(RingLists, IndicesPastThirtyTwoBitsStayOutOfRange) {
  const size_t wraps_to_one = (size_t{1} << 32) + 1;
  const IndexTable table{{wraps_to_one, 2}};
  const RingLists lists(table);
  const MemberRows rows(table);
  for (const RingRow row : {RingRow(lists[0]), RingRow(rows[0])}) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0], UINT32_MAX);
    EXPECT_EQ(row[1], 2u);
  }
  EXPECT_NE(lists, table);
}

// Entries and row ends share one buffer from its two sides: rows added one
// by one outgrow it again and again, the ends moving with it, and a table
// reserved up front fills the same. Copies hold no spare room yet compare
// equal, and a copy assigned over a larger table leaves none of its rows.
TEST(RingLists, RowsSurviveTheBufferGrowing) {
  IndexTable expected;
  RingLists grown;
  RingLists reserved;
  reserved.reserve(40, 120);
  for (size_t r = 0; r < 40; ++r) {
    IndexList row(r % 7);
    for (size_t k = 0; k < row.size(); ++k) row[k] = 10 * r + k;
    expected.push_back(row);
    grown.push_back(row);
    reserved.push_back(row);
    ASSERT_EQ(grown, expected) << r;
  }
  EXPECT_EQ(reserved, grown);
  EXPECT_EQ(grown.values_from(39).size(), 39u % 7);
  RingLists copy = grown;
  EXPECT_EQ(copy, grown);
  RingLists smaller{{1, 2}};
  copy = smaller;
  EXPECT_EQ(copy, (IndexTable{{1, 2}}));
  copy.push_back(IndexList{3});
  EXPECT_EQ(copy, (IndexTable{{1, 2}, {3}}));
  grown = copy;
  EXPECT_EQ(grown, copy);
}

// Paired tables laid out in one pass in a given order must read as the
// rows appended one by one in that order, whatever the tables held before
// (nothing, more rows, storage too small) and for orders that skip or
// repeat rows.
TEST(RingLists, PairsInOrderMatchRowsAppendedOneByOne) {
  const RingLists from_atoms{{0, 1, 2}, {}, {3, 4, 5, 6, 7}, {8, 9}};
  const RingLists from_bonds{{10, 11, 12}, {}, {13, 14, 15, 16, 17}, {18, 19}};
  struct Case {
    const char* name;
    std::vector<size_t> order;
    IndexTable before;
  };
  const Case cases[] = {
      {"kept order into blank tables", {0, 1, 2, 3}, {}},
      {"reversed over tables holding more rows", {3, 2, 1, 0}, {{1}, {2}, {3}, {4}, {5}, {6}}},
      {"shuffled", {2, 0, 3, 1}, {}},
      {"a subset with a repeat", {3, 3, 0}, {{1, 2}}},
      {"no rows", {}, {{1, 2, 3}}},
  };
  for (const Case& c : cases) {
    RingLists atoms(c.before);
    RingLists bonds;
    RingLists::assign_pairs_in_order(atoms, bonds, from_atoms, from_bonds, c.order);
    RingLists expected_atoms;
    RingLists expected_bonds;
    for (const size_t r : c.order) {
      expected_atoms.push_back(from_atoms[r]);
      expected_bonds.push_back(from_bonds[r]);
    }
    EXPECT_EQ(atoms, expected_atoms) << c.name;
    EXPECT_EQ(bonds, expected_bonds) << c.name;
    // The tables grow on as any other.
    atoms.push_back(IndexList{42});
    expected_atoms.push_back(IndexList{42});
    EXPECT_EQ(atoms, expected_atoms) << c.name;
  }
}

// A table kept for long gives back the room it grew or was handed: after
// fitting it holds its rows in no more storage than they use, reads as
// before, and grows again like any table.
TEST(MemberRows, FittedTablesKeepTheirRowsInTheStorageTheyUse) {
  MemberRows members;
  members.resize(200);
  for (size_t v = 0; v < 40; ++v) members.push_to(v % 7, v);
  members.resize(5);
  RingLists rings;
  for (size_t r = 0; r < 30; ++r) rings.push_back(std::vector<size_t>(r % 5 + 1, r));
  while (rings.size() > 3) rings.pop_back();
  const IndexTable member_rows = members.to_table();
  const IndexTable ring_rows = rings.to_table();
  const size_t member_bytes = members.storage_bytes();
  const size_t ring_bytes = rings.storage_bytes();

  members.fit_storage();
  rings.fit_storage();
  EXPECT_EQ(members, member_rows);
  EXPECT_EQ(rings, ring_rows);
  EXPECT_LT(members.storage_bytes(), member_bytes);
  EXPECT_LT(rings.storage_bytes(), ring_bytes);
  // Five rows back to back without room under six 16-bit offsets (three
  // entries' room).
  EXPECT_EQ(members.storage_bytes(), (3 + 5 * 6) * sizeof(RingIndex));
  // The entries and the row ends, nothing more.
  EXPECT_EQ(rings.storage_bytes(), (1 + 2 + 3 + 4) * sizeof(RingIndex));

  IndexTable grown_members = member_rows;
  members.resize(9);
  grown_members.resize(9);
  for (size_t v = 0; v < 20; ++v) {
    members.push_to(v % 9, 100 + v);
    grown_members[v % 9].push_back(100 + v);
  }
  EXPECT_EQ(members, grown_members);
  rings.push_back(std::vector<size_t>{4, 5});
  IndexTable grown_rings = ring_rows;
  grown_rings.push_back({4, 5});
  EXPECT_EQ(rings, grown_rings);

  MemberRows none;
  none.fit_storage();
  RingLists no_rings;
  no_rings.push_back(std::vector<size_t>{1});
  no_rings.pop_back();
  no_rings.fit_storage();
  EXPECT_EQ(none.storage_bytes() + no_rings.storage_bytes(), 0u);
  no_rings.push_back(std::vector<size_t>{2});
  EXPECT_EQ(no_rings, (IndexTable{{2}}));
}

// Fitted tables keep their rows back to back under 16-bit offsets when
// they hold fewer than 2^16 entries, under 32-bit ones otherwise. Either
// way every change made after the fitting gives what it gives on a table
// never fitted.
TEST(MemberRows, FittedTablesReadAndChangeAsUnfittedOnes) {
  IndexList hub(size_t{1} << 16);
  for (size_t r = 0; r < hub.size(); ++r) hub[r] = r;
  const IndexList long_row(hub.begin(), hub.begin() + 300);
  const struct {
    const char* name;
    IndexTable rows;
    bool narrow;
  } cases[] = {
      {"odd row count", {{0}, {}, {0, 1, 2}, {2}, {}}, true},
      {"even row count", {{1}, {0, 1}}, true},
      {"a row past 255 entries", {{0}, long_row, {}}, true},
      {"2^16 entries", {{0}, hub, {}}, false},
  };
  for (const auto& c : cases) {
    MemberRows fitted(c.rows);
    MemberRows plain(c.rows);
    fitted.fit_storage();
    EXPECT_EQ(fitted, c.rows) << c.name;
    size_t entries = 0;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(fitted.row_size(r), c.rows[r].size()) << c.name;
      entries += c.rows[r].size();
    }
    const size_t rows = c.rows.size();
    const size_t expected = (c.narrow ? (rows + 2) / 2 : rows + 1) + entries;
    EXPECT_EQ(fitted.storage_bytes(), expected * sizeof(RingIndex)) << c.name;
    const MemberRows copy = fitted;
    EXPECT_EQ(copy, c.rows) << c.name;

    IndexList reverse(hub.size());
    for (size_t r = 0; r < reverse.size(); ++r) reverse[r] = reverse.size() - 1 - r;
    MemberRows from_fitted;
    MemberRows from_plain;
    from_fitted.assign_renumbered(fitted, reverse);
    from_plain.assign_renumbered(plain, reverse);
    EXPECT_EQ(from_fitted, from_plain) << c.name;
    // Copies of a fitted table keep every count and take its storage as it
    // stands: laid out as the copies of the table never fitted are.
    MemberRows copied;
    copied.assign_fitted(fitted);
    EXPECT_EQ(copied, c.rows) << c.name;
    for (const MemberRows* table : {&from_fitted, &copied}) {
      EXPECT_EQ(table->storage_bytes(), from_plain.storage_bytes()) << c.name;
      EXPECT_TRUE(table->is_fitted()) << c.name;
    }

    MemberRows pushed = copy;
    MemberRows plain_pushed = plain;
    pushed.push_to(0, 500);
    plain_pushed.push_to(0, 500);
    EXPECT_EQ(pushed, plain_pushed) << c.name;

    // Copies laid out as fitting lays a table out hold that storage from
    // the start, keep it when fitted, and change as any table does.
    MemberRows fitted_copy;
    fitted_copy.assign_fitted(plain);
    MemberRows same_numbers;
    same_numbers.assign_renumbered(plain, hub);
    for (MemberRows* table : {&fitted_copy, &same_numbers}) {
      EXPECT_EQ(*table, c.rows) << c.name;
      EXPECT_EQ(table->storage_bytes(), fitted.storage_bytes()) << c.name;
      table->fit_storage();
      EXPECT_EQ(table->storage_bytes(), fitted.storage_bytes()) << c.name;
      EXPECT_EQ(*table, c.rows) << c.name;
      table->push_to(0, 500);
      EXPECT_EQ(*table, plain_pushed) << c.name;
    }

    const RingLists rings(IndexTable{{0, 1}, {1, 7}});
    fitted.add_rings(rings, 0);
    plain.add_rings(rings, 0);
    EXPECT_EQ(fitted, plain) << c.name;
    fitted.resize(2);
    plain.resize(2);
    EXPECT_EQ(fitted, plain) << c.name;
  }
}

// `fit_storage` skips the pass over the rows for a table known to be
// fitted: whatever a table went through, known fitted must mean fitted by
// the rule that reads the rows, and after `fit_storage` a table with
// entries is both.
TEST(MemberRows, KnownFittedTablesAreFittedByTheirRows) {
  const IndexTable rows{{0}, {}, {0, 1, 2}, {2}, {}};
  IndexTable nine_entries(9);
  for (size_t r = 0; r < nine_entries.size(); ++r) nine_entries[r] = {r};
  auto fitted = [](const IndexTable& table) {
    MemberRows t(table);
    t.fit_storage();
    return t;
  };
  const struct {
    const char* name;
    IndexTable start;
    void (*change)(MemberRows&, const MemberRows& source);
  } cases[] = {
      {"fitted", rows, [](MemberRows&, const MemberRows&) {}},
      {"copied, storage larger than the rows", rows, [](MemberRows& t, const MemberRows& s) { t = MemberRows(s); }},
      {"copied, storage as large as the rows", nine_entries,
       [](MemberRows& t, const MemberRows& s) { t = MemberRows(s); }},
      {"copied over a larger table", rows,
       [](MemberRows& t, const MemberRows& s) {
         MemberRows larger(IndexTable(40, IndexList{1, 2, 3}));
         larger = s;
         t = std::move(larger);
       }},
      {"pushed to", rows, [](MemberRows& t, const MemberRows&) { t.push_to(1, 9); }},
      {"resized to the same count", rows, [](MemberRows& t, const MemberRows&) { t.resize(t.size()); }},
      {"last row dropped", rows, [](MemberRows& t, const MemberRows&) { t.pop_back(); }},
      {"rings added", rows, [](MemberRows& t, const MemberRows&) {
         t.add_rings(RingLists(IndexTable{{0, 1}, {1, 7}}), 0);
       }},
      {"renumbered", rows, [](MemberRows& t, const MemberRows& s) {
         IndexList reverse(16);
         for (size_t r = 0; r < reverse.size(); ++r) reverse[r] = reverse.size() - 1 - r;
         t.assign_renumbered(s, reverse);
       }},
      {"copied fitted from an unfitted table", rows,
       [](MemberRows& t, const MemberRows&) { t.assign_fitted(MemberRows(IndexTable{{4}, {1, 2}})); }},
      {"moved from", rows, [](MemberRows& t, const MemberRows&) {
         MemberRows moved = std::move(t);
         t = std::move(moved);
       }},
      {"swapped with an unfitted table", rows, [](MemberRows& t, const MemberRows&) {
         MemberRows other(IndexTable{{3}});
         swap(t, other);
       }},
      {"cleared", rows, [](MemberRows& t, const MemberRows&) { t.clear(); }},
  };
  for (const auto& c : cases) {
    const MemberRows source = fitted(c.start);
    ASSERT_TRUE(source.known_fitted()) << c.name;
    MemberRows table = fitted(c.start);
    c.change(table, source);
    if (table.known_fitted()) {
      EXPECT_TRUE(table.is_fitted()) << c.name;
    }
    const IndexTable before = table.to_table();
    table.fit_storage();
    EXPECT_EQ(table, before) << c.name;
    if (table.storage_bytes() != 0) {
      EXPECT_TRUE(table.known_fitted()) << c.name;
      EXPECT_TRUE(table.is_fitted()) << c.name;
    }
  }
}

}  // namespace
}  // namespace brevantis::rings
