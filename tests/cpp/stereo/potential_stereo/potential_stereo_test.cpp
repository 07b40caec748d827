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
  valence::ValenceCache short_table = m.valences;
  short_table.explicit_valence.pop_back();
  auto r = find_potential_stereo(m.topology, short_table, m.rings, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "valence field explicit_valence has 2 rows, expected 3");

  auto sssr = rings::RingInfo::new_(rings::RingFindType::Sssr, 3, 2);
  r = find_potential_stereo(m.topology, m.valences, sssr, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "invalid ring information: ring information is not symmetric SSSR at row 0 (value 2, limit 0)");
}

TEST(PotentialStereo, CleaningDropsMarksNoCandidateJustifies) {
  Prepared m = prepare("C[C@H](C)C");
  const model::ChiralTag given = m.topology.atoms()[1].properties.chiral_tag;
  ASSERT_NE(given, model::ChiralTag::Unspecified);
  auto r = find_potential_stereo(m.topology, m.valences, m.rings, {.clean = true});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->stereo.empty());
  ASSERT_TRUE(r->cleaned_molecule.has_value());
  EXPECT_EQ(r->cleaned_molecule->atoms()[1].properties.chiral_tag, model::ChiralTag::Unspecified);
  EXPECT_EQ(m.topology.atoms()[1].properties.chiral_tag, given);
  EXPECT_EQ(r->atom_ranks.size(), 4u);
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
