/*
 * Checks the space group table, the operations generated from Hall symbols, the lookup by name and
 * the symmetry images set up on a crystal. The first tests establish the table's own rules, which
 * later ones lean on, such as one reference row for each group number. Generated operations are
 * compared with a built-in text listing where there is one, and otherwise tested for group
 * closure. The last tests follow a crystal from its name through setup_symmetry_images to a
 * nearest-image search, which needs that setup to have run first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "bio/spacegroup.hpp"

namespace brevantis::bio::spacegroup {
namespace {

// Gives a row as "symbol:extension (qualifier)", leaving out the parts a row lacks, so that one
// string tells apart settings sharing a symbol. A null row becomes "none", which lets failed
// lookups sit in the same case table.
std::string describe(const SpaceGroupRow* row) {
  if (!row) return "none";
  std::string s = row->hm;
  if (row->ext) s += std::string(":") + row->ext;
  if (!row->qualifier.empty()) s += " (" + row->qualifier + ")";
  return s;
}

// The alpha argument also sets beta. That is enough to tell a hexagonal cell (90, 90, 120) from a
// rhombohedral one (80, 80, 80).
BioCrystalInfo crystal_with(std::string name, double alpha = 90, double gamma = 90) {
  BioCrystalInfo crystal;
  EXPECT_TRUE(crystal.set_parameters(10, 10, 10, alpha, alpha, gamma));
  crystal.space_group_hm = std::move(name);
  return crystal;
}

TEST(SpaceGroupTable, HasEveryGroupWithOneReferenceSettingEach) {
  const auto table = space_group_table();
  ASSERT_EQ(table.size(), 564u);
  std::set<int32_t> numbers;
  for (const SpaceGroupRow& row : table) {
    numbers.insert(row.number);
    ASSERT_FALSE(row.operations.empty()) << row.hm;
    EXPECT_TRUE(row.operations.front().is_identity()) << row.hm;
    // 192 is the largest count a space group can have in a conventional cell: 48 rotations times
    // the 4 centring points of a face-centred cubic cell.
    EXPECT_LE(row.operations.size(), 192u);
  }
  EXPECT_EQ(numbers.size(), 230u);
  for (int32_t n = 1; n <= 230; ++n) {
    // The ccp4 number equals the plain group number only in the reference setting; other settings
    // carry different values there, so exactly one row must match.
    const auto references =
        std::count_if(table.begin(), table.end(), [&](const SpaceGroupRow& r) { return r.ccp4 == n; });
    EXPECT_EQ(references, 1) << n;
  }
  // Each "H" setting is followed by the "R" setting of its group.
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].ext != 'H') continue;
    ASSERT_LT(i + 1, table.size());
    EXPECT_EQ(table[i + 1].ext, 'R');
    EXPECT_EQ(table[i + 1].number, table[i].number);
  }
}

// Collects the operations listed for one table row. Each line holds 14 integers: the row index,
// one value not used here, nine rotation entries row by row and three translation entries. Blank
// lines and lines starting with # are skipped.
std::vector<SpaceGroupOp> listed_operations(size_t row) {
  std::vector<SpaceGroupOp> ops;
  std::string_view text = builtin_operations_text();
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == '#') continue;
    int32_t v[14];
    const char* p = line.data();
    for (int32_t& x : v) {
      p = std::from_chars(p, line.data() + line.size(), x).ptr;
      // Steps over the separator, but not past the end after the last number.
      if (p < line.data() + line.size()) ++p;
    }
    if (static_cast<size_t>(v[0]) != row) continue;
    SpaceGroupOp op;
    for (int k = 0; k < 9; ++k) op.rot[k / 3][k % 3] = v[2 + k];
    for (int k = 0; k < 3; ++k) op.tran[k] = v[11 + k];
    ops.push_back(op);
  }
  return ops;
}

TEST(HallSymbols, GenerateTheListedOperationSets) {
  const auto table = space_group_table();
  // Only the first 530 rows are compared with the listing; the test below covers the rest.
  for (size_t row = 0; row < 530; ++row) {
    const auto generated = operations_from_hall(table[row].hall);
    ASSERT_TRUE(generated) << table[row].hall;
    const std::set<SpaceGroupOp> got(generated->begin(), generated->end());
    const auto listed = listed_operations(row);
    // Equal sizes mean that the generator produced no operation twice, which the set comparison
    // alone would hide.
    EXPECT_EQ(got.size(), generated->size()) << table[row].hall;
    EXPECT_EQ(got, std::set<SpaceGroupOp>(listed.begin(), listed.end()))
        << "row " << row << " " << table[row].hall;
    EXPECT_TRUE(generated->front().is_identity());
  }
}

// The further settings take their operations from their Hall symbols alone:
// each must be a group whose rotations are those of its number's group.
TEST(HallSymbols, FurtherSettingsHaveTheirGroupsRotations) {
  const auto table = space_group_table();
  // Counts distinct rotations instead of comparing matrices, since a change of axes rewrites the
  // matrices but not their number.
  auto rotations = [](const SpaceGroupRow& row) {
    std::set<std::array<std::array<int32_t, 3>, 3>> r;
    for (const SpaceGroupOp& op : row.operations) r.insert(op.rot);
    return r.size();
  };
  // Applies b and then a, in units of 1/24, so an entry of 24 stands for 1. The sums need out.rot
  // to start at zero.
  auto compose = [](const SpaceGroupOp& a, const SpaceGroupOp& b) {
    SpaceGroupOp out;
    for (int i = 0; i < 3; ++i) {
      int32_t t = a.tran[i] * 24;
      for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) out.rot[i][j] += a.rot[i][k] * b.rot[k][j] / 24;
        t += a.rot[i][j] * b.tran[j];
      }
      // Brings the translation into 0 to 23, the form the set lookup needs. Two half steps give 12
      // + 12 = 24, which becomes 0; -6 becomes 18, since % keeps the sign in C++.
      out.tran[i] = ((t / 24) % 24 + 24) % 24;
    }
    return out;
  };
  for (size_t row = 530; row < table.size(); ++row) {
    const SpaceGroupRow& r = table[row];
    const SpaceGroupRow* reference = nullptr;
    for (const SpaceGroupRow& c : table) {
      if (c.number == r.number && c.ccp4 == c.number) reference = &c;
    }
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(rotations(r), rotations(*reference)) << r.hm;
    const std::set<SpaceGroupOp> ops(r.operations.begin(), r.operations.end());
    for (const SpaceGroupOp& a : r.operations) {
      // Every product must be in the set again. For a finite set of invertible operations this
      // closure is enough to make it a group.
      for (const SpaceGroupOp& b : r.operations) EXPECT_TRUE(ops.contains(compose(a, b))) << r.hm;
    }
  }
}

TEST(HallSymbols, MalformedSymbolsAreErrors) {
  for (std::string_view bad :
       {"", "-", "Q 2", "P", "P 5", "P 2q", "P 2 2 2 2 2", "P 2 (0 0", "P 2 (0 0 1) x"}) {
    const auto r = operations_from_hall(bad);
    EXPECT_FALSE(r) << bad;
  }
  // Offsets count from zero: P is 0, the space 1 and the unreadable 7 is 2.
  EXPECT_EQ(operations_from_hall("P 7").error().message(), "Hall symbol \"P 7\" cannot be read at offset 2");
}

TEST(SpaceGroupLookup, NamesNumbersAndSettings) {
  struct Case {
    const char* name;
    double alpha, gamma;
    const char* expected;
  };
  // Without an extension the cell angles choose between the H and R settings, and a written
  // extension overrides them: "R 3 :R" gives R even at gamma 120. Elsewhere a bare symbol gets the
  // first setting, as "P n n n" gives :1, but an unknown extension fails. Newer symbols such as "C
  // c c e" lead to the rows under their older names. A numeric name must be digits only, so "19 "
  // finds nothing, though "P 21 " may end in a space.
  const Case cases[] = {
      {"P 21 21 21", 90, 90, "P 21 21 21"},
      {"P212121", 90, 90, "P 21 21 21"},
      {"p 21 21 21", 90, 90, "P 21 21 21"},
      {"19", 90, 90, "P 21 21 21"},
      {"0", 90, 90, "P 1"},
      {"19 ", 90, 90, "none"},
      {"1003", 90, 90, "P 1 1 2 (c)"},
      {"99999999999999999999999", 90, 90, "none"},
      {"  P 1", 90, 90, "P 1"},
      {"R 3", 90, 120, "R 3:H"},
      {"R 3", 80, 80, "R 3:R"},
      {"R 3 :R", 90, 120, "R 3:R"},
      {"R 3 r", 90, 120, "R 3:R"},
      {"H 3", 90, 120, "R 3:H"},
      {"R3h", 80, 80, "R 3:H"},
      {"P n n n", 90, 90, "P n n n:1"},
      {"P n n n :2", 90, 90, "P n n n:2"},
      {"P n n n:3", 90, 90, "none"},
      {"C c c e", 90, 90, "C c c a:1"},
      {"C c c e:2", 90, 90, "C c c a:2"},
      {"A e m 2", 90, 90, "A b m 2"},
      {"P 21 21 2a", 90, 90, "P 21212(a)"},
      {"F m 3 m", 90, 90, "F m -3 m"},
      {"F m -3 m", 90, 90, "F m -3 m"},
      {"P 21", 90, 90, "P 1 21 1 (b)"},
      {"P 2", 90, 90, "P 1 2 1 (b)"},
      {"B 2", 90, 90, "B 1 1 2 (c2)"},
      {"C 2", 90, 90, "C 1 2 1 (b1)"},
      {"P 21 ", 90, 90, "P 1 21 1 (b)"},
      {"P 21/c", 90, 90, "P 1 21/c 1 (b1)"},
      {"P 1 21/C 1", 90, 90, "P 1 21/c 1 (b1)"},
      {"I 41/a m d", 90, 90, "I 41/a m d:1"},
      {"P 43 21 2", 90, 90, "P 43 21 2"},
      {"P 61 2 2", 90, 120, "P 61 2 2"},
      {"X 1", 90, 90, "none"},
      {"   ", 90, 90, "none"},
      {"", 90, 90, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(find_space_group_by_name(c.name, c.alpha, c.gamma)), c.expected) << c.name;
  }
  // The name stops at a NUL byte.
  EXPECT_EQ(describe(find_space_group_by_name(std::string_view("P 1\0 21", 7), 90, 90)), "P 1");
}

TEST(SpaceGroupLookup, CrystalsWithoutAGroup) {
  BioCrystalInfo placeholder;
  placeholder.space_group_hm = "P 21 21 21";
  // A crystal whose cell was not set has no group, even with a valid name.
  EXPECT_EQ(find_space_group(placeholder), nullptr);
  BioCrystalInfo unnamed = crystal_with("");
  unnamed.space_group_hm.reset();
  EXPECT_EQ(find_space_group(unnamed), nullptr);
  EXPECT_EQ(find_space_group(crystal_with("")), nullptr);

  setup_symmetry_images(placeholder, {});
  EXPECT_EQ(placeholder.cs_count, 0);
  EXPECT_TRUE(placeholder.symmetry_images.empty());
}

TEST(SymmetryImages, CrystalOperationsThenNcsImages) {
  BioCrystalInfo crystal = crystal_with("P 1 21 1");
  setup_symmetry_images(crystal, {});
  // The identity is left out: P 1 21 1 has two operations and one image, and P 21 21 21 below has
  // four and three.
  ASSERT_EQ(crystal.cs_count, 1);
  ASSERT_EQ(crystal.symmetry_images.size(), 1u);
  BioTransform screw;
  screw.matrix = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  screw.translation = {0, 0.5, 0};
  EXPECT_EQ(crystal.symmetry_images[0], screw);

  // The shift of 5 A becomes 0.5 in fractions of the 10 A cell. The operator whose flag is true
  // adds no image.
  BioNcsOperator shift{"2", false, {}};
  shift.transform.translation = {5, 0, 0};
  setup_symmetry_images(crystal, {shift, BioNcsOperator{"3", true, {}}});
  // One screw image, one NCS image and their combination make three. The second call replaces the
  // earlier list; appending would give four.
  ASSERT_EQ(crystal.symmetry_images.size(), 3u);
  EXPECT_EQ(crystal.symmetry_images[0], screw);
  EXPECT_DOUBLE_EQ(crystal.symmetry_images[1].translation[0], 0.5);
  EXPECT_EQ(crystal.symmetry_images[2], screw.combine(crystal.symmetry_images[1]));

  BioCrystalInfo p212121 = crystal_with("P 21 21 21");
  setup_symmetry_images(p212121, {});
  EXPECT_EQ(p212121.cs_count, 3);
}

TEST(SymmetryImages, NearestImageFindsTheSymmetryCopy) {
  BioCrystalInfo crystal = crystal_with("P 1 21 1");
  setup_symmetry_images(crystal, {});
  // The screw copy of (1, 1, 1) is (-1, 6, -1); one cell over in x and z it
  // lies 1 A from (9, 6, 9).
  const NearestImage n = crystal.nearest_image({9, 7, 9}, {1, 1, 1}, 1);
  EXPECT_NEAR(n.distance_sq, 1.0, 1e-9);
  // Image numbers are one above the index in symmetry_images, because 0 stands for the
  // untransformed position.
  EXPECT_EQ(n.image, 1);
  EXPECT_EQ(n.shift, (std::array<int32_t, 3>{1, 0, 1}));
}

}  // namespace
}  // namespace brevantis::bio::spacegroup
