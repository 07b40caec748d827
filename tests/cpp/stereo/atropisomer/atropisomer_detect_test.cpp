/*
 * Checks how detect_atropisomer_stereo finds the sense of a biaryl axis from wedges alone, from a
 * flat drawing plus wedges, or from the twist of a 3D conformer. Marked bonds first make the other
 * bonds at their narrow end candidates; the conformer then decides how a candidate is judged.
 * Detection returns its findings as AtropisomerStateUpdates, which apply_state_updates writes into
 * a topology afterwards. The last test reaches detection through the chiral tag assignment
 * instead. Helpers build the marked topology, run detection and read the axis entry from the
 * result.
 */
#include "stereo/atropisomer/atropisomer_detect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../biaryl_fixture.hpp"
#include "stereo/structure_tags/structure_tags_3d.hpp"
#include "valence/valence.hpp"

namespace brevantis::stereo::atropisomer {
namespace {

using model::BondDirection;
using model::BondStereo;
namespace bi = biaryl;

constexpr auto kWedge = BondDirection::BeginWedge;
constexpr auto kHash = BondDirection::BeginDash;
constexpr auto kWavy = BondDirection::Unknown;

// A direction set on the bond between two atoms, with the narrow end at from; swapping from and to
// therefore moves the mark to the other end.
struct Mark {
  size_t from;
  size_t to;
  BondDirection direction;
};

model::TopologyBlock with_marks(std::vector<Mark> marks) {
  model::TopologyBlock t = bi::topology();
  for (const Mark& m : marks) t = bi::marked(t, m.from, m.to, m.direction);
  return t;
}

AtropisomerStateUpdates detected(const model::TopologyBlock& t, const ConformerChoice& c,
                                 bool replace = false) {
  auto r = detect_atropisomer_stereo(t, c, replace);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  // A failed detection is reported above and yields empty updates, so the calling test goes on and
  // compares against those.
  return r ? std::move(*r) : AtropisomerStateUpdates{};
}

// The value the update leaves on the axis: the last entry for it wins.
std::optional<BondStereo> axis_value(const model::TopologyBlock& t, const AtropisomerStateUpdates& u) {
  // Stays empty when no entry names the axis, which differs from an entry of None: that one clears
  // a value.
  std::optional<BondStereo> value;
  for (const auto& [stereo, bond] : u.bond_stereo) {
    if (bond == bi::axis(t)) value = stereo;
  }
  return value;
}

struct Case {
  const char* name;
  std::vector<Mark> marks;
  std::optional<BondStereo> expected;
};

TEST(AtropisomerDetect, WedgesAloneGiveTheSense) {
  // Wedge or hash, first or second bond, begin or end atom: each swap flips the vote. A wedge on
  // kA-kA1 gives AtropCcw, the same mark on kB-kB1 gives AtropCw, and a hash there gives AtropCcw
  // again, which is why the agreeing pair needs opposite marks.
  const Case cases[] = {
      {"wedge on the first bond of the begin atom", {{bi::kA, bi::kA1, kWedge}}, BondStereo::AtropCcw},
      {"hash on the first bond of the begin atom", {{bi::kA, bi::kA1, kHash}}, BondStereo::AtropCw},
      {"hash on the second bond votes like a wedge on the first",
       {{bi::kA, bi::kA2, kHash}},
       BondStereo::AtropCcw},
      {"wedge on the first bond of the end atom", {{bi::kB, bi::kB1, kWedge}}, BondStereo::AtropCw},
      {"the two ends agree", {{bi::kA, bi::kA1, kWedge}, {bi::kB, bi::kB1, kHash}}, BondStereo::AtropCcw},
      {"the two ends vote for opposite values", {{bi::kA, bi::kA1, kWedge}, {bi::kB, bi::kB1, kWedge}}, {}},
      {"both bonds of one end wedged", {{bi::kA, bi::kA1, kWedge}, {bi::kA, bi::kA2, kWedge}}, {}},
      {"narrow end away from the axis", {{bi::kA1, bi::kA, kWedge}}, {}},
      {"a wavy bond next to the axis", {{bi::kA, bi::kA1, kWedge}, {bi::kB, bi::kB2, kWavy}}, {}},
  };
  for (const Case& c : cases) {
    const model::TopologyBlock t = with_marks(c.marks);
    EXPECT_EQ(axis_value(t, detected(t, ConformerChoice::none())), c.expected) << c.name;
  }
  EXPECT_EQ(detected(bi::topology(), ConformerChoice::none()), AtropisomerStateUpdates{})
      << "no wedge: nothing is perceived";
}

TEST(AtropisomerDetect, CandidatesSitAtTheWedgesNarrowEnd) {
  // Turns the flags into ascending bond ids, and ids sorts the expected ones, so the checks may
  // list bonds in any order.
  const auto flagged = [](const std::vector<bool>& flags) {
    std::vector<size_t> out;
    for (size_t b = 0; b < flags.size(); ++b) {
      if (flags[b]) out.push_back(b);
    }
    return out;
  };
  const auto ids = [](std::vector<BondId> bonds) {
    std::vector<size_t> out;
    for (BondId b : bonds) out.push_back(b.value);
    std::sort(out.begin(), out.end());
    return out;
  };
  const model::TopologyBlock plain = bi::topology();
  const BondId axis = bi::axis(plain);
  // Ids from the unmarked topology serve for the marked ones too, which needs marking to keep the
  // bond numbering.
  const BondId ring_a = bi::bond(plain, bi::kA, bi::kA2);

  // The wedge from kA to kA1 proposes the other two bonds of kA, not itself.
  const model::TopologyBlock at_axis = with_marks({{bi::kA, bi::kA1, kWedge}});
  EXPECT_EQ(flagged(candidate_bond_flags(at_axis, false, false)), ids({axis, ring_a}));
  const model::TopologyBlock away = with_marks({{bi::kA1, bi::kA, kWedge}});
  EXPECT_EQ(flagged(candidate_bond_flags(away, false, false)),
            ids({bi::bond(plain, 0, bi::kA1), bi::bond(plain, bi::kA1, 2)}));

  // An axis that already has a value is left alone unless replacing.
  const model::TopologyBlock set = bi::with_axis_stereo(at_axis, BondStereo::AtropCw);
  EXPECT_EQ(flagged(candidate_bond_flags(set, false, false)), ids({ring_a}));
  EXPECT_EQ(flagged(candidate_bond_flags(set, false, true)), ids({axis, ring_a}));
  // With both flags set, an axis that has a value qualifies without any wedge.
  EXPECT_EQ(flagged(candidate_bond_flags(bi::with_axis_stereo(plain, BondStereo::AtropCw), true, true)),
            ids({axis}));
}

TEST(AtropisomerDetect, AxisEndsOrderTheirBondsByFarAtom) {
  const model::TopologyBlock t = bi::topology();
  // Two layers come back: the outer one carries an error, the inner one is empty when the bond
  // cannot be an axis. The order of the two bonds matters because a mark on the second votes the
  // other way.
  auto ends = axis_ends(t, bi::axis(t));
  ASSERT_TRUE(ends.has_value() && ends->has_value());
  EXPECT_EQ((**ends)[0], (AtropisomerAxisEnd{AtomId(bi::kA),
                                             {bi::bond(t, bi::kA, bi::kA1), bi::bond(t, bi::kA, bi::kA2)}}));
  EXPECT_EQ((**ends)[1], (AtropisomerAxisEnd{AtomId(bi::kB),
                                             {bi::bond(t, bi::kB, bi::kB1), bi::bond(t, bi::kB, bi::kB2)}}));

  auto methyl = axis_ends(t, bi::bond(t, 0, bi::kA1));
  ASSERT_TRUE(methyl.has_value());
  EXPECT_FALSE(methyl->has_value()) << "a terminal atom ends no axis";

  auto outside = axis_ends(t, BondId(t.bond_count()));
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().message(), "source atropisomer precondition failed: bad index");
  // The bond does not touch kB, so there is no far atom to measure from it.
  auto offset =
      far_atom_offset(t, ConformerChoice::of(bi::conformer_2d()), AtomId(bi::kB), bi::bond(t, 0, bi::kA1));
  ASSERT_FALSE(offset.has_value());
  EXPECT_EQ(offset.error().message(), "source atropisomer precondition failed: bad index");
}

struct DrawingCase {
  const char* name;
  BondDirection direction;
  // Swaps the sides of ring B's neighbours, which flips the sense just as changing wedge to hash
  // does.
  bool ring_b_mirrored;
  // Moves an atom in the drawing.
  std::optional<std::pair<size_t, model::Point2D>> moved;
  std::optional<BondStereo> expected;
};

TEST(AtropisomerDetect, DrawingTiltsTheWedgedEnd) {
  // The axis lies along x with kA at the origin. With kA1 moved onto that line its sideways offset
  // is zero, so the reversed offset of kA2 takes its place and the result stays AtropCcw.
  const DrawingCase cases[] = {
      {"wedge, rings drawn on one side", kWedge, false, {}, BondStereo::AtropCcw},
      {"wedge, ring B mirrored", kWedge, true, {}, BondStereo::AtropCw},
      {"hash, rings drawn on one side", kHash, false, {}, BondStereo::AtropCw},
      {"first neighbour on the axis line: the second's opposite stands in", kWedge, false,
       std::pair<size_t, model::Point2D>{bi::kA1, {-1.5, 0.0}}, BondStereo::AtropCcw},
      {"both neighbours of an end on one side",
       kWedge,
       false,
       std::pair<size_t, model::Point2D>{bi::kA2, {-0.75, 0.4}},
       {}},
      {"zero-length axis", kWedge, false, std::pair<size_t, model::Point2D>{bi::kB, {0.0, 0.0}}, {}},
  };
  for (const DrawingCase& c : cases) {
    const model::TopologyBlock t = with_marks({{bi::kA, bi::kA1, c.direction}});
    model::Conformer2D drawing = bi::conformer_2d(c.ring_b_mirrored);
    if (c.moved) drawing.coords[c.moved->first] = c.moved->second;
    EXPECT_EQ(axis_value(t, detected(t, ConformerChoice::of(drawing))), c.expected) << c.name;
  }
  // A 3D conformer from a flat source is read as a drawing.
  const model::TopologyBlock t = with_marks({{bi::kA, bi::kA1, kWedge}});
  // At 180 degrees real 3D geometry gives no value, so AtropCw here shows that the wedge was read,
  // with ring B on the mirrored side.
  EXPECT_EQ(axis_value(t, detected(t, ConformerChoice::of(bi::conformer_3d(180.0, false)))),
            BondStereo::AtropCw);
}

TEST(AtropisomerDetect, TwistDecidesInThreeDimensions) {
  // The wedge only makes the axis a candidate: in 3D its sense is ignored.
  const model::TopologyBlock t = with_marks({{bi::kA, bi::kA1, kWedge}});
  const struct {
    double twist;
    std::optional<BondStereo> expected;
  } cases[] = {{90.0, BondStereo::AtropCw},
               {-90.0, BondStereo::AtropCcw},
               {60.0, BondStereo::AtropCw},
               {0.0, std::nullopt},
               {180.0, std::nullopt}};
  for (const auto& c : cases) {
    const model::Conformer3D conformer = bi::conformer_3d(c.twist);
    EXPECT_EQ(axis_value(t, detected(t, ConformerChoice::of(conformer))), c.expected) << c.twist;
  }
}

TEST(AtropisomerDetect, ReplaceModeClearsAndReperceives) {
  const model::TopologyBlock t = bi::with_axis_stereo(bi::topology(), BondStereo::AtropCcw);
  const BondId axis = bi::axis(t);
  const model::Conformer3D twisted = bi::conformer_3d(90.0);
  const model::Conformer3D flat = bi::conformer_3d(0.0);

  // The axis has a value and no bond is marked, so without replace there is no candidate.
  EXPECT_EQ(detected(t, ConformerChoice::of(twisted), false), AtropisomerStateUpdates{});
  EXPECT_EQ(detected(t, ConformerChoice::of(bi::conformer_3d(90.0, false)), true), AtropisomerStateUpdates{})
      << "only real 3D geometry re-perceives unmarked axes";
  using Entries = std::vector<std::pair<BondStereo, BondId>>;
  // Clearing comes first and the new value second; applied in that order, the axis ends at
  // AtropCw.
  EXPECT_EQ(detected(t, ConformerChoice::of(twisted), true).bond_stereo,
            (Entries{{BondStereo::None, axis}, {BondStereo::AtropCw, axis}}));
  EXPECT_EQ(detected(t, ConformerChoice::of(flat), true).bond_stereo, (Entries{{BondStereo::None, axis}}))
      << "an axis that no longer qualifies is cleared";
}

TEST(AtropisomerDetect, PerceivesMissingStateOnce) {
  model::TopologyBlock t = with_marks({{bi::kA, bi::kA1, kWedge}});
  const AtropisomerStateUpdates first = detected(t, ConformerChoice::none());
  ASSERT_TRUE(first.hybridization.has_value());
  EXPECT_EQ((*first.hybridization)[bi::kA], model::Hybridization::Sp2);
  ASSERT_TRUE(first.conjugation.has_value());
  EXPECT_TRUE((*first.conjugation)[bi::axis(t).value]);
  // The gate's atoms first, then every atom in order.
  ASSERT_GE(first.valence_facts.size(), bi::kAtomCount);
  // The last kAtomCount entries are the pass over all atoms, so entry tail + i belongs to atom i;
  // the ones before it come from the gate.
  const size_t tail = first.valence_facts.size() - bi::kAtomCount;
  EXPECT_GT(tail, 0u);
  for (size_t i = 0; i < bi::kAtomCount; ++i) EXPECT_EQ(first.valence_facts[tail + i].first, AtomId(i));
  EXPECT_EQ(first.valence_facts[tail + bi::kA].second, (model::SourceAtomValenceFacts{4, 0}));
  EXPECT_EQ(first.valence_facts[tail].second, (model::SourceAtomValenceFacts{1, 3}));

  // Storing the first result is what lets the second run skip valences, conjugation and
  // hybridization. Replace must be on there, since the axis now has a value and would otherwise be
  // no candidate.
  ASSERT_TRUE(apply_state_updates(t, first).has_value());
  const AtropisomerStateUpdates second = detected(t, ConformerChoice::none(), true);
  EXPECT_TRUE(second.valence_facts.empty());
  EXPECT_FALSE(second.hybridization.has_value());
  EXPECT_FALSE(second.conjugation.has_value());
  using Entries = std::vector<std::pair<BondStereo, BondId>>;
  EXPECT_EQ(second.bond_stereo,
            (Entries{{BondStereo::None, bi::axis(t)}, {BondStereo::AtropCcw, bi::axis(t)}}));
}

TEST(AtropisomerDetect, Errors) {
  const model::TopologyBlock t = with_marks({{bi::kA, bi::kA1, kWedge}});
  model::Conformer2D short_2d = bi::conformer_2d();
  short_2d.id = 4;
  short_2d.coords.pop_back();
  model::Conformer3D short_3d = bi::conformer_3d(90.0);
  short_3d.id = 2;
  short_3d.coordinates.pop_back();
  // A flat-read conformer whose axis points straight out of the plane.
  model::Conformer3D upright = bi::conformer_3d(90.0, false);
  // Read flat, the axis loses its height of 1.5 and has length zero. Here that is an error,
  // whereas the 2D drawing with both ends on one point only gives no value.
  upright.coordinates[bi::kB] = {0.0, 0.0, 1.5};

  const struct {
    ConformerChoice conformer;
    const char* message;
  } cases[] = {
      {ConformerChoice::of(short_2d),
       "invalid coordinates: 2D conformer 4 has 13 coordinate rows, expected 14"},
      {ConformerChoice::of(short_3d),
       "invalid coordinates: 3D conformer 2 has 13 coordinate rows, expected 14"},
      {ConformerChoice::of(upright),
       "source Point3D normalization failed: cannot normalize zero-length vector from atom 6 to atom 7"},
  };
  for (const auto& c : cases) {
    auto r = detect_atropisomer_stereo(t, c.conformer, false);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(AtropisomerDetect, ChiralTagsFromStructureAlsoPerceiveAxes) {
  const model::TopologyBlock t = bi::with_axis_stereo(bi::topology(), BondStereo::AtropCcw);
  const std::vector<model::Conformer3D> conformers{bi::conformer_3d(90.0)};
  auto valences = valence::update_property_cache_lenient(t);
  ASSERT_TRUE(valences.has_value());
  for (const bool replace : {true, false}) {
    auto r = stereo::structure_tags::assign_chiral_tags_from_structure(t, conformers, *valences, -1, replace);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    const model::TopologyBlock& out = r->topology;
    // With replace off the valued axis is no candidate, so its value stays and no hybridization is
    // computed, as the Unspecified below shows.
    EXPECT_EQ(out.bond(bi::axis(out)).stereo, replace ? BondStereo::AtropCw : BondStereo::AtropCcw);
    // What perception computed on the way is stored with the atoms.
    EXPECT_EQ(out.atom(AtomId(bi::kA)).properties.hybridization,
              replace ? model::Hybridization::Sp2 : model::Hybridization::Unspecified);
  }
}

}  // namespace
}  // namespace brevantis::stereo::atropisomer
