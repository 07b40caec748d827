/*
 * Checks the torsion-preference tables from text to compiled list. The embedded texts must be made
 * of whole lines, so that joining them gives a readable table, and the joined text must yield one
 * preference per line with a usable pattern. The reader is then given hand-written lines that it
 * must accept or refuse with an exact message. The last test covers the cache, which reads a text,
 * compiles its patterns and returns the same list when the text comes again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "conformers/conformers_errors.hpp"
#include "conformers/torsion_preferences/preference_cache.hpp"
#include "conformers/torsion_preferences/preference_table.hpp"

namespace brevantis::conformers::torsion_preferences {
namespace {

constexpr std::string_view kGenericDoubleBond =
    "[*:1][X3,X2:2]=[X3,X2:3][*:4] 1 0.0 -1 100.0 1 0.0 1 0.0 1 0.0 1 0.0";

// Counts line feeds, which equals the number of rows when the last line is ended and no comment
// lines are present.
size_t line_count(std::string_view text) { return static_cast<size_t>(std::ranges::count(text, '\n')); }

// The text must end in a line feed, which is dropped first: "a\nb\n" gives "b". For a single line
// rfind finds nothing, and npos + 1 wraps to 0, so the whole line is returned.
std::string_view last_line(std::string_view text) {
  text.remove_suffix(1);
  return text.substr(text.rfind('\n') + 1);
}

TEST(TorsionPreferenceTables, EmbeddedTextsAreWholeLines) {
  for (auto table : {EmbeddedTable::Version1, EmbeddedTable::Version2, EmbeddedTable::SmallRings,
                     EmbeddedTable::Macrocycles}) {
    const auto text = embedded_table(table);
    // Without the final line feed, the last row would run into the first row of a table appended
    // to it.
    ASSERT_TRUE(text.ends_with('\n'));
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    // A blank line would make the reader refuse the whole text.
    EXPECT_EQ(text.find("\n\n"), std::string_view::npos);
  }
  // The catch-all for double bonds that no earlier row claimed comes last.
  EXPECT_EQ(last_line(embedded_table(EmbeddedTable::Version1)), kGenericDoubleBond);
  EXPECT_EQ(last_line(embedded_table(EmbeddedTable::Version2)), kGenericDoubleBond);
}

TEST(TorsionPreferenceTables, AssembledTextsJoinTheChosenTables) {
  for (uint32_t version : {1u, 2u}) {
    for (bool small : {false, true}) {
      for (bool macro : {false, true}) {
        const std::string name = std::to_string(version) + (small ? " small" : "") + (macro ? " macro" : "");
        // The version table comes first, then small rings, then macrocycles. The order matters
        // because an earlier row wins a bond.
        std::string expected(
            embedded_table(version == 1 ? EmbeddedTable::Version1 : EmbeddedTable::Version2));
        if (small) expected += embedded_table(EmbeddedTable::SmallRings);
        if (macro) expected += embedded_table(EmbeddedTable::Macrocycles);
        const auto text = table_text(version, small, macro);
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(*text, expected) << name;

        const auto list = cached_preferences(*text);
        ASSERT_TRUE(list) << name;
        // Comment lines yield no preference, so equal counts also show that the embedded texts
        // hold none.
        ASSERT_EQ((*list)->size(), line_count(*text)) << name;
        for (size_t i = 0; i < (*list)->size(); ++i) {
          const auto& p = (**list)[i];
          // The index runs on across the joined tables instead of restarting at each one.
          EXPECT_EQ(p.torsion_idx, i);
          // Every embedded pattern compiles and names its four atoms.
          ASSERT_TRUE(p.query) << p.smarts << ": " << p.query.error();
          // Sorted slots with no equal neighbours mean that the four labels sit on four different
          // query atoms.
          std::vector<size_t> slots(p.map_slots.begin(), p.map_slots.end());
          std::ranges::sort(slots);
          EXPECT_EQ(std::ranges::adjacent_find(slots), slots.end()) << p.smarts;
          // Slot k points to the query atom labelled k + 1, so slots 1 and 2 give the central
          // bond.
          for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(p.query->atoms[p.map_slots[k]].properties.rare().atom_map, k + 1) << p.smarts;
          for (int32_t s : p.signs) EXPECT_TRUE(s == 1 || s == -1) << p.smarts;
        }
      }
    }
  }
  // Other versions are refused here too, whatever the two options say.
  auto bad = table_text(3, true, true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "CrystalFF ETversion must be 1 or 2, got 3");
}

TEST(TorsionPreferenceTables, ReaderAcceptsTheLineGrammar) {
  struct Case {
    const char* name;
    std::string text;
    size_t lines;
    std::string smarts;  // of the last line
    std::array<int32_t, 6> signs;
    std::array<double, 6> force_constants;
  };
  // Starts with a blank so that it can follow a pattern directly.
  const std::string tail = " 1 0.0 -1 10.0 1 0.0 1 0.0 1 0.0 1 0.0";
  // Numbers alternate between an integer sign and a force constant. The sign may be any 32-bit
  // integer, such as 0 or -2147483648, and not just 1 or -1. Force constants beyond the range of a
  // double become infinity or zero instead of an error: 1e400 reads as INFINITY and 1e-400 as 0. A
  // # starts a comment only as the first character of a line.
  const Case cases[] = {
      {"plain",
       "[C:1][C:2][C:3][C:4]" + tail + "\n",
       1,
       "[C:1][C:2][C:3][C:4]",
       {1, -1, 1, 1, 1, 1},
       {0, 10, 0, 0, 0, 0}},
      {"comment skipped, not counted",
       "#note\nA" + tail + "\n#x\nB" + tail + "\n",
       2,
       "B",
       {1, -1, 1, 1, 1, 1},
       {0, 10, 0, 0, 0, 0}},
      {"blank before # is a pattern", " #A" + tail + "\n", 1, "#A", {1, -1, 1, 1, 1, 1}, {0, 10, 0, 0, 0, 0}},
      {"carriage return dropped",
       "A" + tail + "\r\nB" + tail + "\r\n",
       2,
       "B",
       {1, -1, 1, 1, 1, 1},
       {0, 10, 0, 0, 0, 0}},
      {"no final line feed", "A" + tail, 1, "A", {1, -1, 1, 1, 1, 1}, {0, 10, 0, 0, 0, 0}},
      {"extra tokens ignored", "A" + tail + " 99 x\n", 1, "A", {1, -1, 1, 1, 1, 1}, {0, 10, 0, 0, 0, 0}},
      {"signs and numbers",
       "A +1 1e1 -2147483648 -0.5 2147483647 .5 -1 5. 0 +2 1 1E-2\n",
       1,
       "A",
       {1, -2147483647 - 1, 2147483647, -1, 0, 1},
       {10, -0.5, 0.5, 5, 2, 0.01}},
      {"tabs and Unicode spaces",
       "A\t1 \xC2\xA0 2\xE2\x80\x83"
       "3 4 5 6 7 8 9 10 11 12\n",
       1,
       "A",
       {1, 3, 5, 7, 9, 11},
       {2, 4, 6, 8, 10, 12}},
      {"out of range magnitudes",
       "A 1 1e400 1 -1e400 1 1e-400 1 0.1e-400 1 1 1 1\n",
       1,
       "A",
       {1, 1, 1, 1, 1, 1},
       {INFINITY, -INFINITY, 0, 0, 1, 1}},
      {"inf words",
       "A 1 inf 1 -Infinity 1 INF 1 1 1 1 1 1\n",
       1,
       "A",
       {1, 1, 1, 1, 1, 1},
       {INFINITY, -INFINITY, INFINITY, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    const auto list = parse_table_text(c.text);
    ASSERT_TRUE(list) << c.name << ": " << list.error().message();
    ASSERT_EQ(list->size(), c.lines) << c.name;
    // The last entry is compared, so in two-line cases the earlier line must not have stopped or
    // shifted the reading.
    const auto& p = list->back();
    EXPECT_EQ(p.smarts, c.smarts) << c.name;
    EXPECT_EQ(p.signs, c.signs) << c.name;
    EXPECT_EQ(p.force_constants, c.force_constants) << c.name;
    // Comment lines do not advance the index: with two comments and two rows the last index is 1.
    EXPECT_EQ(p.torsion_idx, c.lines - 1) << c.name;
  }
  // Kept out of the table because NaN is unequal to itself, so comparing the arrays would fail.
  const auto nan = parse_table_text("A 1 nan 1 -NaN 1 1 1 1 1 1 1 1");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->front().force_constants[0]) && std::isnan(nan->front().force_constants[1]));
}

// One bad line fails the whole text, even between good ones, and the message quotes that line with
// its blanks.
TEST(TorsionPreferenceTables, ReaderRefusesBrokenLines) {
  const std::string good = "A 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0\n";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Six pairs need twelve numbers: ten and eleven are both too few. A sign of 2147483648 is one
  // above the 32-bit limit. Force constants take decimal notation, so 0x1 is refused, as is an
  // exponent without digits.
  const Case cases[] = {
      {"blank line", good + "\n" + good, "CrystalFF torsion-preference line is missing SMARTS pattern: "},
      {"only blanks", " \t \n", "CrystalFF torsion-preference line is missing SMARTS pattern:  \t "},
      {"five pairs", "A 1 0 1 0 1 0 1 0 1 0\n",
       "CrystalFF torsion-preference line ended before all sign/force-constant pairs were parsed: A 1 0 1 0 "
       "1 0 "
       "1 0 1 0"},
      {"sign without force constant", "A 1 0 1 0 1 0 1 0 1 0 1",
       "CrystalFF torsion-preference line ended before all sign/force-constant pairs were parsed: A 1 0 1 0 "
       "1 0 "
       "1 0 1 0 1"},
      {"decimal sign", "A 1.0 0 1 0 1 0 1 0 1 0 1 0",
       "CrystalFF torsion-preference token '1.0' is not a valid integer in line: A 1.0 0 1 0 1 0 1 0 1 0 1 "
       "0"},
      {"lone sign", "A + 0 1 0 1 0 1 0 1 0 1 0",
       "CrystalFF torsion-preference token '+' is not a valid integer in line: A + 0 1 0 1 0 1 0 1 0 1 0"},
      {"sign overflow", "A 2147483648 0 1 0 1 0 1 0 1 0 1 0",
       "CrystalFF torsion-preference token '2147483648' is not a valid integer in line: A 2147483648 0 1 0 1 "
       "0 1 "
       "0 1 0 1 0"},
      {"word", "A 1 abc 1 0 1 0 1 0 1 0 1 0",
       "CrystalFF torsion-preference token 'abc' is not a valid floating-point value in line: A 1 abc 1 0 1 "
       "0 1 0 "
       "1 0 1 0"},
      {"bare exponent", "A 1 1e 1 0 1 0 1 0 1 0 1 0",
       "CrystalFF torsion-preference token '1e' is not a valid floating-point value in line: A 1 1e 1 0 1 0 "
       "1 0 "
       "1 0 1 0"},
      {"hex", "A 1 0x1 1 0 1 0 1 0 1 0 1 0",
       "CrystalFF torsion-preference token '0x1' is not a valid floating-point value in line: A 1 0x1 1 0 1 "
       "0 1 "
       "0 1 0 1 0"},
      {"double sign", "A 1 +-1 1 0 1 0 1 0 1 0 1 0",
       "CrystalFF torsion-preference token '+-1' is not a valid floating-point value in line: A 1 +-1 1 0 1 "
       "0 1 "
       "0 1 0 1 0"},
  };
  for (const auto& c : cases) {
    const auto list = parse_table_text(c.text);
    ASSERT_FALSE(list) << c.name;
    EXPECT_EQ(list.error().message(), c.message) << c.name;
  }
}

TEST(TorsionPreferenceCache, SameTextSharesOneCompiledList) {
  // The second pattern lacks its closing bracket but its numbers are complete, so reading succeeds
  // and only compiling that pattern fails.
  const std::string text =
      "[C:1][C:2][C:3][C:4] 1 0 1 0 1 1 1 0 1 0 1 0\n[C:1][C:2 1 0 1 0 1 0 1 0 1 0 1 0\n";
  const auto first = cached_preferences(text);
  // A separate copy of the string shows that the lookup goes by content and not by address.
  const auto again = cached_preferences(std::string(text));
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->get(), again->get());
  // An added comment line changes no preference, yet it makes a different key and thus a separate
  // list.
  EXPECT_NE(first->get(), cached_preferences(text + "#\n")->get());
  // A pattern that does not parse is kept with its reason.
  ASSERT_EQ((*first)->size(), 2u);
  EXPECT_TRUE((**first)[0].query);
  EXPECT_FALSE((**first)[1].query);
  // The labels 1 to 4 are written in order, so they map to query atoms 0 to 3.
  EXPECT_EQ((**first)[0].map_slots, (std::array<size_t, 4>{0, 1, 2, 3}));
  // A reading error is returned and nothing is stored.
  EXPECT_FALSE(cached_preferences("\n"));
  EXPECT_FALSE(cached_preferences("\n"));
}

}  // namespace
}  // namespace brevantis::conformers::torsion_preferences
