/*
 * Matches small molecules against a seven-row table and checks which row gives a term to which
 * bond. Further tests cover the terms that come from forced amides, improper centres and ring
 * planarity, the torsions left out by constraints, and the error messages. Expected terms are
 * named by row index, and the helpers turn an index back into signs and force constants through
 * the same preference cache that the matcher is tested with. The last test repeats the
 * one-term-per-bond rule on the embedded tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "conformers/conformers_errors.hpp"
#include "conformers/torsion_preferences/preference_cache.hpp"
#include "conformers/torsion_preferences/preference_table.hpp"
#include "torsion_preferences_fixture.hpp"

namespace brevantis::conformers::torsion_preferences {
namespace {

using testing::Prepared;
using testing::switches;

// Specific rows before generic ones, as in the embedded tables.
constexpr std::string_view kTable =
    "[O:1]=[C:2]!@;-[O:3]~[CH0:4] -1 78.2 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0\n"
    "[O:1]=[C:2]!@;-[NX3H1:3]~[#6:4] 1 20.0 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0\n"
    "[a:1][a:2]!@;-[a:3][a:4] 1 0.0 -1 5.0 1 0.0 1 0.0 1 0.0 1 0.0\n"
    "[*:1][C;r{5-6}:2]@;-[C;r{5-6}:3][*:4] 1 0.0 1 0.0 1 6.0 1 0.0 1 0.0 1 0.0\n"
    "[*:1][C;r{9-}:2]@;-[C;r{9-}:3][*:4] 1 0.0 1 0.0 1 3.0 1 0.0 1 0.0 1 0.0\n"
    "[*:1][CX4:2]!@;-[CX4:3][*:4] 1 0.0 1 0.0 1 4.0 1 0.0 1 0.0 1 0.0\n"
    "[*:1][X3,X2:2]=[X3,X2:3][*:4] 1 0.0 -1 100.0 1 0.0 1 0.0 1 0.0 1 0.0\n";

// The reference p outlives the temporary handle, so this relies on the cache keeping the list
// alive. The terms are copied out before returning.
TorsionFourierTerms row_terms(size_t row) {
  const auto& p = cached_preferences(kTable).value()->at(row);
  return {p.signs, p.force_constants};
}

// Exact comparison of doubles is intended: terms should carry the table's numbers over unchanged.
bool same_terms(const TorsionFourierTerms& a, const TorsionFourierTerms& b) {
  return a.signs == b.signs && a.force_constants == b.force_constants;
}

// A term as (table row, its central atoms in ascending order).
using RowAndBond = std::tuple<size_t, size_t, size_t>;

// Lists one term for each bond around a ring whose atoms are given in walking order. The modulo
// closes the ring: for atoms 0 to 5 the last pair is 5 and 0, stored as (row, 0, 5) to keep the
// ascending order.
std::vector<RowAndBond> ring_terms(size_t row, std::vector<size_t> ring) {
  std::vector<RowAndBond> out;
  for (size_t i = 0; i < ring.size(); ++i) {
    const size_t a = ring[i], b = ring[(i + 1) % ring.size()];
    out.emplace_back(row, std::min(a, b), std::max(a, b));
  }
  return out;
}

TEST(TorsionPreferenceMatching, FirstRowToReachABondGivesItsTerm) {
  struct Case {
    const char* name;
    const char* smiles;
    std::vector<RowAndBond> terms;
  };
  // The ten atoms in order form the outer perimeter of both rings. The bond they share, 3-8, is
  // not on it and is added separately, giving eleven terms.
  auto decalin = ring_terms(3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  decalin.emplace_back(3, 3, 8);
  // Rows count from 0 in the table. In tert-butyl acetate only the bond 1-3 between the carbonyl
  // carbon and the oxygen gets a term: the O-C(CH3)3 bond fits no row, because row 5 wants a
  // tetrahedral carbon at both ends.
  const Case cases[] = {
      {"butane", "CCCC", {{5, 1, 2}}},
      {"tert-butyl acetate", "CC(=O)OC(C)(C)C", {{0, 1, 3}}},
      {"secondary amide", "CC(=O)NC", {{1, 1, 3}}},
      // Eight mappings of one torsion; the first fixes its atoms.
      {"biphenyl", "c1ccccc1-c1ccccc1", {{2, 5, 6}}},
      {"cyclohexane", "C1CCCCC1", ring_terms(3, {0, 1, 2, 3, 4, 5})},
      {"12-membered ring", "C1CCCCCCCCCCC1", ring_terms(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
      {"2-butene", "C/C=C/C", {{6, 1, 2}}},
      // Ortho-fused rings share one bond and keep their terms.
      {"decalin", "C1CCC2CCCCC2C1", decalin},
      // Bridged rings share two bonds: every bond of both is excluded.
      {"norbornane", "C1CC2CCC1C2", {}},
  };
  for (const auto& c : cases) {
    Prepared m(c.smiles);
    // Basic knowledge is off, so planarity terms cannot mix with the table's.
    const auto details = m.run(switches(true, false), kTable);
    ASSERT_TRUE(details) << c.name << ": " << details.error().message();
    ASSERT_EQ(details->exp_torsion_angles.size(), details->exp_torsion_atoms.size()) << c.name;
    std::vector<RowAndBond> found;
    for (size_t i = 0; i < details->exp_torsion_atoms.size(); ++i) {
      const auto& atoms = details->exp_torsion_atoms[i];
      // The outer atoms are bonded to their central atoms.
      EXPECT_TRUE(m.topology().bond_between(AtomId(atoms[0]), AtomId(atoms[1]))) << c.name;
      EXPECT_TRUE(m.topology().bond_between(AtomId(atoms[2]), AtomId(atoms[3]))) << c.name;
      size_t row = 0;  // the number of rows when none has these terms
      const size_t rows = cached_preferences(kTable).value()->size();
      while (row < rows && !same_terms(details->exp_torsion_angles[i], row_terms(row))) ++row;
      // A mapping may run along the bond in either direction, so the central atoms are put in
      // ascending order before comparing.
      const size_t a = atoms[1], b = atoms[2];
      found.emplace_back(row, std::min(a, b), std::max(a, b));
    }
    auto expected = c.terms;
    // Sorting removes any dependence on the order of the terms, while a bond with two terms would
    // still show as an extra entry.
    std::ranges::sort(found);
    std::ranges::sort(expected);
    EXPECT_EQ(found, expected) << c.name;
  }
}

TEST(TorsionPreferenceMatching, ForcedAmideAndEsterTerms) {
  Prepared m("CC(=O)NC");
  // Atoms 2, 1, 3, 4 are the carbonyl oxygen, its carbon, the nitrogen and the methyl on it, so
  // the central bond is 1-3.
  auto forced = [](std::optional<bool> trans) {
    EtkdgDetails d;
    d.forced_amide_ester_torsions.push_back({{2, 1, 3, 4}, trans});
    return d;
  };
  // Absent: nothing; true: minimum at 180 degrees; false: at 0.
  EXPECT_TRUE(m.run(switches(false, true), std::nullopt, forced(std::nullopt))->exp_torsion_atoms.empty());
  const auto cis = m.run(switches(false, true), std::nullopt, forced(false));
  ASSERT_EQ(cis->exp_torsion_angles.size(), 1u);
  // For a first term of the form V(1 + s cos x), s = -1 gives zero at 0 degrees and s = 1 gives
  // zero at 180 degrees, which is why the sign alone separates the two settings.
  EXPECT_TRUE(same_terms(cis->exp_torsion_angles[0], {{-1, 1, 1, 1, 1, 1}, {75.0, 0, 0, 0, 0, 0}}));

  // The forced term leaves the bond open, so the table's amide row adds a
  // second term to it.
  const auto both = m.run(switches(true, true), kTable, forced(true));
  ASSERT_TRUE(both);
  ASSERT_EQ(both->exp_torsion_atoms.size(), 2u);
  // The forced term must stand first, ahead of the one from the table.
  EXPECT_EQ(both->exp_torsion_atoms[0], (std::array<int32_t, 4>{2, 1, 3, 4}));
  EXPECT_TRUE(same_terms(both->exp_torsion_angles[0], {{1, 1, 1, 1, 1, 1}, {75.0, 0, 0, 0, 0, 0}}));
  EXPECT_TRUE(same_terms(both->exp_torsion_angles[1], row_terms(1)));

  // A record whose middle atoms are not bonded.
  EtkdgDetails broken;
  // Atom 1 is the carbonyl carbon and atom 4 the methyl on nitrogen, with atom 3 between them.
  broken.forced_amide_ester_torsions.push_back({{0, 1, 4, 3}, true});
  EXPECT_EQ(m.run(switches(false, true), std::nullopt, broken).error().message(),
            "CrystalFF match for SMARTS 'forced amide/ester' did not contain the central bond between atoms "
            "1 and 4");
}

// A torsion is dropped when all four of its atoms are constrained. With flags 1, 1, 1, 0 atom 3 of
// butane is still free, so the single term for bond 1-2 remains.
TEST(TorsionPreferenceMatching, ConstrainedTorsionsAreLeftOut) {
  Prepared m("CCCC");
  EtkdgDetails all;
  all.constrained_atoms = {1, 1, 1, 1};
  EXPECT_TRUE(m.run(switches(true, false), kTable, all)->exp_torsion_atoms.empty());
  EtkdgDetails three;
  three.constrained_atoms = {1, 1, 1, 0};
  EXPECT_EQ(m.run(switches(true, false), kTable, three)->exp_torsion_atoms.size(), 1u);
}

// A record holds a neighbour, the centre, the two other neighbours, the atomic number of the
// centre, and a last field that is 1 for the carbonyl carbon and 0 for the other centres here.
TEST(TorsionPreferenceMatching, ImproperCentres) {
  struct Case {
    const char* name;
    const char* smiles;
    std::vector<ImproperAtoms> records;
  };
  // Neighbours are not sorted by index: in benzene with hydrogens, centre 10 lists 8, 11, 1, with
  // the partner of the ring closure last. Without written hydrogens the ring carbons have two
  // neighbours and give no record.
  const Case cases[] = {
      {"acetone: carbonyl carbon", "CC(=O)C", {{0, 1, 2, 3, 6, 1}}},
      // The amide nitrogen has three neighbours; the formyl carbon two.
      {"dimethylformamide", "CN(C)C=O", {{0, 1, 2, 3, 7, 0}}},
      {"benzene without hydrogens", "c1ccccc1", {}},
      {"benzene with hydrogens",
       "[H]c1c([H])c([H])c([H])c([H])c1[H]",
       {{0, 1, 2, 10, 6, 0},
        {1, 2, 3, 4, 6, 0},
        {2, 4, 5, 6, 6, 0},
        {4, 6, 7, 8, 6, 0},
        {6, 8, 9, 10, 6, 0},
        {8, 10, 11, 1, 6, 0}}},
  };
  for (const auto& c : cases) {
    Prepared m(c.smiles);
    const auto details = m.run(switches(false, true));
    ASSERT_TRUE(details) << c.name;
    // Compares the order of the records as well as their content.
    EXPECT_EQ(details->improper_atoms, c.records) << c.name;
  }
}

TEST(TorsionPreferenceMatching, SmallRingPlanarityTerms) {
  // A second term with sign -1 is lowest at both 0 and 180 degrees, so it holds a torsion flat
  // without choosing a side.
  const TorsionFourierTerms planar{{1, -1, 1, 1, 1, 1}, {0.0, 100.0, 0.0, 0.0, 0.0, 0.0}};
  Prepared benzene("c1ccccc1");
  const auto alone = benzene.run(switches(false, true));
  // One term for each of the six ring bonds. The first has the central bond 1-2.
  ASSERT_EQ(alone->exp_torsion_atoms.size(), 6u);
  for (const auto& t : alone->exp_torsion_angles) EXPECT_TRUE(same_terms(t, planar));
  EXPECT_EQ(alone->exp_torsion_atoms[0], (std::array<int32_t, 4>{0, 1, 2, 3}));

  // Tetrahedral ring carbons get no planarity term.
  Prepared cyclohexane("C1CCCCC1");
  EXPECT_TRUE(cyclohexane.run(switches(false, true))->exp_torsion_atoms.empty());

  // Table terms come first: in benzoquinone a double-bond row claims the
  // two ring double bonds, and planarity the four single ones left.
  Prepared quinone("O=C1C=CC(=O)C=C1");
  // The row uses 90 where planarity uses 100, so the force constant tells the two sources apart.
  // The C=O bonds do not fit the row, as their oxygen has one connection and the pattern asks for
  // two or three.
  const auto after_table = quinone.run(
      switches(true, true), "[*:1][X3,X2:2]=[X3,X2:3][*:4] 1 0.0 -1 90.0 1 0.0 1 0.0 1 0.0 1 0.0\n");
  ASSERT_TRUE(after_table);
  ASSERT_EQ(after_table->exp_torsion_atoms.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const auto& a = after_table->exp_torsion_atoms[i];
    // bond() gives a position in bonds(), where the bond order is stored.
    const auto order = quinone.topology().bonds()[quinone.bond(a[1], a[2])].order;
    // Terms 0 and 1 must sit on double bonds and terms 2 to 5 on single ones.
    EXPECT_EQ(order == model::BondOrder::Double, i < 2) << i;
    EXPECT_EQ(same_terms(after_table->exp_torsion_angles[i], planar), i >= 2) << i;
  }
}

TEST(TorsionPreferenceMatching, Failures) {
  Prepared butane("CCCC");
  struct Case {
    const char* name;
    std::string table;
    const char* message;
    size_t terms_before;
  };
  // The broken row stands between two valid ones, and the last of these would match butane, yet
  // the call fails as a whole. In the second case an unlabelled carbon separates the atoms
  // labelled 2 and 3, so no bond joins them.
  const Case cases[] = {
      {"query that does not parse",
       std::string(kTable.substr(0, kTable.find('\n') + 1)) + "[C:1][C:2 1 0 1 0 1 0 1 0 1 0 1 0\n" +
           "[*:1][CX4:2]!@;-[CX4:3][*:4] 1 0 1 0 1 0 1 0 1 0 1 0\n",
       "CrystalFF torsion SMARTS query build failed for '[C:1][C:2': ", 0},
      {"torsion without a central bond", "[*:1][C:2][C][C:3] 1 0 1 0 1 0 1 0 1 0 1 0\n",
       "CrystalFF match for SMARTS '[*:1][C:2][C][C:3]' did not contain the central bond between atoms ", 0},
  };
  for (const auto& c : cases) {
    for (int call = 0; call < 2; ++call) {  // the cached failure fails every call
      auto r = butane.run(switches(true, false), c.table);
      ASSERT_FALSE(r) << c.name;
      // Only the start is compared, because the reason or the atom numbers follow it.
      EXPECT_TRUE(r.error().message().starts_with(c.message)) << c.name << ": " << r.error().message();
    }
  }

  // An empty SMILES reads as a molecule with no atoms, which the matcher refuses.
  Prepared empty("");
  EXPECT_EQ(empty.run(switches(true, true)).error().message(), "CrystalFF molecule has no atoms");

  EtkdgDetails details;
  // Parentheses make three entries of value 4; braces would make the two entries 3 and 4. Butane
  // has four atoms, so the list is one row short.
  const std::vector<int32_t> short_rows(3, 4);
  // Called directly, since run() passes the prepared rings and valences and could not supply
  // faulty ones.
  auto r = torsion_preferences(butane.topology(), butane.rings, short_rows,
                               butane.valences.implicit_hydrogens, switches(true, true), details);
  EXPECT_EQ(r.error().message(), "valence field explicit_valence has 3 rows; expected 4");
  r = torsion_preferences(butane.topology(), butane.rings, butane.valences.explicit_valence, short_rows,
                          switches(true, true), details);
  EXPECT_EQ(r.error().message(), "valence field implicit_hydrogens has 3 rows; expected 4");
  r = torsion_preferences(butane.topology(), rings::RingInfo{}, butane.valences.explicit_valence,
                          butane.valences.implicit_hydrogens, switches(true, true), details);
  EXPECT_EQ(r.error().message(), "prepared ring information is not initialized");

  // The version is examined only when table terms are asked for.
  EmbedParams v3 = switches(true, true);
  v3.et_version = 3;
  EXPECT_EQ(butane.run(v3).error().message(), "CrystalFF ETversion must be 1 or 2, got 3");
  v3.use_exp_torsion_angle_prefs = false;
  EXPECT_TRUE(butane.run(v3));
}

TEST(TorsionPreferenceMatching, EmbeddedTablesGiveOneTableTermPerBond) {
  // Rings of 3, 4, 6 and 12 atoms, an ester, amides, a sulfonamide and a
  // double bond.
  Prepared m("C1CC1C(=O)OC(C)(C)C1CCC1NC(=O)c1ccccc1S(=O)(=O)NCC1CCCCCC(=O)NCCCCC1C=CC");
  for (uint32_t version : {1u, 2u}) {
    EmbedParams p = switches(true, false);
    p.et_version = version;
    p.use_small_ring_torsions = p.use_macrocycle_torsions = true;
    EtkdgDetails details;
    ASSERT_TRUE(experimental_torsion_terms(m.topology(), m.rings, m.valences.explicit_valence,
                                           m.valences.implicit_hydrogens, p, details));
    // Rebuilds the text for the same version and options, so the terms can be looked up among the
    // rows they should come from.
    const auto list = cached_preferences(table_text(version, true, true).value()).value();
    std::vector<size_t> bonds;
    for (size_t i = 0; i < details.exp_torsion_atoms.size(); ++i) {
      const auto& a = details.exp_torsion_atoms[i];
      bonds.push_back(m.bond(a[1], a[2]));
      const auto& t = details.exp_torsion_angles[i];
      EXPECT_TRUE(std::ranges::any_of(*list, [&](const TorsionPreference& row) {
        return row.signs == t.signs && row.force_constants == t.force_constants;
      }));
    }
    std::ranges::sort(bonds);
    // After sorting, two terms on the same bond would be neighbours, so finding no equal pair
    // proves one term per bond.
    EXPECT_EQ(std::ranges::adjacent_find(bonds), bonds.end()) << "version " << version;
    // Without any term the checks above would pass without testing anything.
    EXPECT_FALSE(bonds.empty());
  }
}

}  // namespace
}  // namespace brevantis::conformers::torsion_preferences
