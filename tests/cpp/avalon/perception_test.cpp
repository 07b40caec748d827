/*
 * Checks how a molecule record is classified and annotated: element codes and color classes,
 * pattern matching, hash steps, ring sizes, aromatic bonds and hydrogen counts. Most tests build a
 * molecule with record or carbon_ring, run preprocess_molecule on it and then look in two places,
 * because the call writes flags, bond types and query counts into the molecule itself and returns
 * further per-atom and per-bond counts in its state. Bonds are given as first atom, second atom
 * and type, with atoms numbered from 1, while the vectors of the molecule are indexed from 0. Ring
 * reduction and the alternation model are also called on their own.
 */
#include <gtest/gtest.h>

#include "avalon/preprocess.hpp"
#include "avalon/rings.hpp"
#include "avalon/symbols.hpp"
#include "avalon_fixtures.hpp"

namespace brevantis::avalon {
namespace {

using testing::carbon_ring;
using testing::record;

// Carbon has class 6, and the heteroatoms here and the query symbol Q have class 8. Hydrogen and
// its isotopes share code 1 but have class 0. A symbol can have a code without a class, as A, R
// and X do, and one that is not recognised gets 0 for both.
TEST(AvalonSymbols, ElementCodesAndClasses) {
  struct Case {
    const char* symbol;
    int32_t code, cls;
  } const cases[] = {{"C", 6, 6},   {"N", 7, 8},   {"S", 16, 8},   {"H", 1, 0},   {"D", 1, 0},
                     {"T", 1, 0},   {"A", 124, 0}, {"Q", 121, 8},  {"R", 123, 0}, {"X", 120, 0},
                     {"Cl", 17, 8}, {"Am", 0, 0},  {"Xyzw", 0, 0}, {"*", 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(symbol_element_code(c.symbol), c.code) << c.symbol;
    AvalonMolecule m = record({c.symbol}, {});
    EXPECT_EQ(color_class(m, 0), c.cls) << c.symbol;
  }
}

// A list has a class only if it is inclusive and its elements agree: N,O gives 8, but C,N mixes 6
// and 8 and gives 0. An excluding list gives 0 even when the named elements agree.
TEST(AvalonSymbols, ListAtomClasses) {
  struct Case {
    const char* symbols;
    bool inclusive;
    int32_t cls;
  } const cases[] = {
      {"N,O", true, 8}, {"C", true, 6}, {"C,N", true, 0}, {"N,O", false, 0}, {"Cl,Br", true, 8}};
  for (const auto& c : cases) {
    AvalonMolecule m = record({"L"}, {});
    // The 1 is the 1-based number of the atom the list belongs to, the same atom that color_class
    // addresses as index 0.
    m.symbol_lists.push_back({c.symbols, 1, c.inclusive});
    EXPECT_EQ(color_class(m, 0), c.cls) << c.symbols;
  }
}

// Element symbols are compared with case, so CL is not Cl. Family names such as ami ignore case in
// the pattern, but the symbol tested against them does not, so Ala matches and ala fails. The
// one-letter patterns differ on hydrogen: G accepts it and A does not, though A accepts He.
TEST(AvalonSymbols, PatternMatching) {
  EXPECT_TRUE(symbol_matches_pattern("Cl", "F,Cl,Br,I,At"));
  EXPECT_TRUE(symbol_matches_pattern("Cl", "hal,ami"));
  EXPECT_FALSE(symbol_matches_pattern("CL", "F,Cl,Br,I,At"));
  EXPECT_FALSE(symbol_matches_pattern("CL", "hal,ami"));
  EXPECT_TRUE(symbol_matches_pattern("Ala", "ami"));
  EXPECT_TRUE(symbol_matches_pattern("Ala", "Ami"));
  EXPECT_FALSE(symbol_matches_pattern("ala", "ami"));
  EXPECT_TRUE(symbol_matches_pattern("H", "G"));
  EXPECT_FALSE(symbol_matches_pattern("H", "A"));
  EXPECT_TRUE(symbol_matches_pattern("He", "A"));
  EXPECT_TRUE(symbol_matches_pattern("Fe", "M"));
  EXPECT_FALSE(symbol_matches_pattern("C", "Q"));
}

TEST(AvalonSymbols, HashSteps) {
  // (0 + 1) * 1025 = 1025, 1025 ^ (1025 >> 6) = 1041.
  EXPECT_EQ(hash::mix(0, 1), 1041u);
  // A negative key is sign-extended: (1 + 2^64 - 1) wraps to 0.
  EXPECT_EQ(hash::mix(1, -1), 0u);
  EXPECT_EQ(hash::finish(0), 0u);
  // The steps are a multiplication by 9, a shift by 11 and a multiplication by 32769. For input 1
  // the shift of 9 yields 0, so the result is 9 * 32769 = 294921.
  EXPECT_EQ(hash::finish(1), (9u ^ (9u >> 11)) * 32769u);
}

// Takes a 0-based atom index. Bit 0 of the result says that the atom is in a ring and bit n that
// it is in a ring of size n, so benzene gives 1 + 64 = 65. Read it after preprocess_molecule,
// which fills the flags in.
uint32_t flags_of(const AvalonMolecule& m, size_t atom) { return m.atoms[atom].ring_size_flags; }

TEST(AvalonRings, AcyclicMoleculeHasNoRing) {
  AvalonMolecule m = record({"C", "C", "O"}, {{1, 2, 1}, {2, 3, 1}});
  auto st = preprocess_molecule(m, kDefinedFamilies, false, false);
  ASSERT_TRUE(st);
  for (const auto& a : m.atoms) EXPECT_EQ(a.ring_size_flags, 0u);
  // This vector has one entry for each atom from index 0, unlike hydrogen_counts, whose first atom
  // is at index 1.
  EXPECT_EQ(st->ring_bond_counts, (std::vector<int32_t>{0, 0, 0}));
}

TEST(AvalonRings, BenzeneAndNaphthaleneSizes) {
  AvalonMolecule benzene = carbon_ring({1, 2, 1, 2, 1, 2});
  auto st = preprocess_molecule(benzene, kDefinedFamilies, false, false);
  ASSERT_TRUE(st);
  for (const auto& a : benzene.atoms) EXPECT_EQ(a.ring_size_flags, 65u);
  for (const auto& b : benzene.bonds) EXPECT_EQ(b.ring_size_flags, 65u);
  EXPECT_EQ(st->aromatic_bond_count, 6);
  // Bonds found to be aromatic no longer count as double, so the three drawn double bonds leave 0
  // here.
  EXPECT_EQ(st->double_bond_count, 0);

  // Atoms 1 and 6 are the fusion atoms; bond 11 (1-6) is shared.
  AvalonMolecule naph = record(std::vector<std::string>(10, "C"), {{1, 2, 2},
                                                                   {2, 3, 1},
                                                                   {3, 4, 2},
                                                                   {4, 5, 1},
                                                                   {5, 6, 2},
                                                                   {6, 7, 1},
                                                                   {7, 8, 2},
                                                                   {8, 9, 1},
                                                                   {9, 10, 2},
                                                                   {10, 1, 1},
                                                                   {1, 6, 1}});
  auto sn = preprocess_molecule(naph, kDefinedFamilies, false, false);
  ASSERT_TRUE(sn);
  // The ten atoms of naphthalene also form an outer ring, so each atom has the bits for 6 and 10,
  // 1 + 64 + 1024 = 1089. The shared bond is not part of that outer ring and keeps 65.
  const uint32_t six = 1 | (1u << 6), both = six | (1u << 10);
  EXPECT_EQ(flags_of(naph, 0), both);
  EXPECT_EQ(flags_of(naph, 2), both);
  EXPECT_EQ(naph.bonds[10].ring_size_flags, six);
  EXPECT_EQ(naph.bonds[0].ring_size_flags, both);
  // The count covers the two six-membered rings on either side of the bond.
  EXPECT_EQ(sn->bond_ring_counts[10], 2);
  EXPECT_EQ(sn->aromatic_bond_count, 11);
  EXPECT_EQ(sn->fusion_bond_count, 0) << "the fusion bond is aromatic";
}

// A ring of 16 still marks its atoms as ring members, but no size bit is set for it.
TEST(AvalonRings, LargeRingsKeepOnlyTheMemberBit) {
  AvalonMolecule m = carbon_ring(std::vector<int>(16, 1));
  ASSERT_TRUE(preprocess_molecule(m, kDefinedFamilies, false, false));
  for (const auto& a : m.atoms) EXPECT_EQ(a.ring_size_flags, 1u);
}

TEST(AvalonRings, ReductionFindsTheSmallestRingsOfACage) {
  // Cubane: 12 edges, 8 atoms, 5 fundamental cycles, all reduced to 4-rings.
  const std::vector<std::tuple<int, int, int>> edges = {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 1, 1},
                                                        {5, 6, 1}, {6, 7, 1}, {7, 8, 1}, {8, 5, 1},
                                                        {1, 5, 1}, {2, 6, 1}, {3, 7, 1}, {4, 8, 1}};
  rings::EdgeList list;
  for (const auto& [a, b, t] : edges) list.emplace_back(a, b);
  auto found = rings::ring_closure_cycles(list);
  // The number of independent cycles is edges - atoms + 1, here 12 - 8 + 1 = 5. A cube has six
  // faces, so one face is not listed.
  ASSERT_EQ(found.size(), 5u);
  rings::reduce_rings(found);
  for (const auto& r : found) EXPECT_EQ(r.size, 4u);
  // The second run on the same edges must give the same bond sets in the same order, since results
  // are compared index by index.
  auto again = rings::ring_closure_cycles(list);
  rings::reduce_rings(again);
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].bonds, again[i].bonds);
}

TEST(AvalonRings, SelfLoopBondClosesNoRing) {
  AvalonMolecule m = record({"C", "C", "C"}, {{1, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 1, 1}});
  auto st = preprocess_molecule(m, kDefinedFamilies, false, false);
  ASSERT_TRUE(st);
  // The bond from atom 1 to itself gets count 0 and does not disturb the triangle formed by the
  // other three bonds, whose atoms get 1 + 8 = 9.
  EXPECT_EQ(st->bond_ring_counts, (std::vector<int32_t>{0, 1, 1, 1}));
  EXPECT_EQ(flags_of(m, 1), 1u | (1u << 3));
}

TEST(AvalonRings, SpiroRingsAreNotCombined) {
  AvalonMolecule m =
      record(std::vector<std::string>(7, "C"),
             {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 1, 1}, {1, 5, 1}, {5, 6, 1}, {6, 7, 1}, {7, 1, 1}});
  auto st = preprocess_molecule(m, kDefinedFamilies, false, false);
  ASSERT_TRUE(st);
  // The two four-membered rings share atom 1 but no bond. Joining them would add a size bit for 8,
  // so the expected value is just 1 + 16 = 17.
  EXPECT_EQ(flags_of(m, 0), 1u | (1u << 4));
  // All four bonds of the shared atom lie in a ring, two from each.
  EXPECT_EQ(st->ring_bond_counts[0], 4);
}

TEST(AvalonAromaticity, AlternationModel) {
  AvalonMolecule benzene = carbon_ring({1, 2, 1, 2, 1, 2});
  // The call rewrites bond types in place, with 4 meaning aromatic.
  aromaticity::alternation_aromaticity(benzene);
  for (const auto& b : benzene.bonds) EXPECT_EQ(b.bond_type, 4);
  // Both Kekule forms of naphthalene end all aromatic.
  for (bool fusion_double : {true, false}) {
    AvalonMolecule naph = fusion_double ? record(std::vector<std::string>(10, "C"), {{1, 2, 1},
                                                                                     {2, 3, 2},
                                                                                     {3, 4, 1},
                                                                                     {4, 5, 2},
                                                                                     {5, 6, 1},
                                                                                     {6, 7, 1},
                                                                                     {7, 8, 2},
                                                                                     {8, 9, 1},
                                                                                     {9, 10, 2},
                                                                                     {10, 1, 1},
                                                                                     {1, 6, 2}})
                                        : record(std::vector<std::string>(10, "C"), {{1, 2, 2},
                                                                                     {2, 3, 1},
                                                                                     {3, 4, 2},
                                                                                     {4, 5, 1},
                                                                                     {5, 6, 2},
                                                                                     {6, 7, 1},
                                                                                     {7, 8, 2},
                                                                                     {8, 9, 1},
                                                                                     {9, 10, 2},
                                                                                     {10, 1, 1},
                                                                                     {1, 6, 1}});
    aromaticity::alternation_aromaticity(naph);
    for (const auto& b : naph.bonds) EXPECT_EQ(b.bond_type, 4) << fusion_double;
  }
  // A ring of five bonds cannot alternate: here the two single bonds at N meet. The electron count
  // test below expects the same ring to be aromatic.
  AvalonMolecule pyrrole =
      record({"N", "C", "C", "C", "C"}, {{1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 1, 1}});
  aromaticity::alternation_aromaticity(pyrrole);
  for (const auto& b : pyrrole.bonds) EXPECT_NE(b.bond_type, 4);
}

TEST(AvalonAromaticity, ElectronCountModel) {
  struct Case {
    const char* what;
    AvalonMolecule m;
    bool aromatic;
  };
  // Pyrrole reaches six electrons with four from its double bonds and two from N. 2-pyridone does
  // so too, with its C=O carbon adding none. Cyclopentadiene has a saturated carbon in the ring,
  // and a negative charge on a ring carbon is not enough to make the last case aromatic.
  Case cases[] = {
      {"pyrrole", record({"N", "C", "C", "C", "C"}, {{1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 1, 1}}),
       true},
      {"cyclopentadiene", carbon_ring({1, 2, 1, 2, 1}), false},
      {"2-pyridone",
       record({"N", "C", "C", "C", "C", "C", "O"},
              {{1, 2, 1}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 6, 2}, {6, 1, 1}, {2, 7, 2}}),
       true},
      {"ring carbanion",
       [] {
         AvalonMolecule m =
             record({"C", "C", "C", "C", "C"}, {{1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 5, 1}, {5, 1, 1}});
         m.atoms[0].charge = -1;
         return m;
       }(),
       false},
  };
  // The reference must stay non-const and must not become a copy: preprocess_molecule changes the
  // molecule, and the bond types and the pyrrole atom are read from it afterwards.
  for (Case& c : cases) {
    auto st = preprocess_molecule(c.m, kDefinedFamilies, false, true);
    ASSERT_TRUE(st) << c.what;
    // The first five bonds are the ring in every case.
    for (size_t b = 0; b < 5; ++b)
      EXPECT_EQ(c.m.bonds[b].bond_type == 4, c.aromatic) << c.what << " bond " << b;
  }
  // query_h_count holds the number of hydrogens plus one, so 2 means one hydrogen.
  EXPECT_EQ(cases[0].m.atoms[0].query_h_count, 2) << "the pyrrole NH";
}

TEST(AvalonPreprocess, HydrogenCounts) {
  struct Case {
    const char* what;
    AvalonMolecule m;
    std::vector<int32_t> hydrogens;  // by atom, from atom 1
  };
  // Hydrogens fill the valence left by bonds. A positive charge on N adds one, 3 + 1 = 4; a
  // negative charge on O takes one, 2 - 1 - 1 = 0; a radical of 2 on C also takes one, 4 - 1 = 3.
  // A drawn hydrogen is included in its neighbour's count, so the C of C-H has 3 + 1 = 4. Fe has
  // no default valence here and gets 0.
  Case cases[] = {
      {"lone carbon", record({"C"}, {}), {4}},
      {"lone oxygen", record({"O"}, {}), {2}},
      {"ammonium",
       [] {
         AvalonMolecule m = record({"N"}, {});
         m.atoms[0].charge = 1;
         return m;
       }(),
       {4}},
      {"methoxide",
       [] {
         AvalonMolecule m = record({"C", "O"}, {{1, 2, 1}});
         m.atoms[1].charge = -1;
         return m;
       }(),
       {3, 0}},
      {"explicit hydrogen", record({"C", "H"}, {{1, 2, 1}}), {4, 0}},
      {"unknown element", record({"Fe"}, {}), {0}},
      {"carbene radical",
       [] {
         AvalonMolecule m = record({"C"}, {});
         m.atoms[0].radical = 2;
         return m;
       }(),
       {3}},
  };
  for (Case& c : cases) {
    auto st = preprocess_molecule(c.m, kDefinedFamilies, false, false);
    ASSERT_TRUE(st) << c.what;
    // Slot 0 is unused because hydrogen_counts is indexed by the 1-based atom number, so the
    // comparison starts at the second element.
    EXPECT_EQ(std::vector<int32_t>(st->hydrogen_counts.begin() + 1, st->hydrogen_counts.end()), c.hydrogens)
        << c.what;
  }
}

TEST(AvalonPreprocess, QueryHydrogenInference) {
  // A carbon with substitution count -2 (as drawn) takes its hydrogens from
  // its bonds; a plain carbon with four bond orders becomes "as drawn".
  AvalonMolecule m = record({"C", "C", "O", "C"}, {{1, 2, 1}, {2, 3, 1}, {2, 4, 2}});
  m.atoms[0].subst_count = -2;
  m.atoms[2].subst_count = -2;
  auto st = preprocess_molecule(m, kDefinedFamilies, true, false);
  ASSERT_TRUE(st);
  EXPECT_EQ(m.atoms[0].query_h_count, 4);  // hn 0 - 1 + 5
  // Indices differ by one between the two containers: hydrogen_counts[1] belongs to atoms[0]. The
  // value is query_h_count - 1, so 4 means 3 hydrogens here and 2 means 1 for the oxygen.
  EXPECT_EQ(st->hydrogen_counts[1], 3);
  EXPECT_EQ(m.atoms[2].query_h_count, 2);  // 0 - 1 + 3
  EXPECT_EQ(st->hydrogen_counts[3], 1);
  // The middle carbon has bond orders 1 + 1 + 2 = 4 and no count of its own beforehand, which is
  // the case that makes it as drawn.
  EXPECT_EQ(m.atoms[1].subst_count, -2);
}

TEST(AvalonPreprocess, Failures) {
  // The list symbol is set without a symbol_lists entry, and that alone must stop the call.
  AvalonMolecule list_atom = record({"L"}, {});
  EXPECT_EQ(preprocess_molecule(list_atom, kDefinedFamilies, false, false).error(),
            "Avalon L atom 1 has no matching symbol list");
  AvalonMolecule bad_bond = record({"C", "C"}, {{1, 2, 1}, {2, 0, 1}});
  EXPECT_EQ(preprocess_molecule(bad_bond, kDefinedFamilies, false, false).error(),
            "Avalon bond 2 references invalid atom 0");
  AvalonMolecule past_end = record({"C", "C"}, {{1, 3, 1}});
  EXPECT_EQ(preprocess_molecule(past_end, kDefinedFamilies, false, false).error(),
            "Avalon bond 1 references invalid atom 3");
  std::vector<std::tuple<int, int, int>> spokes;
  // Atoms 2 to 22 are all bonded to atom 1, which gives it 21 neighbours; the error names that
  // atom by its 1-based number.
  for (int k = 2; k <= 22; ++k) spokes.emplace_back(1, k, 1);
  AvalonMolecule crowded = record(std::vector<std::string>(22, "C"), spokes);
  EXPECT_EQ(preprocess_molecule(crowded, kDefinedFamilies, false, false).error(),
            "Avalon neighbourhood capacity exceeded at atom 1");
}

TEST(AvalonPreprocess, RAtomCodeFollowsItsText) {
  for (uint32_t flags : {kDefinedFamilies, kScreeningFamilies}) {
    AvalonMolecule m = record({"R", "R"}, {});
    m.atoms[0].atom_text = "OMe";
    ASSERT_TRUE(preprocess_molecule(m, flags, false, false));
    // The expected result follows from this one bit of the flags. When it is set, the atom with
    // text gets a color whose low byte is 119; otherwise its color is 0. The second R atom has no
    // text and stays 0 under both flag sets.
    const bool derived = (flags & 0x800000u) != 0;
    EXPECT_EQ(m.atoms[0].color != 0, derived);
    if (derived) {
      EXPECT_EQ(m.atoms[0].color % 256, 119);
    }
    EXPECT_EQ(m.atoms[1].color, 0);
  }
}

}  // namespace
}  // namespace brevantis::avalon
