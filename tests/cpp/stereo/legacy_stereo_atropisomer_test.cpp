#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "biaryl_fixture.hpp"
#include "valence/valence.hpp"
#include "stereo/legacy_stereo.hpp"

namespace brevantis::stereo::legacy_stereo {
namespace {

using model::BondDirection;
using model::BondStereo;
namespace bi = biaryl;

struct Outcome {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  std::vector<ValenceFactUpdate> updates;
};

Outcome run(const model::TopologyBlock& t, const model::Conformer2D& drawing, bool clean) {
  auto valences = valence::update_property_cache_lenient(t);
  EXPECT_TRUE(valences.has_value());
  Outcome out{t.clone(), {}};
  std::optional<rings::RingInfo> slot;
  auto r = assign_stereochemistry_impl(out.topology, *valences, rings::RingInfo{}, std::nullopt,
                                       ConformerRef(&drawing), clean, false, slot, out.updates);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return out;
}

TEST(LegacyStereoAtropisomer, PerceivesAxesFromWedgesAndTheDrawing) {
  // The hash alone would say Cw; with ring B drawn mirrored the axis reads Ccw.
  const model::TopologyBlock marked = bi::marked(bi::topology(), bi::kA, bi::kA1, BondDirection::BeginDash);
  const model::Conformer2D mirrored = bi::conformer_2d(true);
  for (const bool clean : {false, true}) {
    const Outcome r = run(marked, mirrored, clean);
    EXPECT_EQ(r.topology.bond(bi::axis(r.topology)).stereo, BondStereo::AtropCcw) << clean;
    // The valences perception computed come back to the caller.
    ASSERT_FALSE(r.updates.empty());
    EXPECT_EQ(r.updates.back(), (ValenceFactUpdate{AtomId(bi::kAtomCount - 1), 1, 3}));
    // The hash draws the axis, so cleaning keeps it.
    EXPECT_EQ(r.topology.bond(bi::bond(r.topology, bi::kA, bi::kA1)).direction, BondDirection::BeginDash);
  }

  // A value already on the axis is replaced only by a cleaning run.
  const model::TopologyBlock set = bi::with_axis_stereo(marked, BondStereo::AtropCw);
  EXPECT_EQ(run(set, mirrored, false).topology.bond(bi::axis(set)).stereo, BondStereo::AtropCw);
  EXPECT_EQ(run(set, mirrored, true).topology.bond(bi::axis(set)).stereo, BondStereo::AtropCcw);
}

}  // namespace
}  // namespace brevantis::stereo::legacy_stereo
