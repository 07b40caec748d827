/*
 * Checks the diagnostic lines that a matcher call prints when certain environment variables are
 * set to 1. Each test sets a variable for a scope, captures standard output during one call and
 * compares the resulting lines. Most of the output depends on the atom count, so the molecules are
 * built to an exact size and a neighbouring size shows that nothing is printed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "conformers/conformers_errors.hpp"
#include "torsion_preferences_fixture.hpp"

namespace brevantis::conformers::torsion_preferences {
namespace {

using testing::Prepared;
using testing::switches;

constexpr std::string_view kEster = "[O:1]=[C:2]!@;-[O:3]~[CH0:4] -1 78.2 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0\n";
constexpr std::string_view kChain = "[*:1][CX4:2]!@;-[CX4:3][*:4] 1 0.0 1 0.0 1 4.0 1 0.0 1 0.0 1 0.0\n";

// Sets one variable for the life of the value.
struct ScopedVariable {
  // Only the pointer is kept for the destructor, so the string must outlive this object; the tests
  // pass literals.
  const char* name;
  ScopedVariable(const char* name, const char* value) : name(name) { setenv(name, value, 1); }
  ~ScopedVariable() { unsetenv(name); }
};

// Splits at line feeds without keeping them. The final one adds no empty entry: "a\nb\n" gives "a"
// and "b", and an empty text gives nothing.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The lines a call prints.
std::vector<std::string> traced(const Prepared& m, const EmbedParams& params, std::string_view table) {
  ::testing::internal::CaptureStdout();
  (void)m.run(params, table);
  // Also ends the capture, so the next call can start its own. The result of the run is ignored,
  // which lets failing calls be traced too.
  return lines_of(::testing::internal::GetCapturedStdout());
}

// A chain of n carbons has n - 1 bonds, of which the n - 3 inner ones fit the chain row.
std::string chain(size_t carbons) { return std::string(carbons, 'C'); }

TEST(TorsionPreferenceTraces, AcceptedMatchLines) {
  {
    ScopedVariable on("BREVANTIS_ROW16_TORSION_TRACE", "1");
    const auto lines = traced(Prepared("CCCC"), switches(true, false), kChain);
    // The pattern fits the central bond in both directions, but only the first mapping is accepted
    // and printed.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0],
        "row16_torsion_match bond_idx=1 atoms=[0, 1, 2, 3] torsion_idx=0 smarts=[*:1][CX4:2]!@;-[CX4:3][*:4] "
        "signs=[1, 1, 1, 1, 1, 1] force_constants=[0.0, 0.0, 4.0, 0.0, 0.0, 0.0]");
    // Only for its atom count.
    EXPECT_TRUE(traced(Prepared("CCCCC"), switches(true, false), kChain).empty());
  }
  {
    ScopedVariable on("BREVANTIS_ROW20_TORSION_MATCH_TRACE", "1");
    const std::string table = std::string(kEster) + std::string(kChain);
    // 13 atoms: tert-butyl acetate with a six-carbon tail.
    const auto lines = traced(Prepared("CC(=O)OC(C)(C)CCCCCC"), switches(true, false), table);
    ASSERT_FALSE(lines.empty());
    // The ester is row 0, so its match is reported first. Bond 2 joins atoms 1 and 3, and both
    // flags are false because nothing has excluded or claimed it yet.
    EXPECT_EQ(
        lines[0],
        "row20_torsion_match bond_idx=2 atoms=[2, 1, 3, 4] torsion_idx=0 smarts=[O:1]=[C:2]!@;-[O:3]~[CH0:4] "
        "signs=[-1, 1, 1, 1, 1, 1] force_constants=[78.2, 0.0, 0.0, 0.0, 0.0, 0.0] excluded=false "
        "already_done=false");
  }
}

TEST(TorsionPreferenceTraces, Row61PatternMatchesAndClosing) {
  // Preference 349 of the table is the chain row.
  std::string table;
  // Uranium patterns parse but fit no carbon chain, so these rows fill indices 0 to 348 without
  // adding matches.
  for (int i = 0; i < 349; ++i) table += "[U:1][U:2][U:3][U:4] 1 0 1 0 1 0 1 0 1 0 1 0\n";
  table += kChain;
  const Prepared hexacosane(chain(26));
  ScopedVariable on("BREVANTIS_ROW61_TRACE", "1");
  const auto lines = traced(hexacosane, switches(true, false), table);
  // The begin line, one line per mapping (both directions of 23 bonds), 23
  // accepted matches and the closing line.
  ASSERT_EQ(lines.size(), 1u + 46u + 23u + 1u);
  EXPECT_EQ(lines[0],
            "row61_torsion349_begin smarts=[*:1][CX4:2]!@;-[CX4:3][*:4] query_atoms=4 query_bonds=3");
  EXPECT_TRUE(lines[1].starts_with("row61_torsion349_raw_match idx=0 atom_mapping=[")) << lines[1];
  EXPECT_TRUE(lines[46].starts_with("row61_torsion349_raw_match idx=45 atom_mapping=[")) << lines[46];
  EXPECT_TRUE(lines[47].starts_with("row61_torsion_match bond_idx=")) << lines[47];
  EXPECT_TRUE(lines.back().starts_with("row61_details exp_torsion_atoms=[[")) << lines.back();

  // The closing line holds the record's lists as they end, also when no
  // table terms were asked for.
  const Prepared ester("CC(=O)OC(C)(C)" + chain(19));
  // Seven atoms in the ester part and 19 in the tail give the required 26.
  EXPECT_EQ(
      traced(ester, switches(true, false), kEster).back(),
      "row61_details exp_torsion_atoms=[[2, 1, 3, 4]] exp_torsion_angles=[([-1, 1, 1, 1, 1, 1], [78.2, 0.0, "
      "0.0, 0.0, 0.0, 0.0])] improper_atoms=[]");
  // A saturated chain gets no planarity or improper terms either, so the lists stay empty.
  EXPECT_EQ(
      traced(hexacosane, switches(false, true), table),
      std::vector<std::string>{"row61_details exp_torsion_atoms=[] exp_torsion_angles=[] improper_atoms=[]"});
  EXPECT_TRUE(traced(Prepared(chain(25)), switches(false, true), table).empty());
  // A failing call prints no closing line.
  EXPECT_TRUE(traced(hexacosane, switches(true, false), "[C:1 1 0 1 0 1 0 1 0 1 0 1 0\n").empty());
}

TEST(TorsionPreferenceTraces, OnlyExactlyOneSwitchesOn) {
  const Prepared hexacosane(chain(26));
  for (const char* value : {"true", " 1", "1 ", "0", ""}) {
    ScopedVariable on("BREVANTIS_ROW61_TRACE", value);
    // With the value 1 this same call prints the closing line, so no output means the switch is
    // off.
    EXPECT_TRUE(traced(hexacosane, switches(false, true), kChain).empty()) << '"' << value << '"';
  }
}

TEST(TorsionPreferenceTraces, TimingLines) {
  ScopedVariable row34("BREVANTIS_ROW34_TORSION_TIMING", "1");
  ScopedVariable row64("BREVANTIS_ROW64_TRACE", "1");
  const std::string table = std::string(kEster) + std::string(kChain);
  const auto lines = traced(Prepared(chain(106)), switches(true, false), table);
  // One line per table row, and none from the row-34 switch although it is on.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("row64_torsion_timing smarts=[O:1]=[C:2]!@;-[O:3]~[CH0:4] elapsed=0."));
  EXPECT_TRUE(lines[0].ends_with(" matches=0")) << lines[0];
  // 106 carbons have 103 inner bonds, each matched in both directions: 206.
  EXPECT_TRUE(lines[1].ends_with(" matches=206")) << lines[1];
  // The row-34 timing prints only searches of at least 0.01 s.
  for (const auto& line : traced(Prepared(chain(44)), switches(true, false), table))
    EXPECT_TRUE(line.starts_with("row34_torsion_timing ")) << line;
}

}  // namespace
}  // namespace brevantis::conformers::torsion_preferences
