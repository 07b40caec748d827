#include <gtest/gtest.h>

#include <stdexcept>

#include "descriptor_fixtures.hpp"
#include "descriptors/crippen.hpp"
#include "descriptors/crippen_implicit_hydrogens.hpp"

namespace brevantis::descriptors::crippen {
namespace {

TEST(CrippenTable, EmbeddedTableHasEveryRowCompiledInOrder) {
  const auto& rows = parse_crippen_parameters();
  const auto& patterns = compile_crippen_patterns();
  ASSERT_EQ(rows.size(), 110u);
  ASSERT_EQ(patterns.size(), 110u);
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].row, r);
    EXPECT_NE(patterns[r], nullptr) << rows[r].label << " " << rows[r].smarts;
  }
  struct Telling {
    size_t row;
    const char* label;
    const char* smarts;
    double logp, mr;
  };
  const Telling telling[] = {
      {0, "C1", "[CH4]", 0.1441, 2.503},
      {38, "CS", "[#6]", 0.08129, 3.243},
      {39, "H1", "[#1][#6,#1]", 0.123, 1.057},
      {47, "HS", "[#1]", 0.1125, 1.112},
      {67, "NS", "[#7]", -0.4806, 2.134},
      {76, "O12", "[O-]C(=O)", -1.326, 0.0},
      {77, "O7", "[OX1;-,-2,-3][!#1;!N;!S]", -1.189, 0.0},
      {88, "OS", "[#8]", -0.1188, 0.6865},
      {99, "S1", "[S;A]", 0.6482, 7.591},
      {109, "Me2", "[#72,#73,#74,#75,#76,#77,#78,#79,#80]", -0.0025, 0.0},
  };
  for (const Telling& t : telling) {
    EXPECT_EQ(rows[t.row].label, t.label);
    EXPECT_EQ(rows[t.row].smarts, t.smarts);
    EXPECT_DOUBLE_EQ(rows[t.row].logp, t.logp);
    EXPECT_DOUBLE_EQ(rows[t.row].mr, t.mr);
  }
}

TEST(CrippenTable, ParserReadsCellsAndRefusesABadLogP) {
  const char* text =
      "#ID\tSMARTS\tlogP\tMR\tNotes/Questions\r\n"
      "A\t[#6]\t0.5\t1.5\t\r\n"
      "# a comment\n"
      "B\t[#7]\t\t\"x\"\n"
      "C\t[#8]";
  auto rows = parse_crippen_table(text);
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].label, "A");
  EXPECT_DOUBLE_EQ((*rows)[0].mr, 1.5);
  EXPECT_EQ((*rows)[1].logp, 0.0);
  EXPECT_EQ((*rows)[1].mr, 0.0);
  EXPECT_EQ((*rows)[2].smarts, "[#8]");
  EXPECT_EQ(compile_crippen_table(text).size(), 3u);

  auto bad = parse_crippen_table("#h\nA\t[#6]\t1.2.3\t1\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "descriptor `crippen`: parameter logp cell \"1.2.3\" is not a valid number");
}

TEST(CrippenContributions, FirstMatchingRowWinsAndUnmatchedAtomsKeepZero) {
  const auto table = parse_crippen_table("#h\nX\t[CH3]C\t1\t2\nY\t[#6]\t3\t4\nZ\t[C\t5\t6\n");
  const auto patterns = compile_crippen_table("#h\nX\t[CH3]C\t1\t2\nY\t[#6]\t3\t4\nZ\t[C\t5\t6\n");
  ASSERT_TRUE(table);
  const auto m = testing::mol("CC(C)O");
  auto c = assign_contributions(m.topology(), *m.derived_cache().valid_valence_cache(),
                                *m.derived_cache().valid_ring_info_a(), *table, patterns);
  // The oxygen matches no complete row; the loop then reaches the row that
  // did not compile.
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message(),
            "descriptor `crippen`: default pattern for table row 2 is unexpectedly missing");

  // Where earlier rows type every atom, the row that did not compile is
  // never reached.
  const auto ethane = testing::mol("CC");
  auto typed = assign_contributions(ethane.topology(), *ethane.derived_cache().valid_valence_cache(),
                                    *ethane.derived_cache().valid_ring_info_a(), *table, patterns);
  ASSERT_TRUE(typed) << typed.error().message();
  EXPECT_EQ(typed->logp, (std::vector<double>{1, 1}));

  auto two_rows = std::vector(patterns.begin(), patterns.begin() + 2);
  c = assign_contributions(m.topology(), *m.derived_cache().valid_valence_cache(),
                           *m.derived_cache().valid_ring_info_a(), *table, two_rows);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->logp, (std::vector<double>{1, 3, 1, 0}));
  EXPECT_EQ(c->mr, (std::vector<double>{2, 4, 2, 0}));
}

// The first-atom screen only skips searches that could not succeed: the
// screened assignment equals every row matched against the whole molecule,
// on molecules that reach every kind of row (charged and recursive oxygen
// rows, aromatic heteroatoms, halogens, metals, explicit hydrogens).
TEST(CrippenContributions, ScreenedAssignmentEqualsEveryRowMatchedOneByOne) {
  const auto& rows = parse_crippen_parameters();
  const auto& patterns = compile_crippen_patterns();
  smiles::SmilesParseParams keep_hs;
  keep_hs.remove_hs = false;
  const char* molecules[] = {
      "C",
      "CC(C)(C)C=CC#N",
      "c1ccccc1Cl",
      "Brc1ccc(I)cc1F",
      "O=[N+]([O-])c1ccc(O)cc1",
      "CS(=O)(=O)[O-].[Na+]",
      "CC(=O)[O-]",
      "c1ccc2[nH]ccc2c1",
      "n1ccoc1-c1csc(P(=O)(O)O)n1",
      "C[Si](C)(C)OB(O)O",
      "[Zn+2].[Cl-].[Cl-]",
      "[Pt](Cl)(Cl)(N)N",
      "O=C1NC(=O)C(=O)N1",
      "C1CC2CCC1C2",
      "[2H]C([2H])([2H])C(=O)N",
      "[H]OC([H])([H])C([H])=O",
      "[H][H]",
      "[Se]1C=CC=C1",
      "CN(C)C(=N)N",
      "OC(=O)CCS",
  };
  for (const char* smiles : molecules) {
    for (bool explicit_hs : {false, true}) {
      auto m = operations::Molecule::from_smiles_with_params(
          smiles, explicit_hs ? keep_hs : smiles::SmilesParseParams{});
      ASSERT_TRUE(m) << smiles;
      const auto& valences = *m->derived_cache().valid_valence_cache();
      const auto& ring_info = *m->derived_cache().valid_ring_info_a();
      auto screened = assign_contributions(m->topology(), valences, ring_info, rows, patterns);
      auto reference = assign_contributions_row_by_row(m->topology(), valences, ring_info, rows, patterns);
      ASSERT_TRUE(screened && reference) << smiles;
      EXPECT_EQ(screened->logp, reference->logp) << smiles;
      EXPECT_EQ(screened->mr, reference->mr) << smiles;
    }
  }
}

// Each atom is decided by a search of its own, so no cap on the number of
// mappings of a row leaves atoms to a later row: every inner atom of a long
// chain is a CH2 between two carbons.
TEST(CrippenContributions, ALongChainGetsTheSameValueForEveryInnerAtom) {
  const auto m = testing::mol(std::string(700, 'C'));
  auto c = assign_contributions(m.topology(), *m.derived_cache().valid_valence_cache(),
                                *m.derived_cache().valid_ring_info_a(), parse_crippen_parameters(),
                                compile_crippen_patterns());
  ASSERT_TRUE(c);
  for (size_t a = 1; a + 1 < c->logp.size(); ++a) ASSERT_EQ(c->logp[a], 0.1441) << a;
  auto reference = assign_contributions_row_by_row(m.topology(), *m.derived_cache().valid_valence_cache(),
                                                   *m.derived_cache().valid_ring_info_a(),
                                                   parse_crippen_parameters(), compile_crippen_patterns());
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->logp, c->logp);
}

// Without the hydrogen-adding copy, each atom and each hydrogen its counts
// stand for gets the value it gets on the copy, in the copy's order; the
// molecules reach every hydrogen row (on carbon, alcohol and phenol oxygen,
// amine and hydroxylamine, acid, peroxide, sulfenic oxygen) and charged,
// stored-count and isotope-labelled atoms. Molecules with hydrogen atoms,
// or an oxygen with two hydrogens (the second could be what a row's last
// atom stands for), are left to the copy.
TEST(CrippenContributions, ImplicitHydrogensGiveTheValuesOfTheHydrogenCopy) {
  const auto& rows = parse_crippen_parameters();
  const auto& patterns = compile_crippen_patterns();
  const ImplicitHydrogenRows& plan = embedded_implicit_hydrogen_rows();
  ASSERT_TRUE(plan.usable);
  EXPECT_EQ(plan.sibling_roots, (std::vector<int16_t>{8}));
  struct Case {
    const char* smiles;
    bool covered;
  };
  const Case cases[] = {
      {"C", true},
      {"CCO", true},
      {"Oc1ccccc1", true},
      {"OC(=O)C=C", true},
      {"OC=C", true},
      {"NO", true},
      {"OO", true},
      {"CSO", true},
      {"C[Si](O)(C)C", true},
      {"OP(=O)(O)O", true},
      {"c1ccc2[nH]ccc2c1", true},
      {"C[NH3+].[O-]C(=O)C", true},
      {"[13CH3]C(N)=O", true},
      {"NC(=[NH2+])N", true},
      {"C#C", true},
      {"[Na+].[OH-]", true},
      {"O", false},
      {"[OH3+]", false},
      {"[2H]C([2H])([2H])O", false},
      {"[H]OC", false},
  };
  smiles::SmilesParseParams keep_hs;
  keep_hs.remove_hs = false;
  for (const Case& c : cases) {
    auto m = operations::Molecule::from_smiles_with_params(c.smiles, keep_hs);
    ASSERT_TRUE(m) << c.smiles;
    const auto& ring_info = *m->derived_cache().valid_ring_info_a();
    auto shortcut =
        contributions_with_implicit_hydrogens(m->topology(), m->properties(), ring_info, rows, patterns, plan);
    ASSERT_EQ(shortcut.has_value(), c.covered) << c.smiles;
    if (!shortcut) continue;
    auto copy = contributions_on_hydrogen_copy(m->topology(), m->coordinates(), m->properties(), ring_info);
    ASSERT_TRUE(*shortcut && copy) << c.smiles;
    EXPECT_EQ((*shortcut)->logp, copy->logp) << c.smiles;
    EXPECT_EQ((*shortcut)->mr, copy->mr) << c.smiles;
  }
}

// A table with a row that reads a count adding hydrogens changes (the
// explicit degree), a pattern atom beyond the first that may be a hydrogen
// of another atom than the root, or a first atom that may be a hydrogen
// without being a bare one, is not covered: it always takes the copy.
TEST(CrippenContributions, TablesThatCountExplicitNeighboursTakeTheCopy) {
  for (const char* text : {"#h\nA\t[CD2]\t1\t1\n", "#h\nA\t[#6]*\t1\t1\n", "#h\nA\t[#1]CC[#1]\t1\t1\n",
                           "#h\nA\t[#6]\t1\t1\nB\t*\t1\t1\n"}) {
    auto table = parse_crippen_table(text);
    ASSERT_TRUE(table) << text;
    EXPECT_FALSE(ImplicitHydrogenRows::of(*table, compile_crippen_table(text)).usable) << text;
  }
  const char* fits = "#h\nA\t[#6]\t1\t1\nB\t[#1]C\t1\t1\nC\t[#1]\t1\t1\n";
  EXPECT_TRUE(ImplicitHydrogenRows::of(*parse_crippen_table(fits), compile_crippen_table(fits)).usable);
}

TEST(CrippenCache, CachedValuesServeUntilForcedAndStaleVectorsAreRecomputed) {
  const auto m = testing::mol("CC");
  const auto& v = *m.derived_cache().valid_valence_cache();
  const auto& r = *m.derived_cache().valid_ring_info_a();
  DescriptorQueryCache cache;
  auto totals = crippen_totals(m.topology(), m.coordinates(), m.properties(), v, r, false, false, cache);
  ASSERT_TRUE(totals);
  EXPECT_NEAR(totals->logp, 0.2882, 1e-12);
  EXPECT_NEAR(totals->molar_refractivity, 5.006, 1e-12);
  // A cached total answers whatever include_hydrogens says.
  auto again = crippen_totals(m.topology(), m.coordinates(), m.properties(), v, r, true, false, cache);
  EXPECT_EQ(*again, *totals);
  auto forced = crippen_totals(m.topology(), m.coordinates(), m.properties(), v, r, true, true, cache);
  EXPECT_NEAR(forced->logp, 0.2882 + 6 * 0.123, 1e-12);
  EXPECT_NEAR(*cache.crippen_logp_total, forced->logp, 0.0);

  cache.crippen_logp_contributions = std::vector<double>{9.0};
  cache.crippen_mr_contributions = std::vector<double>{9.0};
  auto fresh = crippen_contributions(m.topology(), v, r, false, cache);
  EXPECT_EQ(fresh->logp, (std::vector<double>{0.1441, 0.1441}));

  cache.crippen_mr_contributions.reset();
  EXPECT_EQ(crippen_contributions(m.topology(), v, r, false, cache).error().kind(),
            "MissingCrippenMrContributions");
  cache.crippen_mr_total.reset();
  EXPECT_EQ(
      crippen_totals(m.topology(), m.coordinates(), m.properties(), v, r, false, false, cache).error().kind(),
      "MissingCrippenMr");
}

}  // namespace
}  // namespace brevantis::descriptors::crippen
