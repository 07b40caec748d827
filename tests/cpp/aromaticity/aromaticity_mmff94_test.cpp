/*
 * Checks the MMFF94 model, which relies on the hybridization stored on the atoms and therefore
 * needs prepared molecules. hybridized() prepares Kekulé input by running the valence, conjugation
 * and hybridization steps in that order, while aromatic_input() rewrites a molecule as if it had
 * been read with aromatic bonds. The tests then call the model directly or through
 * assign_aromaticity() and look at the returned ring count and the marks on the topology. That
 * count is one higher than the number of aromatic rings, so 1 means none was found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "aromaticity_fixtures.hpp"
#include "aromaticity/aromaticity_mmff94.hpp"
#include "aromaticity/conjugation.hpp"
#include "aromaticity/hybridization.hpp"
#include "valence/valence.hpp"

namespace brevantis::aromaticity {
namespace {

// The molecule with the hybridization the sanitization steps would store.
testing::TestMolecule hybridized(const char* text) {
  testing::TestMolecule m = testing::kekule(text);
  // Both later steps take these valences, and hybridization also takes the conjugated topology, so
  // the order is fixed.
  auto valences = valence::update_property_cache_strict(m.topology);
  EXPECT_TRUE(valences.has_value());
  auto conjugated = aromaticity::set_conjugation_step(m.topology, *valences);
  EXPECT_TRUE(conjugated.has_value());
  auto states = aromaticity::set_hybridization_step(*conjugated, *valences);
  EXPECT_TRUE(states.has_value());
  std::vector<model::Atom> atoms = m.topology.atoms();
  // Only the hybridization is carried over; the bonds come from m.topology, not from the
  // conjugated topology. Atom and bond rows keep their places, so m.rings still fits.
  for (size_t i = 0; i < atoms.size(); ++i) atoms[i].properties.hybridization = (*states)[i];
  m.topology = *model::TopologyBlock::from_parts(std::move(atoms), m.topology.bonds(), {}, {});
  return m;
}

size_t aromatic_atoms(const model::TopologyBlock& t) {
  return static_cast<size_t>(std::count_if(t.atoms().begin(), t.atoms().end(),
                                           [](const model::Atom& a) { return a.properties.is_aromatic; }));
}

TEST(Mmff94Aromaticity, RingCountsOfKnownMolecules) {
  struct Case {
    const char* name;
    const char* kekule;
    uint64_t count;  // one more than the aromatic rings
    size_t aromatic_atoms;
  };
  // Naphthalene has two aromatic rings and so a count of 3, with the two shared atoms counted
  // once: 6 + 6 - 2 = 10. Cyclooctatetraene stays at 1 because its eight pi electrons are not of
  // the form 4n + 2.
  const Case cases[] = {
      {"benzene", "C1=CC=CC=C1", 2, 6},
      {"pyrrole", "C1=CC=CN1", 2, 5},
      {"furan", "C1=CC=CO1", 2, 5},
      {"thiophene", "C1=CC=CS1", 2, 5},
      {"pyridine", "C1=CC=NC=C1", 2, 6},
      {"naphthalene", "C1=CC=C2C=CC=CC2=C1", 3, 10},
      {"indole", "C1=CC=C2C(=C1)C=CN2", 3, 9},
      {"tropylium cation: no ring-size limit", "C1=CC=CC=C[CH+]1", 2, 7},
      {"cyclopentadiene: an sp3 carbon", "C1=CC=CC1", 1, 0},
      {"cyclopentadienone: exocyclic C=O", "O=C1C=CC=C1", 1, 0},
      {"cyclooctatetraene", "C1=CC=CC=CC=C1", 1, 0},
      {"no rings", "CCO", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = hybridized(c.kekule);
    auto result = aromaticity::assign_mmff94_aromaticity(m.topology, m.rings, std::nullopt, true);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->aromatic_ring_count, c.count);
    EXPECT_EQ(aromatic_atoms(result->topology), c.aromatic_atoms);
  }
}

TEST(Mmff94Aromaticity, AromaticNitrogenKeepsItsHydrogenExplicitly) {
  const auto m = hybridized("C1=CC=CN1");
  auto result = aromaticity::assign_mmff94_aromaticity(m.topology, m.rings, std::nullopt, true);
  ASSERT_TRUE(result.has_value());
  // Atom 4 is the nitrogen, fifth in the text. Two aromatic bonds alone would look the same as in
  // pyridine, so the hydrogen has to be stored on the atom to survive the marking.
  const model::Atom& n = result->topology.atoms()[4];
  EXPECT_EQ(n.properties.explicit_hydrogens, 1);
  for (const model::Bond& b : result->topology.bonds()) {
    EXPECT_EQ(b.order, model::BondOrder::Aromatic);
    EXPECT_TRUE(b.is_aromatic);
  }
}

TEST(Mmff94Aromaticity, ThroughTheDispatcher) {
  const auto m = hybridized("C1=CC=CC=C1");
  auto result = aromaticity::assign_aromaticity(m.topology, m.rings, AromaticityModel::Mmff94);
  ASSERT_TRUE(result.has_value());
  // The dispatcher hands the count on as it is, one above the number of rings.
  EXPECT_EQ(result->aromatic_ring_count, 2u);
  EXPECT_EQ(aromatic_atoms(result->topology), 6u);

  // Without stored hybridization no carbon counts as planar.
  const auto plain = testing::kekule("C1=CC=CC=C1");
  result = aromaticity::assign_aromaticity(plain.topology, plain.rings, AromaticityModel::Mmff94);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->aromatic_ring_count, 1u);
}

TEST(Mmff94Aromaticity, RingsWaitingForEachOtherStayUnsettled) {
  // Fulvalene: each ring's exocyclic double bond leads into the other ring,
  // so each waits for the other and the passes end without a settled ring.
  const auto m = hybridized("C1=CC=CC1=C2C=CC=C2");
  auto result = aromaticity::assign_mmff94_aromaticity(m.topology, m.rings, std::nullopt, true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->aromatic_ring_count, 1u);
  EXPECT_EQ(aromatic_atoms(result->topology), 0u);

  // Biphenyl's rings are joined by a single bond and settle at once.
  const auto biphenyl = hybridized("C1=CC=CC=C1C2=CC=CC=C2");
  result = aromaticity::assign_mmff94_aromaticity(biphenyl.topology, biphenyl.rings, std::nullopt, true);
  ASSERT_TRUE(result.has_value());
  // Two aromatic rings plus one.
  EXPECT_EQ(result->aromatic_ring_count, 3u);
}

// The molecule with every ring bond written aromatic, as a reader of
// aromatic input would leave it, and planar ring atoms.
model::TopologyBlock aromatic_input(const testing::TestMolecule& m) {
  std::vector<model::Atom> atoms = m.topology.atoms();
  std::vector<model::Bond> bonds = m.topology.bonds();
  for (size_t b = 0; b < bonds.size(); ++b) {
    // An empty membership row means the bond lies in no ring; it keeps its order.
    if (m.rings.bond_members[b].empty()) continue;
    // The pattern of single and double bonds is lost here, so the model has to work it out again.
    bonds[b].order = model::BondOrder::Aromatic;
    bonds[b].is_aromatic = true;
    atoms[bonds[b].begin.value].properties.is_aromatic = true;
    atoms[bonds[b].end.value].properties.is_aromatic = true;
  }
  for (model::Atom& a : atoms) a.properties.hybridization = model::Hybridization::Sp2;
  return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
}

TEST(Mmff94Aromaticity, AromaticInputIsKekulizedFirst) {
  const auto m = testing::kekule("C1=CC=CC=C1");
  auto result = aromaticity::assign_aromaticity(aromatic_input(m), m.rings, AromaticityModel::Mmff94);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->aromatic_ring_count, 2u);
  for (const model::Bond& b : result->topology.bonds()) EXPECT_EQ(b.order, model::BondOrder::Aromatic);

  // Five carbons have no Kekulé structure.
  const auto odd = testing::kekule("C1CCCC1");
  // Each double bond takes two atoms, so one of the five is left over and no assignment works; the
  // dispatcher has to return that error.
  auto failed = aromaticity::assign_aromaticity(aromatic_input(odd), odd.rings, AromaticityModel::Mmff94);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), "Kekulize");
}

}  // namespace
}  // namespace brevantis::aromaticity
