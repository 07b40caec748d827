/*
 * Checks the text substitution that runs before SMILES parsing: repeated expansion, the guards
 * against endless or empty keys, and its reach within a full parse.
 */
#include <gtest/gtest.h>

#include "parse_fixtures.hpp"
#include "smiles/read/replacements.hpp"

namespace brevantis::smiles {
namespace {

TEST(Replacements, ExpansionAndItsGuards) {
  struct Case {
    ReplacementMap map;
    const char* text;
    const char* result;  // the expanded text or the error message
  };
  // Replacement repeats until no key is left, so "A" becomes "B" and then "C". A cycle is an error
  // only if the text reaches it: "C" passes through the A and B pair untouched. With "a" to "b"
  // and "bc" to "ac", the text "ac" turns into "bc" and back again without end. An empty key is
  // refused even for an empty text.
  const Case cases[] = {
      {{{"[Me]", "C"}}, "[Me]O[Me]", "COC"},
      {{{"A", "B"}, {"B", "C"}}, "A", "C"},
      {{{"X", "Y"}}, "CCO", "CCO"},
      {{}, "[Me]", "[Me]"},
      {{{"A", "AA"}}, "A", "SMILES replacements do not converge; cyclic key 'A' remains active"},
      {{{"a", "b"}, {"bc", "ac"}},
       "ac",
       "SMILES replacements do not converge; cyclic key 'a' remains active"},
      {{{"A", "B"}, {"B", "A"}}, "C", "C"},
      {{{"A", "B"}, {"B", "A"}}, "A", "SMILES replacements do not converge; cyclic key 'A' remains active"},
      {{{"", "C"}}, "CCO", "SMILES replacement key must not be empty"},
      {{{"X", "Y"}, {"", "C"}}, "", "SMILES replacement key must not be empty"},
  };
  for (const Case& c : cases) {
    const auto out = apply_replacements(c.text, c.map);
    EXPECT_EQ(out ? *out : out.error().message(), c.result) << c.text;
  }
}

TEST(Replacements, CyclicKeys) {
  EXPECT_EQ(cyclic_replacement_keys({{"A", "AA"}}), std::vector<std::string>{"A"});
  // "A" leads to "B", whose value "CA" contains "A" again, so both are cyclic. "C" is reached but
  // leads only to "D".
  EXPECT_EQ(cyclic_replacement_keys({{"A", "B"}, {"B", "CA"}, {"C", "D"}}),
            (std::vector<std::string>{"A", "B"}));
  // No key leads back to itself here, yet expanding "ac" still loops, because the new "b" joins
  // the "c" beside it.
  EXPECT_TRUE(cyclic_replacement_keys({{"a", "b"}, {"bc", "ac"}}).empty());
  const auto cycle = apply_replacements("A", {{"A", "AA"}});
  ASSERT_FALSE(cycle);
  EXPECT_EQ(cycle.error().debug_text(), "ReplacementCycle { key: \"A\" }");
}

TEST(Replacements, ApplyToTheSmilesPartOnly) {
  SmilesParseParams params;
  params.replacements = {{"[Me]", "C"}};
  const MoleculeParts m = testing::parse_ok("[Me]O[Me] [Me]", params);
  EXPECT_EQ(m.topology.atom_count(), 3u);
  ASSERT_TRUE(m.properties.name.has_value());
  EXPECT_EQ(m.properties.name->view(), "[Me]");
  // Offsets of errors refer to the replaced text.
  params.replacements = {{"[Ph]", "c1ccccc1"}};
  // "c1ccccc1" fills bytes 0 to 7, which puts X at byte 8; in the text as given it stood at byte
  // 4.
  EXPECT_EQ(testing::parse_message("[Ph]X", params), "invalid atom at byte 8: X");
}

}  // namespace
}  // namespace brevantis::smiles
