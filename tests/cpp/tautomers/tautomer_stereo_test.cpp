#include <gtest/gtest.h>

#include <set>

#include "tautomer_fixtures.hpp"
#include "tautomers/stereo.hpp"

namespace brevantis::tautomers {
namespace {

TautomerCandidate candidate(std::string_view smiles) {
  const auto m = testing::read(smiles);
  auto c = prepare_source_candidate(m.view());
  EXPECT_TRUE(c.has_value()) << smiles;
  return c ? std::move(*c) : TautomerCandidate{};
}

constexpr StereoSettlement kKeepAll{false, false, false, false};

TEST(TautomerStereo, ModifiedDoubleBonds) {
  const TautomerCandidate source = candidate("C/C=C/C");
  ASSERT_EQ(source.topology.bonds()[1].stereo, model::BondStereo::E);
  // Default flags: an acyclic double bond ends with stereo Any.
  TautomerCandidate target = source.clone();
  auto changed = update_tautomer_stereo(source, target, {}, {1}, StereoSettlement{});
  ASSERT_TRUE(changed.has_value()) << changed.error().message();
  EXPECT_TRUE(*changed);
  EXPECT_EQ(target.topology.bonds()[1].stereo, model::BondStereo::Any);
  // Bond stereo kept: the source's E comes back, and nothing changed.
  TautomerCandidate kept = source.clone();
  auto same = update_tautomer_stereo(source, kept, {}, {1}, kKeepAll);
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(*same);
  EXPECT_EQ(kept.topology.bonds()[1].stereo, model::BondStereo::E);
  EXPECT_EQ(kept.topology.bonds()[1].stereo_atoms.size(), 2u);
  // Without reassignment the settled tautomer is marked as perceived.
  EXPECT_NE(kept.properties.props.get("_StereochemDone"), nullptr);

  // A ring double bond ends with no stereo at all.
  const TautomerCandidate ring = candidate("C1=CCCCC1");
  TautomerCandidate ring_target = ring.clone();
  ASSERT_TRUE(update_tautomer_stereo(ring, ring_target, {}, {0}, StereoSettlement{}).has_value());
  EXPECT_EQ(ring_target.topology.bonds()[0].stereo, model::BondStereo::None);
}

TEST(TautomerStereo, ModifiedAtoms) {
  const TautomerCandidate source = candidate("C[C@H](O)CC");
  ASSERT_NE(source.topology.atoms()[1].properties.chiral_tag, model::ChiralTag::Unspecified);
  TautomerCandidate removed = source.clone();
  auto changed = update_tautomer_stereo(source, removed, {1}, {}, StereoSettlement{});
  ASSERT_TRUE(changed.has_value());
  EXPECT_TRUE(*changed);
  EXPECT_EQ(removed.topology.atoms()[1].properties.chiral_tag, model::ChiralTag::Unspecified);

  // Kept sp3 stereo: the source's tag comes back to an untagged target.
  TautomerCandidate untagged = candidate("CC(O)CC");
  auto restored = update_tautomer_stereo(source, untagged, {1}, {}, kKeepAll);
  ASSERT_TRUE(restored.has_value());
  EXPECT_TRUE(*restored);
  EXPECT_EQ(untagged.topology.atoms()[1].properties.chiral_tag, source.topology.atoms()[1].properties.chiral_tag);

  // An sp2 atom never keeps a tag, whatever the flags say.
  TautomerCandidate enol = candidate("CC(O)=CC");
  ASSERT_EQ(enol.topology.atoms()[1].properties.hybridization, model::Hybridization::Sp2);
  ASSERT_TRUE(update_tautomer_stereo(source, enol, {1}, {}, kKeepAll).has_value());
  EXPECT_EQ(enol.topology.atoms()[1].properties.chiral_tag, model::ChiralTag::Unspecified);

  TautomerCandidate smaller = candidate("CCO");
  auto mismatch = update_tautomer_stereo(source, smaller, {}, {}, StereoSettlement{});
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message(), "tautomer atom table has 3 rows, expected 5");
}

}  // namespace
}  // namespace brevantis::tautomers
