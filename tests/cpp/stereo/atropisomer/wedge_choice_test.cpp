/*
 * Chooses which bond beside an atropisomer axis carries the wedge, and checks the choice by
 * reading the stereo back from it. Most tests build ring_axis, run cx_atropisomer_marks through
 * marks, and inspect the returned edits, which leave the input topology alone. The round trip
 * writes those edits into a copy with applied and passes it to detect_one_bond with the same
 * conformer. The 3D and query graph tests use entry points that write directions in place and
 * record them in an AtropisomerWedgeState.
 */
#include "stereo/atropisomer/wedge_choice.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "rings/ring_families.hpp"

namespace brevantis::stereo::atropisomer {
namespace {

using model::BondDirection;
using model::BondStereo;

// Axis 0-1 (bond 0). Atom 0 sits in a six-membered ring 0-2-3-4-5-6 (bonds
// 1-6); atom 1 carries the chain atoms 7 and 8 (bonds 7, 8). Drawn flat with
// the ring to the left of the axis.
struct Axis {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::Conformer2D drawing;
  rings::RingInfo rings;
};

Axis ring_axis(BondStereo stereo, std::vector<std::pair<size_t, BondDirection>> marks = {}) {
  std::vector<model::Atom> atoms;
  for (size_t a = 0; a < 9; ++a) {
    model::Atom atom = model::Atom::new_(AtomId(a), 6);
    atom.properties.no_implicit = true;
    atoms.push_back(std::move(atom));
  }
  const std::pair<size_t, size_t> ends[] = {{0, 1}, {0, 2}, {2, 3}, {3, 4}, {4, 5},
                                            {5, 6}, {6, 0}, {1, 7}, {1, 8}};
  std::vector<model::Bond> bonds;
  for (auto [b, e] : ends) {
    // Ids follow the order of the ends table: 0 is the axis, 1 to 6 the ring, 7 and 8 the chain.
    // The range checks on chosen ids below depend on this order.
    bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(b), AtomId(e), model::BondOrder::Single));
  }
  bonds[0].stereo = stereo;
  for (auto [b, d] : marks) bonds[b].direction = d;
  Axis out;
  out.topology = *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  // Row i holds atom i. Atoms 2 and 6 mirror each other across the axis line, as do 7 and 8, so
  // both axis ends have one neighbour above and one below.
  out.drawing = {0,
                 {{0, 0},
                  {1.5, 0},
                  {-0.75, 1.3},
                  {-2.25, 1.3},
                  {-3, 0},
                  {-2.25, -1.3},
                  {-0.75, -1.3},
                  {2.25, 1.3},
                  {2.25, -1.3}},
                 {}};
  // Ring information is derived from the finished topology, so this has to follow from_parts.
  out.rings = *rings::ring_info_with_families(out.topology, false);
  return out;
}

AtropisomerWedgeResult marks(const Axis& a, const ConformerChoice& conformer) {
  // The last argument lists bonds that are already wedged; here there are none.
  auto r = cx_atropisomer_marks(a.topology, a.rings, conformer, {});
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return r.value_or(AtropisomerWedgeResult{});
}

// The topology with the edits applied and the axis stereo cleared.
model::TopologyBlock applied(const model::TopologyBlock& t, const AtropisomerWedgeResult& result) {
  auto parts = t.clone().into_parts();
  for (const AtropisomerBondEdit& e : result.edits) {
    model::Bond& b = parts.bonds[e.bond.value];
    // The ends are written along with the direction because a wedge starts at the bond's begin
    // atom. Bond 6 is stored as 6-0, for instance, so a mark starting at axis atom 0 needs its
    // ends exchanged.
    b.begin = e.begin;
    b.end = e.end;
    b.direction = e.direction;
  }
  // With the stored value gone, detect_one_bond can only get the stereo from the marks, which
  // makes the round trip a real check.
  parts.bonds[0].stereo = BondStereo::None;
  return *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
}

TEST(AtropisomerWedgeChoice, MarksReadBackAsTheStoredStereo) {
  for (BondStereo stereo : {BondStereo::AtropCw, BondStereo::AtropCcw}) {
    const Axis a = ring_axis(stereo);
    for (bool drawn : {false, true}) {
      const ConformerChoice conformer = drawn ? ConformerChoice::of(a.drawing) : ConformerChoice::none();
      const AtropisomerWedgeResult result = marks(a, conformer);
      ASSERT_EQ(result.new_wedges.size(), 1u);
      EXPECT_TRUE(result.unassigned.empty());
      // Drawn, a ring bond beats a chain bond; without coordinates chain
      // bonds are preferred.
      const BondId chosen = result.new_wedges[0];
      // Ids up to 6 are ring bonds, so this expects a ring bond when drawn is true and bond 7 or 8
      // when it is false.
      EXPECT_EQ(chosen.value <= 6, drawn) << chosen.value;
      // Reading uses the conformer that the choice was made with, since the sense of a mark
      // depends on the coordinates it is seen in.
      auto read = detect_one_bond(applied(a.topology, result), BondId(0), conformer);
      ASSERT_TRUE(read.has_value());
      // The outer result says whether the call succeeded; the optional inside it says whether a
      // stereo value was found.
      EXPECT_EQ(*read, std::optional<BondStereo>(stereo)) << "drawn " << drawn;
    }
  }
}

TEST(AtropisomerWedgeChoice, ExistingMarkAtAnAxisAtomIsKeptWithTheRightSense) {
  const Axis a = ring_axis(BondStereo::AtropCw, {{1, BondDirection::BeginDash}});
  const ConformerChoice conformer = ConformerChoice::of(a.drawing);
  const AtropisomerWedgeResult result = marks(a, conformer);
  // Bond 1 was marked before the call, so it appears among the edits but not among the new wedges.
  // Its final direction is not stated here; reading it back as AtropCw proves the sense.
  EXPECT_TRUE(result.new_wedges.empty());
  ASSERT_EQ(result.edits.size(), 1u);
  EXPECT_EQ(result.edits[0].bond, BondId(1));
  EXPECT_EQ(*detect_one_bond(applied(a.topology, result), BondId(0), conformer),
            std::optional<BondStereo>(BondStereo::AtropCw));
}

// An axis that cannot be marked is not an error: the call succeeds and lists the axis in
// unassigned with a reason. Bond 7 starts at axis atom 1, so a direction on it counts as a mark
// beside the axis.
TEST(AtropisomerWedgeChoice, AxesThatCannotBeMarked) {
  // A wavy neighbour bond.
  EXPECT_EQ(marks(ring_axis(BondStereo::AtropCw, {{7, BondDirection::Unknown}}), ConformerChoice::none())
                .unassigned,
            (std::vector<std::pair<BondId, WedgeSkipReason>>{{BondId(0), WedgeSkipReason::WavyNeighbour}}));
  // Without coordinates, a direction mark starting at an axis atom.
  EXPECT_EQ(marks(ring_axis(BondStereo::AtropCw, {{7, BondDirection::EndUpRight}}), ConformerChoice::none())
                .unassigned,
            (std::vector<std::pair<BondId, WedgeSkipReason>>{{BondId(0), WedgeSkipReason::UnexpectedWedge}}));
  // Coincident axis atoms in a drawing.
  Axis flat = ring_axis(BondStereo::AtropCw);
  // Moving atom 1 onto atom 0 gives the axis zero length, so it has no direction to build a frame
  // from.
  flat.drawing.coords[1] = flat.drawing.coords[0];
  EXPECT_EQ(marks(flat, ConformerChoice::of(flat.drawing)).unassigned,
            (std::vector<std::pair<BondId, WedgeSkipReason>>{{BondId(0), WedgeSkipReason::NoFrame}}));
  // No atropisomer bond: nothing at all.
  EXPECT_EQ(marks(ring_axis(BondStereo::None), ConformerChoice::none()), AtropisomerWedgeResult{});
}

TEST(AtropisomerWedgeChoice, EntryChecks) {
  const Axis a = ring_axis(BondStereo::AtropCw);
  // The record has the right size for 9 atoms and 9 bonds, so its find type is what gets it
  // refused.
  rings::RingInfo fast = rings::RingInfo::new_(rings::RingFindType::Fast, 9, 9);
  auto weak = cx_atropisomer_marks(a.topology, fast, ConformerChoice::none(), {});
  ASSERT_FALSE(weak.has_value());
  EXPECT_EQ(weak.error().message(), "ring information must be SSSR or better");

  // One coordinate row for nine atoms; the message names the conformer by its id, 3.
  model::Conformer2D short_rows{3, {{0, 0}}, {}};
  auto rows = cx_atropisomer_marks(a.topology, a.rings, ConformerChoice::of(short_rows), {});
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error().message(), "invalid coordinates: 2D conformer 3 has 1 coordinate rows, expected 9");

  // Valid bond ids run from 0 to 8, so 9 is the first one out of range.
  auto wedged = cx_atropisomer_marks(a.topology, a.rings, ConformerChoice::none(), {BondId(9)});
  ASSERT_FALSE(wedged.has_value());
  EXPECT_EQ(wedged.error().message(), "atropisomer assignment bond 9 is out of range for 9 bonds");
}

TEST(AtropisomerWedgeChoice, AlreadyWedgedBondsAreNeverChosen) {
  const Axis a = ring_axis(BondStereo::AtropCw);
  // Without coordinates a chain bond would be preferred. Both are excluded here, so the choice
  // falls back to a ring bond.
  auto r = cx_atropisomer_marks(a.topology, a.rings, ConformerChoice::none(), {BondId(7), BondId(8)});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->new_wedges.size(), 1u);
  EXPECT_LE(r->new_wedges[0].value, 6u);
}

TEST(AtropisomerWedgeChoice, ThreeDChoiceTakesTheSenseFromDepth) {
  Axis a = ring_axis(BondStereo::AtropCw);
  model::Conformer3D built{5, true, {}, {}};
  // The flat drawing is lifted to z = 0, so atom 2, raised next, is the only source of depth.
  for (const model::Point2D& p : a.drawing.coords) built.coordinates.push_back({p[0], p[1], 0.0});
  built.coordinates[2][2] = 0.8;  // ring atom 2 above the axis plane
  AtropisomerWedgeState state;
  auto r = choose_wedge_3d(a.topology, state, a.rings, BondId(0), ConformerChoice::of(built));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, AtropisomerWedgeOutcome::wedged());
  // The single entry must be confirmed before begin() is dereferenced below.
  ASSERT_EQ(state.wedges.size(), 1u);
  const auto& [bond, info] = *state.wedges.begin();
  const auto& mark = std::get<WedgeInfo::Atropisomer>(info.var);
  EXPECT_EQ(mark.axis, BondId(0));
  // The direction is stored both on the bond and in the state, and the two must agree.
  EXPECT_EQ(a.topology.bond(bond).direction, mark.direction);
  // Bond 1 leads to atom 2 at z = 0.8, so a mark on it is a wedge. A mark on another bond has to
  // be a dash to express the same twist.
  EXPECT_EQ(mark.direction, bond == BondId(1) ? BondDirection::BeginWedge : BondDirection::BeginDash);
}

TEST(AtropisomerWedgeChoice, QueryGraphsTakeTheMarksInTheirRows) {
  const Axis a = ring_axis(BondStereo::AtropCcw);
  auto graph = model::query::QueryGraph::from_molecule_parts(a.topology.atoms(), a.topology.bonds(), {}, {}, {},
                                                      std::nullopt, {}, {}, {});
  ASSERT_TRUE(graph.has_value());
  // The ring record is passed in default-built, and the call leaves it initialized.
  rings::RingInfo none;
  AtropisomerWedgeState state;
  ASSERT_TRUE(wedge_graph_atropisomers(*graph, none, ConformerChoice::none(), state).has_value());
  ASSERT_EQ(state.wedges.size(), 1u);
  const BondId chosen = state.wedges.begin()->first;
  EXPECT_NE(graph->bonds[chosen.value].bond.direction, BondDirection::None);
  EXPECT_TRUE(none.initialized);
  const auto expected = marks(a, ConformerChoice::none());
  // The query graph route must pick the same bond as the molecule route does for the same axis.
  EXPECT_EQ(expected.new_wedges, std::vector<BondId>{chosen});
}

}  // namespace
}  // namespace brevantis::stereo::atropisomer
