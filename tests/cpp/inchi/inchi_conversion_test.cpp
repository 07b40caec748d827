/*
 * Runs the conversion between molecules and InChI text in both directions through the public
 * operations. Known SMILES must give known identifiers and keys, and identifiers read into a
 * molecule must come back unchanged. Long texts and bad texts check the limits of each direction.
 * The last test covers the helper that prepares the options text, which has no molecule behind it.
 */
#include <gtest/gtest.h>

#include <string>

#include "inchi/to_inchi.hpp"
#include "operations/inchi/ops_inchi.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::inchi {
namespace {

using operations::Molecule;

// The SMILES must parse: a failed check is recorded, but the value is moved out all the same.
Molecule mol(const char* smiles) {
  auto m = Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

struct Known {
  // A null key means that the row checks the identifier alone.
  const char* smiles;
  const char* inchi;
  const char* key;
};

TEST(ToInchi, WritesTheStandardIdentifierAndKey) {
  // Some rows come in pairs that differ in one mark. The two butenes differ in /b4-3+ against
  // /b4-3-, and the two alanines in /m0 against /m1. The carbon-13 row shows the mass shift as
  // i1+1.
  const Known cases[] = {
      {"C", "InChI=1S/CH4/h1H4", "VNWKTOKETHGBQD-UHFFFAOYSA-N"},
      {"CCO", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3", "LFQSCWFLJHTTHZ-UHFFFAOYSA-N"},
      {"c1ccccc1", "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H", "UHOVQNZJYSORNB-UHFFFAOYSA-N"},
      {"C/C=C/C", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+", nullptr},
      {"C/C=C\\C", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-", nullptr},
      {"C[C@@H](C(=O)O)N", "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1", nullptr},
      {"C[C@H](C(=O)O)N", "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m1/s1", nullptr},
      {"[13CH4]", "InChI=1S/CH4/h1H4/i1+1", nullptr},
  };
  for (const Known& c : cases) {
    const Molecule m = mol(c.smiles);
    auto inchi = operations::to_inchi_with_params(m, "");
    ASSERT_TRUE(inchi.has_value()) << c.smiles << ": " << inchi.error().message();
    EXPECT_EQ(*inchi, c.inchi) << c.smiles;
    if (c.key != nullptr) {
      auto key = operations::to_inchi_key_with_params(m, "");
      ASSERT_TRUE(key.has_value()) << key.error().message();
      EXPECT_EQ(*key, c.key);
      // Making the key straight from the text must agree with making it from the molecule.
      auto direct = operations::inchi_to_key(c.inchi);
      ASSERT_TRUE(direct.has_value());
      EXPECT_EQ(*direct, c.key);
    }
  }
}

TEST(InchiToKey, RefusesTextThatIsNoInchi) {
  // The third text has a valid prefix and nothing after it. All four fail with the same message,
  // whatever is wrong with them.
  for (const char* text : {"", "CCO", "InChI=1S/", "InChI=garbage"}) {
    auto key = operations::inchi_to_key(text);
    ASSERT_FALSE(key.has_value()) << text;
    EXPECT_EQ(key.error().message(),
              "inchi_to_key failed (InvalidInput): the InChI engine returned no identifier");
  }
}

TEST(FromInchi, RoundTripsThroughTheMolecule) {
  // Beyond plain molecules, the list has double-bond and tetrahedral stereo, an isotope, added and
  // removed protons (/p+1, /p-1) and a salt of two components.
  const char* table[] = {
      "InChI=1S/CH4/h1H4",
      "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3",
      "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H",
      "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+",
      "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-",
      "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
      "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m1/s1",
      "InChI=1S/CH4/h1H4/i1+1",
      "InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)",
      "InChI=1S/ClHO4/c2-1(3,4)5/h(H,2,3,4,5)",
      "InChI=1S/CH3NO2/c1-2(3)4/h1H3",
      "InChI=1S/C5H13NO3S/c1-6(2,3)4-5-10(7,8)9/h4-5H2,1-3H3",
      "InChI=1S/C4H4N2O2S/c7-4-3-1-9-2-6(3)5-8-4/h1-2H2/p+1",
      "InChI=1S/CH4O3S.Na/c1-5(2,3)4;/h1H3,(H,2,3,4);/q;+1/p-1",
  };
  for (const char* text : table) {
    auto m = operations::from_inchi_with_params(text, InchiReadParams{});
    ASSERT_TRUE(m.has_value()) << text << ": " << m.error().message();
    auto back = operations::to_inchi_with_params(*m, "");
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message();
    // The comparison is with the whole input, so a layer lost or reordered on the way fails here.
    EXPECT_EQ(*back, text);
  }
}

// Identifiers of several kilobytes outgrow the engine's first buffers in
// both directions; under the address sanitizer this also shows that each
// growth leaves room for the text's terminating NUL.
TEST(FromInchi, RoundTripsIdentifiersOfSeveralKilobytes) {
  std::string chain(900, 'C');
  std::string centres;
  // Alternating N and O branches with opposite chirality marks gives 300 stereocentres, which
  // makes the stereo layer long as well.
  for (int i = 0; i < 300; ++i) centres += i % 2 == 0 ? "[C@H](N)" : "[C@@H](O)";
  for (const std::string& smiles : {chain, centres}) {
    auto inchi = operations::to_inchi_with_params(mol(smiles.c_str()), "");
    ASSERT_TRUE(inchi.has_value()) << inchi.error().message();
    // Makes sure the identifier is long enough for the test to mean anything.
    EXPECT_GT(inchi->size(), 3000u);
    auto m = operations::from_inchi_with_params(*inchi, InchiReadParams{});
    ASSERT_TRUE(m.has_value()) << m.error().message();
    auto back = operations::to_inchi_with_params(*m, "");
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, *inchi);
  }
}

TEST(FromInchi, ReportsTheEnginesMessageForBadText) {
  // The second text has a well-formed prefix and formula, but its connections name atom 9, while
  // the formula has three atoms other than hydrogen.
  for (const char* text : {"", "InChI=1S/C2H6O/c1-2-9", "not an inchi"}) {
    auto m = operations::from_inchi_with_params(text, InchiReadParams{});
    ASSERT_FALSE(m.has_value()) << text;
    EXPECT_EQ(m.error().operation, "from_inchi");
    EXPECT_EQ(m.error().error_kind, InchiErrorKind::InvalidInput);
  }
}

TEST(CopyOptionsText, TurnsSlashesIntoHyphensAndStopsAtNul) {
  // The length is given because the text has a NUL inside: 12 characters, the NUL and 4 more make
  // 17. Without it the string would end before the NUL.
  const std::string source("/FixedH /SUU\0tail", 17);
  char out[32];
  ASSERT_EQ(copy_options_text(source, out), CopyOptionsOutcome::Copied);
  EXPECT_STREQ(out, "-FixedH -SUU");
  char small[4];
  // The 12 characters before the NUL cannot fit into 4, and this is reported as a result of its
  // own instead of a shortened copy.
  EXPECT_EQ(copy_options_text(source, small), CopyOptionsOutcome::DoesNotFit);
  // The string's size is 3 and does not count its terminator, so no NUL is found within it.
  EXPECT_EQ(copy_options_text(std::string("abc"), out), CopyOptionsOutcome::NoNul);
}

}  // namespace
}  // namespace brevantis::inchi
