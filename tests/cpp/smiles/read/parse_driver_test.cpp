/*
 * Checks how a text is split into SMILES and trailing name, whether one parser can be reused, and
 * what the clean-up after parsing removes or adds. The parsing tests go through the fixtures with
 * the pipeline switched off. The clean-up tests parse with skip_cleanup, take the topology block
 * apart into rows, plant property stores there, rebuild the block and then call
 * cleanup_after_parsing themselves. The last test also steers the clean-up through an environment
 * variable, which is state shared by the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "parse_fixtures.hpp"
#include "smiles/read/cleanup.hpp"
#include "valence/valence.hpp"

namespace brevantis::smiles {
namespace {

using testing::atom;
using testing::parse_message;
using testing::parse_ok;

// An absent name gives nullopt and an empty one gives an empty string, so a case that expects no
// name also fails if the parser stores an empty one.
std::optional<std::string> name_of(const MoleculeParts& m) {
  if (!m.properties.name) return std::nullopt;
  return std::string(m.properties.name->view());
}

// Fields not set here keep their defaults. Strict handling is on unless a caller turns it off,
// which the two-argument calls in TrailingTextErrors rely on.
SmilesParseParams with(bool allow_cxsmiles, bool parse_name, bool strict_cxsmiles = true) {
  SmilesParseParams p;
  p.allow_cxsmiles = allow_cxsmiles;
  p.parse_name = parse_name;
  p.strict_cxsmiles = strict_cxsmiles;
  return p;
}

TEST(ParseDriver, TrailingTextSplitAndName) {
  struct Case {
    const char* text;
    bool allow_cxsmiles;
    bool parse_name;
    bool strict_cxsmiles;
    size_t atoms;
    std::optional<std::string> name;
  };
  // Blanks around the name are trimmed but those inside stay, so "CCO  ethyl alcohol \t" is named
  // "ethyl alcohol". With extensions off, a block between bars is plain name text. In the last
  // case the name is not wanted and strictness is off, so "ethanol" is dropped silently; the same
  // text under strict handling is an error in the next test.
  const Case cases[] = {
      {"", true, true, true, 0, {}},
      {"   ", true, true, true, 0, {}},
      {"CCO ethanol", true, true, true, 3, "ethanol"},
      {"CCO\tethanol", true, true, true, 3, "ethanol"},
      {"CCO  ethyl alcohol \t", true, true, true, 3, "ethyl alcohol"},
      {" CCO", true, true, true, 3, {}},
      {"\tCCO ", true, true, true, 3, {}},
      {"CCO\xe2\x80\x83", true, true, true, 3, {}},  // a trailing em space is trimmed
      {"CCO |$a;b;c$|", false, true, true, 3, "|$a;b;c$|"},
      {"CCO ethanol", true, false, false, 3, {}},
  };
  for (const Case& c : cases) {
    // A failed parse comes back as empty parts, so for the two blank texts, which expect zero
    // atoms and no name, only the failure recorded inside parse_ok would reveal it.
    const MoleculeParts m = parse_ok(c.text, with(c.allow_cxsmiles, c.parse_name, c.strict_cxsmiles));
    EXPECT_EQ(m.topology.atom_count(), c.atoms) << c.text;
    EXPECT_EQ(name_of(m), c.name) << c.text;
  }
}

TEST(ParseDriver, TrailingTextErrors) {
  // With extensions and names both off the blank does not end the SMILES: it is reported as a
  // token, at byte 3 because "CCO" fills bytes 0 to 2.
  EXPECT_EQ(parse_message("CCO x", with(false, false)), "unsupported SMILES token ' ' at byte 3");
  EXPECT_EQ(parse_message("CCO ethanol", with(true, false)),
            "invalid CX extension: CXSMILES extension does not start with | and parseName=false");
  // Offsets refer to the trimmed SMILES part.
  EXPECT_EQ(parse_message("  C(C"), "invalid SMILES syntax at byte 3: unclosed branch");
}

TEST(ParseDriver, DebugParseChangesNothing) {
  SmilesParseParams debug;
  debug.debug_parse = true;
  // The text has a stereo centre, a branch and a name, so both comparisons below have real content
  // to differ in.
  const MoleculeParts a = parse_ok("C[C@H](N)C(=O)O alanine", debug);
  const MoleculeParts b = parse_ok("C[C@H](N)C(=O)O alanine");
  EXPECT_EQ(a.topology, b.topology);
  EXPECT_EQ(a.properties, b.properties);
}

// One parser through texts that fail at every stage and texts whose rows
// are sized loosely (bracket contents, two-letter symbols, ring numbers of
// every form): each text gives what a fresh parser gives, and the rows and
// adjacency equal the checked construction from the same records.
TEST(ParseDriver, ReusedParserStartsEachTextAfresh) {
  // The order matters, since a failing text must leave nothing behind for the next. "C1CC(" stops
  // with ring 1 and a branch open, and "C1CC1" then uses ring 1 again; a leftover opening would
  // pair with the wrong atom.
  const char* texts[] = {
      "C1CC(",
      "C1CC1",
      "[C@@H]1(F)CC1Br",
      "C[Xx]C",
      "[13CH3]c1ccccc1Cl",
      "C11",
      "C%10CC%(123)C%10C%(123)",
      "C12CC12",
      "[2H][C@]12CC1C2",
      "C1CC.C2",
      "N->[Cu]<-N~C=1C#1",
      "[NH4+].[Cl-]",
      "CC(C)(C)(C)(C",
      "c1ccc2[nH]ccc2c1",
      "",
      "C/C=C\\1.F1",
      "*",
      "[Fe@OH2](C)(N)(O)(P)(S)Cl",
  };
  SmilesParser parser;
  for (const char* text : texts) {
    const auto reused = parser.parse(text, {}, false);
    SmilesParser fresh;
    const auto alone = fresh.parse(text, {}, false);
    ASSERT_EQ(reused.has_value(), alone.has_value()) << text;
    // When both parsers fail there is no topology to compare, so equal messages settle the case.
    if (!reused) {
      EXPECT_EQ(reused.error().message(), alone.error().message()) << text;
      continue;
    }
    EXPECT_EQ(reused->topology, alone->topology) << text;
    // into_parts consumes its block, so it is given a copy; reused->topology is still needed for
    // the final comparison.
    auto rows = model::TopologyBlock(reused->topology).into_parts();
    const auto checked =
        model::TopologyBlock::from_parts(std::move(rows.atoms), std::move(rows.bonds), {}, {});
    ASSERT_TRUE(checked) << text;
    EXPECT_EQ(*checked, reused->topology) << text;
  }
}

// Clean-up of stores that other stages fill: attachment points of dummy
// atoms and bookkeeping keys.
MoleculeParts with_labels(std::string_view smiles,
                          const std::vector<std::pair<size_t, std::string>>& labels) {
  // Skipping the clean-up here makes the caller's own cleanup_after_parsing the first one to touch
  // this block.
  SmilesParseParams raw;
  raw.skip_cleanup = true;
  MoleculeParts m = parse_ok(smiles, raw);
  // The rows are moved out of m, so m.topology must not be read until the rebuilt block is
  // assigned to it below.
  auto rows = std::move(m.topology).into_parts();
  for (const auto& [i, label] : labels) {
    EXPECT_TRUE(rows.atoms[i].properties.props.insert("atomLabel", model::properties::PropertyValue::from_str(label)));
    // This bookkeeping key goes in beside the label so that a test can see the clean-up remove one
    // and keep the other.
    EXPECT_TRUE(rows.atoms[i].properties.props.insert("_SmilesStart", model::properties::PropertyValue::from_int(1)));
  }
  m.topology = *model::TopologyBlock::from_parts(std::move(rows.atoms), std::move(rows.bonds), {}, {});
  return m;
}

TEST(ParseCleanup, AttachmentPointsOfDummyAtoms) {
  struct Case {
    const char* smiles;
    const char* label;
    std::optional<int32_t> point;
  };
  // The label must be "_AP" followed by a number that reads as 1 or 2: "_AP01" counts as 1, while
  // "_AP3", a bare "_AP" and the trailing letter in "_AP1x" give no point. The dummy in "C*C" has
  // two neighbours and gets none even with a valid label. A number too large for int32_t is
  // ignored and does not make the clean-up fail.
  const Case cases[] = {
      {"*C", "_AP1", 1}, {"*C", "_AP2", 2},   {"*C", "_AP01", 1},  {"*C", "_AP3", {}},
      {"*C", "_AP", {}}, {"*C", "_AP1x", {}}, {"C*C", "_AP1", {}}, {"C*", "_AP99999999999", {}},
  };
  for (const Case& c : cases) {
    // The byte position can serve as the atom index because every atom in these texts is one
    // character long.
    const size_t index = std::string_view(c.smiles).find('*') == 0 ? 0 : 1;
    MoleculeParts m = with_labels(c.smiles, {{index, c.label}});
    ASSERT_TRUE(cleanup_after_parsing(m, false));
    const auto& props = atom(m, index).props;
    const model::properties::PropertyValue* point = props.get("_fromAttchpt");
    EXPECT_EQ(point ? std::optional<int32_t>(*point->as_int()) : std::nullopt, c.point) << c.label;
    EXPECT_FALSE(props.contains("_SmilesStart"));
    EXPECT_TRUE(props.contains("atomLabel"));
  }
  // A carbon with the label gets nothing; running twice changes nothing more.
  MoleculeParts m = with_labels("*C", {{0, "_AP1"}, {1, "_AP1"}});
  ASSERT_TRUE(cleanup_after_parsing(m, false));
  EXPECT_FALSE(atom(m, 1).props.contains("_fromAttchpt"));
  // A copy taken between the two runs, so the second run is compared against the whole block and
  // not just the keys checked above.
  const model::TopologyBlock once = m.topology;
  ASSERT_TRUE(cleanup_after_parsing(m, false));
  EXPECT_EQ(m.topology, once);
}

// The clean-up leaves a block alone when no store holds a key it removes;
// every store that does, or whose list of computed keys names one or is
// of the wrong kind, must come out as removing the keys one by one gives.
TEST(ParseCleanup, StoresAreCleanedAsRemovingEachKeyGives) {
  using model::properties::PropertyStore;
  using model::properties::PropertyValue;
  // The entries are taken by value so that their values can be moved into the store; a refused
  // insert fails the test at once instead of weakening a case.
  const auto store = [](std::vector<std::pair<std::string_view, PropertyValue>> entries) {
    PropertyStore s;
    for (auto& [key, value] : entries) EXPECT_TRUE(s.insert(key, std::move(value)));
    return s;
  };
  const auto computed = [](std::vector<std::string> names) {
    return PropertyValue::from_texts({names.begin(), names.end()});
  };
  // The atom store is placed on atom 1 and the bond store on bond 0 of "CO"; an empty store stands
  // for nothing to clean there.
  struct Case {
    const char* name;
    PropertyStore atom;
    PropertyStore bond;
  };
  const Case cases[] = {
      {"computed properties only",
       store({{"_CIPRank", PropertyValue::from_int(3)}, {"__computedProps", computed({"_CIPRank"})}}), {}},
      {"unrelated user property", store({{"name", PropertyValue::from_str("x")}}),
       store({{"name", PropertyValue::from_int(1)}})},
      {"atom mark", store({{"_RingClosures", PropertyValue::from_int(1)}, {"a", PropertyValue::from_int(2)}}),
       {}},
      {"mark named only in the computed list",
       store({{"a", PropertyValue::from_int(2)}, {"__computedProps", computed({"a", "_SmilesStart"})}}), {}},
      {"computed list of the wrong kind",
       store({{"a", PropertyValue::from_int(2)}, {"__computedProps", PropertyValue::from_int(0)}}), {}},
      {"bond mark", {}, store({{"_cxsmilesBondIdx", PropertyValue::from_uint(0)}})},
      {"bond computed list of the wrong kind", {},
       store({{"b", PropertyValue::from_int(2)}, {"__computedProps", PropertyValue::from_int(0)}})},
  };
  for (const Case& c : cases) {
    SmilesParseParams raw;
    raw.skip_cleanup = true;
    MoleculeParts m = parse_ok("CO", raw);
    auto rows = std::move(m.topology).into_parts();
    rows.atoms[1].properties.props = c.atom;
    rows.bonds[0].properties = c.bond;
    m.topology = *model::TopologyBlock::from_parts(std::move(rows.atoms), std::move(rows.bonds), {}, {});

    // The expected stores are worked out on copies by removing the keys singly, which gives a
    // reference independent of any shortcut in the clean-up.
    PropertyStore atom_expected = c.atom;
    PropertyStore bond_expected = c.bond;
    // Set by the first refused removal. The short circuit then skips the remaining removals, and
    // bonds are not tried once the atom store has failed.
    bool fails = false;
    if (!atom_expected.empty()) {
      for (const char* key : {"_RingClosures", "_SmilesStart"}) fails = fails || !atom_expected.remove(key);
    }
    if (!fails && !bond_expected.empty()) {
      for (const char* key : {"_unspecifiedOrder", "_cxsmilesBondIdx"}) fails = fails || !bond_expected.remove(key);
    }
    const auto cleaned = cleanup_after_parsing(m, false);
    // The clean-up has to fail exactly where a single removal was refused. After a failure the
    // stores are not compared.
    ASSERT_EQ(cleaned.has_value(), !fails) << c.name;
    if (fails) continue;
    EXPECT_EQ(atom(m, 1).props, atom_expected) << c.name;
    EXPECT_EQ(m.topology.bonds()[0].properties, bond_expected) << c.name;
    // The 2 is the atom count of "CO". Adjacency is built afresh from the bonds to show that it
    // still matches them after the clean-up.
    EXPECT_EQ(m.topology.adjacency(), model::Adjacency::build(2, m.topology.bonds()).value()) << c.name;
  }
}

TEST(ParseCleanup, NonTetrahedralSwitchOnlyInPipelineMode) {
  SmilesParseParams raw;
  raw.skip_cleanup = true;
  const char* smiles = "[Fe@SP1](F)(Cl)(Br)I";
  struct Case {
    const char* value;
    bool pipeline;
    bool dropped;
  };
  // The stereo is dropped only for the exact value "0" combined with pipeline mode. "00" and
  // "false" do not switch it off, nor does "0" outside the pipeline.
  const Case cases[] = {{"0", true, true}, {"0", false, false}, {"00", true, false}, {"false", true, false}};
  for (const Case& c : cases) {
    // The final 1 makes setenv overwrite, which is needed because each round replaces the value
    // left by the round before.
    setenv("BREVANTIS_ENABLE_NONTETRAHEDRAL_STEREO", c.value, 1);
    MoleculeParts m = parse_ok(smiles, raw);
    ASSERT_TRUE(cleanup_after_parsing(m, c.pipeline));
    // Tag and permutation must go or stay together, so both are checked against the same flag.
    EXPECT_EQ(atom(m, 0).chiral_tag == model::ChiralTag::Unspecified, c.dropped) << c.value;
    EXPECT_EQ(atom(m, 0).rare().chiral_permutation.has_value(), !c.dropped) << c.value;
  }
  // The environment outlives the test, so the last value set, "false", is removed before other
  // tests run in this process.
  unsetenv("BREVANTIS_ENABLE_NONTETRAHEDRAL_STEREO");
}

}  // namespace
}  // namespace brevantis::smiles
