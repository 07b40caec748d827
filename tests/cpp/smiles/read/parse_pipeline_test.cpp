/*
 * Runs parse_smiles with its pipeline argument set to true and checks which chemistry steps left
 * their traces on the molecule, then how a failing step is reported. The sanitize and remove_hs
 * options select the steps.
 */
#include "smiles/read/parse_pipeline.hpp"

#include <gtest/gtest.h>

#include <string>

#include "smiles/read/finalize_stereo.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::smiles {
namespace {

SmilesParseParams options(bool sanitize, bool remove_hs) {
  SmilesParseParams p;
  p.sanitize = sanitize;
  p.remove_hs = remove_hs;
  return p;
}

TEST(ParsePipeline, RunsTheChemistryTheOptionsAskFor) {
  struct Case {
    const char* name;
    const char* smiles;
    bool sanitize;
    bool remove_hs;
    size_t atoms;
    bool aromatic;       // the first atom after the run
    bool num_arom;       // "numArom" recorded
    bool stereo_done;    // "_StereochemDone" recorded
    bool valence_facts;  // source valences cached on the atoms
  };
  // Removing hydrogens shifts the atom indices. "[H]OC1=CC=CC=C1" has eight atoms and keeps seven,
  // with oxygen now first, so the first atom is not aromatic although "numArom" is recorded.
  // "[H]C([H])([H])O" goes from five atoms to two, and stereo is finalised even without
  // sanitization.
  const Case cases[] = {
      {"sanitize only", "C1=CC=CC=C1", true, false, 6, true, true, true, true},
      {"remove hydrogens and sanitize", "[H]OC1=CC=CC=C1", true, true, 7, false, true, true, true},
      {"remove hydrogens, no sanitization", "[H]C([H])([H])O", false, true, 2, false, false, true, true},
      {"neither", "[H]C([H])([H])O", false, false, 5, false, false, false, false},
  };
  for (const Case& c : cases) {
    auto parsed = parse_smiles(c.smiles, options(c.sanitize, c.remove_hs), true);
    ASSERT_TRUE(parsed.has_value()) << c.name << ": " << parsed.error().message();
    const MoleculeParts& m = *parsed;
    EXPECT_EQ(m.topology.atom_count(), c.atoms) << c.name;
    EXPECT_EQ(m.topology.atoms()[0].properties.is_aromatic, c.aromatic) << c.name;
    EXPECT_EQ(m.properties.props.contains("numArom"), c.num_arom) << c.name;
    EXPECT_EQ(m.properties.props.contains(kStereochemDoneKey), c.stereo_done) << c.name;
    // A negative explicit valence means that none was cached, as expected when both options are
    // off.
    EXPECT_EQ(m.topology.atoms()[0].properties.source_valence_facts.explicit_valence >= 0, c.valence_facts)
        << c.name;
  }
}

TEST(ParsePipeline, ChemistryFailuresAreParseErrors) {
  struct Case {
    const char* smiles;
    bool remove_hs;
    std::string prefix;
  };
  // The first carbon has five neighbours. The same text fails under a different stage name once
  // hydrogen removal is requested, even though sanitize is on in both cases.
  const Case cases[] = {
      {"C(C)(C)(C)(C)C", false, "SMILES sanitize stage failed: "},
      {"C(C)(C)(C)(C)C", true, "SMILES hydrogen removal stage failed: "},
  };
  for (const Case& c : cases) {
    auto parsed = parse_smiles(c.smiles, options(true, c.remove_hs), true);
    ASSERT_FALSE(parsed.has_value()) << c.smiles;
    // Only the prefix is fixed by this test; the text after it comes from the failing stage.
    EXPECT_EQ(parsed.error().message().substr(0, c.prefix.size()), c.prefix) << parsed.error().message();
  }
  // Without the pipeline the same text parses; the caller runs the chemistry.
  EXPECT_TRUE(parse_smiles("C(C)(C)(C)(C)C", {}, false).has_value());
}

}  // namespace
}  // namespace brevantis::smiles
