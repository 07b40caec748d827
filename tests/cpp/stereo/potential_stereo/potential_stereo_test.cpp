/*
 * Runs find_potential_stereo on small molecules that prepare builds from SMILES. It checks the
 * error text when the valence table or ring information does not suit the topology, and otherwise
 * the rows, ranks, ring relations and cleaned molecule. Topology, valences and rings come from one
 * Prepared because they are indexed by the same atoms, and the refusal test breaks that match on
 * purpose.
 */
#include "stereo/potential_stereo/potential_stereo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../stereo_molecules.hpp"

namespace brevantis::stereo::potential_stereo {
namespace {

using testing::prepare;
using testing::Prepared;

TEST(PotentialStereo, RefusesUnusableInputs) {
  Prepared m = prepare("CCO");
  // CCO has three atoms, so dropping one entry from a copy leaves 2 rows against 3; m.valences
  // stays whole for the second half of the test.
  valence::ValenceCache short_table = m.valences;
  short_table.explicit_valence.pop_back();
  auto r = find_potential_stereo(m.topology, short_table, m.rings, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "valence field explicit_valence has 2 rows, expected 3");

  // The sizes fit the molecule (3 atoms, 2 bonds), so the refusal here comes from the kind of ring
  // search, not from a short table.
  auto sssr = rings::RingInfo::new_(rings::RingFindType::Sssr, 3, 2);
  r = find_potential_stereo(m.topology, m.valences, sssr, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "invalid ring information: ring information is not symmetric SSSR at row 0 (value 2, limit 0)");
}

TEST(PotentialStereo, CleaningDropsMarksNoCandidateJustifies) {
  Prepared m = prepare("C[C@H](C)C");
  const model::ChiralTag given = m.topology.atoms()[1].properties.chiral_tag;
  // Guards the test itself: had the mark been lost in prepare, the check for a cleared tag below
  // would pass without any cleaning.
  ASSERT_NE(given, model::ChiralTag::Unspecified);
  auto r = find_potential_stereo(m.topology, m.valences, m.rings, {.clean = true});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->stereo.empty());
  ASSERT_TRUE(r->cleaned_molecule.has_value());
  EXPECT_EQ(r->cleaned_molecule->atoms()[1].properties.chiral_tag, model::ChiralTag::Unspecified);
  // Cleaning works on a copy, so the tag in the caller's topology must survive.
  EXPECT_EQ(m.topology.atoms()[1].properties.chiral_tag, given);
  EXPECT_EQ(r->atom_ranks.size(), 4u);
}

// Each double bond of a cumulated system is a row of its own, of the plain
// double-bond type; an end's controlling atom may be the far atom of the
// next double bond.
TEST(PotentialStereo, CumulatedDoubleBondsAreDoubleBondRows) {
  using Slots = std::vector<std::optional<AtomId>>;
  struct Case {
    const char* name;
    const char* smiles;
    // Expected rows as bond index and four slots, two for each end of the bond. In CC=C=CC bond 1
    // joins atoms 1 and 2, so atom 0 controls the first end and atom 3, beyond the next double
    // bond, the second.
    std::vector<std::pair<size_t, Slots>> bonds;
  };
  const std::optional<AtomId> none;
  const Case cases[] = {
      {"allene", "CC=C=CC", {{1, {AtomId(0), none, AtomId(3), none}}, {2, {AtomId(1), none, AtomId(4), none}}}},
      {"butatriene",
       "CC=C=C=CC",
       {{1, {AtomId(0), none, AtomId(3), none}},
        {2, {AtomId(1), none, AtomId(4), none}},
        {3, {AtomId(2), none, AtomId(5), none}}}},
      {"allene with two methyls on one end", "C=C=C(C)C", {}},
  };
  for (const Case& c : cases) {
    Prepared m = prepare(c.smiles);
    auto r = find_potential_stereo(m.topology, m.valences, m.rings, {});
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    std::vector<std::pair<size_t, Slots>> got;
    for (const PotentialStereoInfo& row : r->stereo) {
      EXPECT_EQ(row.stereo_type, PotentialStereoType::bond_double) << c.name;
      EXPECT_EQ(row.centered_on.kind, PotentialStereoCenterKind::bond) << c.name;
      got.emplace_back(row.centered_on.index, row.controlling_atoms);
    }
    // Vectors compare by position, so this also fixes the order of the rows: rising bond index.
    EXPECT_EQ(got, c.bonds) << c.name;
  }
}

TEST(PotentialStereo, EmptyMoleculeGivesEmptyResult) {
  Prepared m = prepare("");
  auto r = find_potential_stereo(m.topology, m.valences, m.rings, {});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->stereo.empty());
  EXPECT_TRUE(r->atom_ranks.empty());
  EXPECT_TRUE(r->ring_relations.empty());
}

}  // namespace
}  // namespace brevantis::stereo::potential_stereo
