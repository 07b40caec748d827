#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "../biaryl_fixture.hpp"
#include "rings/ring_families.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo_internal.hpp"
#include "valence/valence.hpp"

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

TEST(LegacyStereoAtropisomer, CleaningTakesOnlyTheConfigurationOffRingBonds) {
  // A configuration on a bond of the six-membered ring A goes, one on the
  // axis (in no ring) stays; the ring bond keeps its reference atoms.
  const model::TopologyBlock plain = bi::topology();
  const BondId ring_bond = bi::bond(plain, bi::kA, bi::kA1);
  const BondId axis = bi::axis(plain);
  const model::TopologyBlock set = bi::edited(plain, [&](model::TopologyBlock::Parts& p) {
    for (const BondId b : {ring_bond, axis}) {
      model::Bond& row = p.bonds[b.value];
      const auto other = [&](AtomId at, AtomId not_this) {
        for (const model::Bond& x : p.bonds) {
          if (x.begin == at && x.end != not_this) return x.end;
          if (x.end == at && x.begin != not_this) return x.begin;
        }
        return at;
      };
      row.stereo = BondStereo::AtropCw;
      row.stereo_atoms = {other(row.begin, row.end), other(row.end, row.begin)};
    }
  });
  auto sssr = rings::ring_info_with_families(set, false);
  ASSERT_TRUE(sssr.has_value());
  rings::RingInfo fast = *sssr;
  fast.find_type = rings::RingFindType::Fast;
  const struct {
    const char* name;
    const rings::RingInfo& rings;
    bool clean;
    BondStereo ring_bond;
  } cases[] = {
      {"cleaning with smallest rings", *sssr, true, BondStereo::None},
      {"not cleaning", *sssr, false, BondStereo::AtropCw},
      {"fast rings", fast, true, BondStereo::AtropCw},
  };
  for (const auto& c : cases) {
    model::TopologyBlock t = set.clone();
    std::vector<ValenceFactUpdate> updates;
    auto r = detail::atropisomer_pass(t, std::nullopt, c.rings, c.clean, updates);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    EXPECT_EQ(t.bond(ring_bond).stereo, c.ring_bond) << c.name;
    EXPECT_EQ(t.bond(ring_bond).stereo_atoms, set.bond(ring_bond).stereo_atoms) << c.name;
    EXPECT_EQ(t.bond(axis).stereo, BondStereo::AtropCw) << c.name;
  }
}

// Without a conformer, a run skips the atropisomer step where no bond
// has a wedge, a hash or atropisomer stereo: perception finds nothing there.
TEST(LegacyStereoAtropisomer, WithoutMarksOrAConformerNothingIsPerceived) {
  const model::TopologyBlock plain = bi::topology();
  const model::TopologyBlock wedged = bi::marked(plain, bi::kA, bi::kA1, BondDirection::BeginDash);
  const model::TopologyBlock labelled = bi::with_axis_stereo(plain, BondStereo::AtropCw);
  EXPECT_FALSE(atropisomer::has_atropisomer_marks(plain));
  EXPECT_TRUE(atropisomer::has_atropisomer_marks(wedged));
  EXPECT_TRUE(atropisomer::has_atropisomer_marks(labelled));
  for (const bool replace : {false, true}) {
    auto perceived = atropisomer::detect_atropisomer_stereo(plain, atropisomer::ConformerChoice::none(), replace);
    ASSERT_TRUE(perceived.has_value());
    EXPECT_EQ(*perceived, atropisomer::AtropisomerStateUpdates{});
  }
}

// The smallest ring through an axis decides: fewer than nine bonds clears
// its configuration, nine or more (or no ring) keeps it.
TEST(LegacyStereoAtropisomer, CleaningClearsAxesWhoseSmallestRingHasFewerThanNineBonds) {
  const model::TopologyBlock labelled = bi::with_axis_stereo(bi::topology(), BondStereo::AtropCw);
  const size_t axis = bi::axis(labelled).value;
  // Smallest rings holding the axis and as many other bonds as each size
  // asks; only the sizes are read.
  const auto rings_through_axis = [&](std::vector<size_t> sizes) {
    rings::IndexTable atoms, bonds;
    for (size_t size : sizes) {
      rings::IndexList ring_bonds{axis};
      for (size_t b = 0; ring_bonds.size() < size; ++b) {
        if (b != axis) ring_bonds.push_back(b);
      }
      bonds.push_back(ring_bonds);
      rings::IndexList ring_atoms(size);
      for (size_t k = 0; k < size; ++k) ring_atoms[k] = k;
      atoms.push_back(ring_atoms);
    }
    rings::RingInfo info =
        rings::RingInfo::from_ring_lists(labelled.atom_count(), labelled.bond_count(), atoms, bonds).value();
    info.find_type = rings::RingFindType::Sssr;
    return info;
  };
  const struct {
    const char* name;
    std::vector<size_t> ring_sizes;
    BondStereo axis;
  } cases[] = {
      {"eight bonds", {8}, BondStereo::None},
      {"nine bonds", {9}, BondStereo::AtropCw},
      {"twelve and six bonds", {12, 6}, BondStereo::None},
      {"no ring", {}, BondStereo::AtropCw},
  };
  for (const auto& c : cases) {
    model::TopologyBlock t = labelled.clone();
    std::vector<ValenceFactUpdate> updates;
    auto r = detail::atropisomer_pass(t, std::nullopt, rings_through_axis(c.ring_sizes), true, updates);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    EXPECT_EQ(t.bond(BondId(axis)).stereo, c.axis) << c.name;
  }
}

}  // namespace
}  // namespace brevantis::stereo::legacy_stereo
