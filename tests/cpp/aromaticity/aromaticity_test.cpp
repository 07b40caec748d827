/*
 * Tests ring aromaticity under the Standard, Simple and Mdl models and the refusals that come
 * before it. Molecules are built with kekule() and run through assign_aromaticity() or, with
 * valences computed beforehand, through set_aromaticity_step(), and the ring counts and marked
 * bonds are compared. One group reaches the same perception by different routes, such as rotated
 * bond rows, a skipped ring check or blank query rows, and demands equal results. The error tests
 * damage rings, valences or bonds and use the error text to tell which check stopped the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "aromaticity_fixtures.hpp"
#include "aromaticity/aromaticity.hpp"
#include "rings/ring_families.hpp"
#include "valence/valence.hpp"

namespace brevantis::aromaticity {
namespace {

using testing::kekule;
using testing::TestMolecule;

size_t aromatic_atoms(const model::TopologyBlock& t) {
  return static_cast<size_t>(std::count_if(t.atoms().begin(), t.atoms().end(),
                                           [](const model::Atom& a) { return a.properties.is_aromatic; }));
}

// Asks for both the flag and the order, so a bond marked by halves is not counted.
size_t aromatic_bonds(const model::TopologyBlock& t) {
  return static_cast<size_t>(std::count_if(t.bonds().begin(), t.bonds().end(), [](const model::Bond& b) {
    return b.is_aromatic && b.order == model::BondOrder::Aromatic;
  }));
}

// Expected counts for one molecule under each model. Unlike the MMFF94 model, these report the
// number of aromatic rings itself, so 0 means none.
struct ModelCase {
  const char* name;
  const char* kekule;
  uint64_t standard;
  uint64_t simple;
  uint64_t mdl;
};

TEST(AromaticityModels, RingCountsOfKnownMolecules) {
  // The 4n + 2 rule runs through the rows: pyrrole has four pi electrons and a lone pair, six in
  // all, while cyclooctatetraene has eight and fails. Simple gives 0 for the seven-membered ring
  // of tropylium and for azulene, which Standard accepts. Mdl gives 0 for pyrrole and furan, which
  // need a lone pair, so indole keeps only its benzene ring. Lone pairs alone are not enough:
  // pentathiolane has ten such electrons, yet is 0 in all three columns.
  const ModelCase cases[] = {
      {"benzene", "C1=CC=CC=C1", 1, 1, 1},
      {"pyridine", "C1=CC=NC=C1", 1, 1, 1},
      {"pyrrole", "C1=CC=C[NH]1", 1, 1, 0},
      {"furan", "C1=CC=CO1", 1, 1, 0},
      {"thiophene", "C1=CC=CS1", 1, 1, 0},
      {"imidazole", "C1=CN=C[NH]1", 1, 1, 0},
      {"naphthalene", "C1=CC=C2C=CC=CC2=C1", 2, 2, 2},
      {"biphenyl, two separate systems", "C1=CC=C(C=C1)C2=CC=CC=C2", 2, 2, 2},
      {"azulene", "C1=CC2=CC=CC2=CC=C1", 2, 0, 2},
      {"biphenylene, benzene rings joined by a four-ring", "C1=CC=C2C(=C1)C1=CC=CC=C21", 2, 2, 2},
      {"pyrene", "C1=CC2=CC=C3C=CC=C4C=CC(=C1)C2=C34", 4, 4, 4},
      {"benzene ring of a quinolone", "O=C1C=CNC2=CC=CC=C12", 2, 2, 1},
      {"indole", "C1=CC=C2C(=C1)C=C[NH]2", 2, 2, 1},
      {"cyclopentadienyl anion", "C1=CC=C[CH-]1", 1, 1, 0},
      {"tropylium cation", "C1=CC=CC=C[CH+]1", 1, 0, 0},
      {"cyclooctatetraene", "C1=CC=CC=CC=C1", 0, 0, 0},
      {"cyclobutadiene", "C1=CC=C1", 0, 0, 0},
      {"cyclopentadiene", "C1=CC=CC1", 0, 0, 0},
      {"cyclohexene", "C1=CCCCC1", 0, 0, 0},
      {"2-pyridone", "O=C1C=CC=C[NH]1", 1, 1, 0},
      {"p-benzoquinone", "O=C1C=CC(=O)C=C1", 0, 0, 0},
      {"oxonin, an ether in a nine-membered ring", "C1=CC=CC=CC=CO1", 0, 0, 0},
      {"azonine", "C1=CC=CC=CC=C[NH]1", 1, 0, 0},
      {"benzene with a dummy atom", "*1=CC=CC=C1", 1, 1, 0},
      {"ring of dummy atoms", "*1**1", 0, 0, 0},
      {"triaziridine of three-coordinate nitrogens, lone pairs alone", "CN1N(C)N1C", 0, 0, 0},
      {"triaziridine cage", "C1C2CN3N1N23", 0, 0, 0},
      {"pentathiolane, ten electrons of lone pairs", "S1SSSS1", 0, 0, 0},
      {"cyclopentaphosphane", "P1PPPP1", 0, 0, 0},
      {"triazole: lone pairs beside pi bonds", "C1=CN=N[NH]1", 1, 1, 0},
      {"hexane", "CCCCCC", 0, 0, 0},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TestMolecule m = kekule(c.kekule);
    const std::pair<AromaticityModel, uint64_t> expectations[] = {{AromaticityModel::Standard, c.standard},
                                                                  {AromaticityModel::Simple, c.simple},
                                                                  {AromaticityModel::Mdl, c.mdl}};
    for (auto [model, expected] : expectations) {
      SCOPED_TRACE(enum_name(model));
      auto result = aromaticity::assign_aromaticity(m.topology, m.rings, model);
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(result->aromatic_ring_count, expected);
      if (expected == 0) {
        // A molecule without an aromatic ring must come back unchanged, with no atom or bond
        // marked on the way.
        EXPECT_EQ(result->topology, m.topology);
      }
    }
  }
}

TEST(AromaticityModels, BenzeneIsMarkedOnACopy) {
  const TestMolecule m = kekule("C1=CC=CC=C1");
  const model::TopologyBlock before = m.topology;
  auto result = aromaticity::assign_aromaticity(m.topology, m.rings, AromaticityModel::Standard);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->aromatic_ring_count, 1u);
  EXPECT_EQ(aromatic_atoms(result->topology), 6u);
  EXPECT_EQ(aromatic_bonds(result->topology), 6u);
  EXPECT_EQ(m.topology, before);
}

TEST(AromaticityModels, QueryRowsMustStandForEveryBond) {
  // A molecule without a ring is checked too, though it has no ring to judge.
  const struct {
    const char* smiles;
    const char* message;
  } cases[] = {
      {"C1=CC=CC=C1", "query bond state has 5 rows, expected 6"},
      {"CC=CCC=CC", "query bond state has 5 rows, expected 6"},
  };
  for (const auto& c : cases) {
    const TestMolecule m = kekule(c.smiles);
    // Five rows for six bonds in both molecules. The second is a chain of seven atoms, so a
    // shortcut for ringless molecules must come after this check.
    const std::vector<kekulize::KekulizeQueryBond> rows(5);
    for (AromaticityModel model : {AromaticityModel::Standard, AromaticityModel::Mdl}) {
      auto result = aromaticity::assign_aromaticity(m.topology, m.rings, model,
                                                    std::span<const kekulize::KekulizeQueryBond>(rows));
      ASSERT_FALSE(result.has_value()) << c.smiles;
      EXPECT_EQ(result.error().kind(), "InvalidQueryState") << c.smiles;
      EXPECT_EQ(result.error().message(), c.message) << c.smiles;
    }
  }
}

TEST(AromaticityModels, FusedPairLeavesItsSharedBondAlone) {
  // Azulene: neither ring has 4n+2 electrons alone, the pair has ten.
  const TestMolecule m = kekule("C1=CC2=CC=CC2=CC=C1");
  auto result = aromaticity::assign_aromaticity(m.topology, m.rings, AromaticityModel::Standard);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(aromatic_atoms(result->topology), 10u);
  EXPECT_EQ(aromatic_bonds(result->topology), 10u);
  // Closure bonds are numbered where the second digit stands: bonds 0 to 5 lead up to atom 6, so
  // the one that closes ring 2 between atoms 2 and 6 gets index 6.
  const model::Bond& shared = result->topology.bonds()[6];
  EXPECT_EQ(shared.begin.value, 2u);
  EXPECT_EQ(shared.end.value, 6u);
  EXPECT_EQ(shared.order, model::BondOrder::Single);
  EXPECT_FALSE(shared.is_aromatic);

  // Naphthalene's rings pass alone, so its shared bond is marked too.
  const TestMolecule n = kekule("C1=CC=C2C=CC=CC2=C1");
  auto naphthalene = aromaticity::assign_aromaticity(n.topology, n.rings, AromaticityModel::Standard);
  ASSERT_TRUE(naphthalene.has_value());
  // Two rings of six share one bond: 6 + 6 - 1 = 11.
  EXPECT_EQ(aromatic_bonds(naphthalene->topology), 11u);
}

TEST(AromaticityModels, OnlyTheAromaticRingOfAFusedPairCounts) {
  // Benzene fused to cyclopentene: the shared bond lies in the aromatic ring.
  const TestMolecule m = kekule("C1=CC=C2CCCC2=C1");
  auto result = aromaticity::assign_aromaticity(m.topology, m.rings, AromaticityModel::Standard);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->aromatic_ring_count, 1u);
  EXPECT_EQ(aromatic_atoms(result->topology), 6u);
  // The shared bond counts among these six, unlike the one in azulene, because the benzene ring
  // passes by itself.
  EXPECT_EQ(aromatic_bonds(result->topology), 6u);
}

TEST(AromaticityModels, SetAromaticityStepUsesTheGivenValences) {
  const TestMolecule m = kekule("C1=CC=NC=C1");
  auto valences = valence::update_property_cache_strict(m.topology);
  ASSERT_TRUE(valences.has_value());
  auto result = aromaticity::set_aromaticity_step(m.topology, m.rings, &*valences);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->aromatic_ring_count, 1u);
  EXPECT_EQ(aromatic_atoms(result->topology), 6u);
}

// Ring systems for comparing the ways one perception can be reached: lone
// and fused rings, heteroatoms, exocyclic double bonds, a macrocycle, and
// bonds already aromatic.
const char* const kPerceivedMolecules[] = {
    "C1=CC=CC=C1",           "C1=CC2=CC=CC2=CC=C1",      "C1=CC=C2C=CC=CC2=C1", "C1=CC=C2CCCC2=C1",
    "C1=CC=C[NH]1",          "O=C1C=CC(=O)C=C1",         "C1=CC2=CC=CC=C2C=C1", "C1=COC=CC=CC=C1",
    "C1=CC=C2C(=C1)C=CC=C2", "C1=CC=C(C=C1)C1=CC=CC=C1", "C1=CC=CC=CC=CC=C1",   "C12=CC=CC=C1C=CC=C2",
    // Bonds already aromatic, first or part way round a ring.
    "C1:C:C:C:C:C1",         "C1=CC=C:C:C1",             "C1=CC2=CC=CC2=C:C1",   "C1=CC=C2C=CC=CC2:C1",
    // Charged ring atoms.
    "C1=CC=C[CH-]1",         "C1=CC=C[CH+]C=C1",
};

TEST(AromaticityModels, RingBondsListedOutOfRingOrderAreFoundFromTheAtoms) {
  // Kept rings take their bonds from the ring record when it lists them in
  // ring order, and look them up from consecutive atoms otherwise; both
  // must mark the same bonds. Rotating a bond row breaks the order, of every
  // ring or of the last only (after earlier rings were read in order).
  size_t marked = 0;
  for (const char* text : kPerceivedMolecules) {
    SCOPED_TRACE(text);
    const TestMolecule m = kekule(text);
    auto valences = valence::update_property_cache_strict(m.topology);
    ASSERT_TRUE(valences.has_value());
    auto listed = aromaticity::set_aromaticity_step(m.topology, m.rings, &*valences);
    ASSERT_TRUE(listed.has_value());
    for (const bool last_only : {false, true}) {
      SCOPED_TRACE(last_only ? "last row rotated" : "every row rotated");
      rings::RingInfo rotated = m.rings;
      // With last_only the loop starts at the last row, so a lone ring is rotated in both passes
      // and only molecules with several rings tell the two apart.
      for (size_t r = last_only ? rotated.bond_rings.size() - 1 : 0; r < rotated.bond_rings.size(); ++r) {
        const std::span<rings::RingIndex> row = rotated.bond_rings.row_mut(r);
        // Place 0 of the row now holds the bond between its atoms 1 and 2 instead of 0 and 1, and
        // the others shift likewise, so the bonds no longer follow the atoms.
        std::rotate(row.begin(), row.begin() + 1, row.end());
      }
      auto found = aromaticity::set_aromaticity_step(m.topology, rotated, &*valences);
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(listed->aromatic_ring_count, found->aromatic_ring_count);
      EXPECT_EQ(listed->topology, found->topology);
      marked += aromatic_bonds(found->topology);
    }
  }
  // Guards against an empty comparison: two runs that both marked nothing would also agree.
  EXPECT_GT(marked, 120u);
}

TEST(AromaticityModels, RingsPerceivedForTheTopologyPassTheCheckTheyAreSpared) {
  // A record ring perception made for the topology, with or without dative
  // bonds, passes the ring check and lists each ring's bonds in ring order,
  // so the step that leaves the check and the bond order out marks what the
  // checked step marks. Also a molecule without rings, one in two parts and
  // cages whose rings share atoms in every direction.
  std::vector<const char*> texts(std::begin(kPerceivedMolecules), std::end(kPerceivedMolecules));
  texts.insert(texts.end(), {"CCO", "C1=CC=CC=C1.C1=CC=C[NH]1", "C1CC1C1=CC=CC=C1", "C1CC2CCC1C2",
                             "C12CC3CC(C1)CC(C3)C2", "C12C3C4C1C5C2C3C45", "C1=CC2=CC=C3C=CC4=CC=C1C2=C34"});
  for (const char* text : texts) {
    for (const bool include_dative : {false, true}) {
      SCOPED_TRACE(::testing::Message() << text << (include_dative ? " with dative bonds" : ""));
      const TestMolecule m = kekule(text);
      // Uses the library's own perception, not the rings of the fixture, because the claim under
      // test is about its records.
      auto perceived = rings::ring_info_with_families(m.topology, include_dative);
      ASSERT_TRUE(perceived.has_value());
      EXPECT_TRUE(aromaticity::check_ring_info(m.topology, *perceived).has_value());
      for (size_t r = 0; r < perceived->atom_rings.size(); ++r) {
        const rings::RingRow atoms = perceived->atom_rings[r];
        const rings::RingRow bonds = perceived->bond_rings[r];
        // Stops here on a mismatch, because the loop below indexes both rows with one counter.
        ASSERT_EQ(atoms.size(), bonds.size());
        for (size_t k = 0; k < atoms.size(); ++k) {
          const model::Bond& b = m.topology.bonds()[bonds[k]];
          // Wraps round at the end: in a six-membered ring, bond 5 has to join atoms 5 and 0 of
          // the row.
          const size_t next = atoms[k + 1 == atoms.size() ? 0 : k + 1];
          EXPECT_TRUE((b.begin.value == atoms[k] && b.end.value == next) ||
                      (b.end.value == atoms[k] && b.begin.value == next))
              << "ring " << r << " bond " << k;
        }
      }
      auto valences = valence::update_property_cache_strict(m.topology);
      ASSERT_TRUE(valences.has_value());
      // The in-place call writes its marks into the topology it is given, so each route needs its
      // own copy of the unmarked one.
      model::TopologyBlock checked = m.topology;
      model::TopologyBlock spared = m.topology;
      auto a = aromaticity::set_aromaticity_in_place(checked, *perceived, &*valences);
      // PerceivedHere is the caller's word that the record was made for this topology. It holds
      // here because `spared` is a copy of the perceived topology with the same atom and bond
      // rows.
      auto b = aromaticity::set_aromaticity_in_place(spared, *perceived, &*valences, std::nullopt,
                                                     aromaticity::RingRecordFit::PerceivedHere);
      ASSERT_TRUE(a.has_value());
      ASSERT_TRUE(b.has_value());
      EXPECT_EQ(*a, *b);
      EXPECT_EQ(checked, spared);
    }
  }
}

TEST(AromaticityModels, BlankQueryRowsTakeTheCheckedPathToTheSameMarks) {
  // Query rows, even blank ones, keep the one-pass reader out: every ring
  // atom is judged by the checked path and its donor class read from there,
  // and the marks must match the reader's.
  for (const char* text : kPerceivedMolecules) {
    SCOPED_TRACE(text);
    const TestMolecule m = kekule(text);
    auto valences = valence::update_property_cache_strict(m.topology);
    ASSERT_TRUE(valences.has_value());
    auto plain = aromaticity::set_aromaticity_step(m.topology, m.rings, &*valences);
    // One default row for each bond, the number the step insists on; a shorter list would be
    // refused before there was anything to compare.
    const std::vector<kekulize::KekulizeQueryBond> blank(m.topology.bond_count());
    auto checked = aromaticity::set_aromaticity_step(m.topology, m.rings, &*valences,
                                                  std::span<const kekulize::KekulizeQueryBond>(blank));
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(plain->aromatic_ring_count, checked->aromatic_ring_count);
    EXPECT_EQ(plain->topology, checked->topology);
  }
}

TEST(AromaticityErrors, RingInformationIsCheckedFirst) {
  const TestMolecule m = kekule("C1=CC=CC=C1");
  // Copies the sound rings and lets the edit break the copy, so an edited case differs from a
  // valid record in one respect.
  auto with = [&](auto edit) {
    rings::RingInfo rings = m.rings;
    edit(rings);
    return rings;
  };
  struct Case {
    const char* name;
    rings::RingInfo rings;
    const char* message;
  };
  // The numbers in the messages come from benzene with its six atoms, six bonds and one ring: an
  // added membership row makes 7 atoms, and bond index 6 is the first one outside the topology.
  const Case cases[] = {
      {"uninitialized", rings::RingInfo{}, "ring information is not initialized"},
      {"too many atom rows", with([](rings::RingInfo& r) { r.atom_members.emplace_back(); }),
       "ring information dimensions (7 atoms, 6 bonds) do not match topology (6 atoms, 6 bonds)"},
      {"ring tables differ", with([](rings::RingInfo& r) { r.bond_rings.clear(); }),
       "ring atom/bond table length mismatch: 1 atom rows and 0 bond rows"},
      {"ring rows differ", with([](rings::RingInfo& r) {
         // row_mut() gives a span of fixed length, so dropping a bond goes through a table and
         // back.
         rings::IndexTable bonds = r.bond_rings.to_table();
         bonds[0].pop_back();
         r.bond_rings = bonds;
       }),
       "ring 0 atom/bond length mismatch: 6 atoms and 5 bonds"},
      {"ring atom out of range", with([](rings::RingInfo& r) { r.atom_rings.row_mut(0)[2] = 9; }),
       "ring 0 references atom 9, outside 6 topology atoms"},
      {"ring bond out of range", with([](rings::RingInfo& r) { r.bond_rings.row_mut(0)[1] = 6; }),
       "ring 0 references bond 6, outside 6 topology bonds"},
      {"atoms out of ring order", with([](rings::RingInfo& r) {
         // All indices stay in range and the length stays six, so only the missing bond between
         // atoms 0 and 2 gives the row away.
         std::ranges::copy(rings::IndexList{0, 2, 1, 3, 4, 5}, r.atom_rings.row_mut(0).begin());
       }),
       "expected ring bond not found between atom 0 and atom 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Custom is included to show that the ring checks come before the refusal of that model.
    for (AromaticityModel model :
         {AromaticityModel::Standard, AromaticityModel::Mdl, AromaticityModel::Custom}) {
      auto result = aromaticity::assign_aromaticity(m.topology, c.rings, model);
      ASSERT_FALSE(result.has_value());
      // The order of ring atoms is not among the checks made before Custom is refused, so here
      // only the failure itself is expected.
      if (model == AromaticityModel::Custom && std::string(c.name) == "atoms out of ring order") continue;
      EXPECT_EQ(result.error().message(), c.message);
    }
  }
}

TEST(AromaticityErrors, ShortMembershipTablesAreAccepted) {
  const TestMolecule m = kekule("C1=CC=CC=C1.CC");
  rings::RingInfo rings = m.rings;
  // The text has eight atoms and seven bonds; the rows cut off belong to the two carbons outside
  // the ring and their bond, which have no membership to lose. Missing rows are thus accepted,
  // while a row too many is refused in the test above.
  rings.atom_members.resize(6);
  rings.bond_members.resize(6);
  auto result = aromaticity::assign_aromaticity(m.topology, rings, AromaticityModel::Standard);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->aromatic_ring_count, 1u);
}

TEST(AromaticityErrors, CustomModelIsRefused) {
  const TestMolecule m = kekule("C1=CC=CC=C1");
  auto result = aromaticity::assign_aromaticity(m.topology, m.rings, AromaticityModel::Custom);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), "UnsupportedModel");
  EXPECT_EQ(
      result.error().message(),
      "unsupported aromaticity model Custom: custom aromaticity requires a human-approved cross-language "
      "callback contract");
}

TEST(AromaticityErrors, GivenValenceRowsAreChecked) {
  const TestMolecule m = kekule("C1=CC=CC=C1");
  // The first row holds explicit valences, the second implicit hydrogens. Only the first is short,
  // and the error names it.
  valence::ValenceCache short_rows{{3, 3, 3}, {1, 1, 1, 1, 1, 1}};
  auto result = aromaticity::set_aromaticity_step(m.topology, m.rings, &short_rows);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "valence assignment field explicit_valence has 3 rows; expected 6");

  // A negative entry anywhere in either row is found, the first one by atom
  // reported; a large entry is no fault of the rows.
  const valence::ValenceCache sound{{3, 3, 3, 3, 3, 3}, {1, 1, 1, 1, 1, 1}};
  // In `sound`, 3 is a double plus a single ring bond and 1 the hydrogen on each carbon. Six atoms
  // and two rows make twelve runs, each with one cell set to -1.
  for (size_t atom = 0; atom < 6; ++atom) {
    for (const bool hydrogens : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "atom " << atom << (hydrogens ? ", hydrogens" : ", valence"));
      valence::ValenceCache negative = sound;
      (hydrogens ? negative.implicit_hydrogens : negative.explicit_valence)[atom] = -1;
      result = aromaticity::set_aromaticity_step(m.topology, m.rings, &negative);
      ASSERT_FALSE(result.has_value());
      const std::string row = hydrogens ? "implicit_hydrogens" : "explicit_valence";
      EXPECT_EQ(result.error().message(),
                "invalid valence row for atom " + std::to_string(atom) + ": " + row + "=-1");
      valence::ValenceCache large = sound;
      (hydrogens ? large.implicit_hydrogens : large.explicit_valence)[atom] = 0x7fff0000;
      const auto read = aromaticity::set_aromaticity_step(m.topology, m.rings, &large);
      // Success or a failure of another kind will do; the error is read only if the call failed.
      EXPECT_TRUE(read || read.error().kind() != "InvalidValenceRow");
    }
  }
  // Atom 4 has a bad valence and atom 2 a bad hydrogen count. Atom 2 must be reported, so the rows
  // are judged together, atom by atom; finishing the valence row first would name atom 4.
  valence::ValenceCache two_faults = sound;
  two_faults.explicit_valence[4] = -2;
  two_faults.implicit_hydrogens[2] = -3;
  result = aromaticity::set_aromaticity_step(m.topology, m.rings, &two_faults);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "invalid valence row for atom 2: implicit_hydrogens=-3");
}

TEST(AromaticityErrors, ValenceAndBondFailuresStopPerception) {
  // A five-valent ring carbon fails the strict property cache.
  const TestMolecule five = kekule("C1=CC=CC(C)(C)(C)=C1");
  // No valences are passed to assign_aromaticity(), so it computes them itself and hands on the
  // failure as kind Valence.
  auto result = aromaticity::assign_aromaticity(five.topology, five.rings, AromaticityModel::Standard);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), "Valence");

  // A three-centre bond next to a ring atom cannot be classified.
  TestMolecule m = kekule("C1=CC=CC=C1[B]");
  auto parts = m.topology.clone();
  std::vector<model::Atom> atoms = parts.atoms();
  std::vector<model::Bond> bonds = parts.bonds();
  // The last bond joins ring atom 5 to the boron, outside the ring, so the record in m.rings still
  // fits the rebuilt topology.
  bonds.back().order = model::BondOrder::ThreeCenter;
  auto odd = *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  // Written by hand so that the run gets past the valences and fails at the bond. There are seven
  // entries in each row, one per atom; atom 5 carries the boron instead of a hydrogen and
  // therefore has 0.
  valence::ValenceCache valences{{3, 3, 3, 3, 3, 3, 0}, {1, 1, 1, 1, 1, 0, 0}};
  auto bad = aromaticity::set_aromaticity_step(odd, m.rings, &valences);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "Bad bond type");
}

}  // namespace
}  // namespace brevantis::aromaticity
