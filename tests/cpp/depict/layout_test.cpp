/*
 * Exercises 2D layout at two levels: whole molecules through compute_2d_coords, and the steps
 * beneath it on small hand-placed fragments. Whole-molecule tests parse SMILES, lay it out and
 * judge the conformer by distances, line sides and exact equality of repeated runs. Step tests
 * fill an EmbeddedFragment atom by atom over a shared LayoutMolecule and then call one step, so
 * each must set the placed atoms and attachment points that step reads. The last test runs the
 * default layout over a data file and collects failures instead of stopping at the first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "depict/compute_2d.hpp"
#include "depict/embedded_fragment.hpp"
#include "depict/geometry.hpp"
#include "depict/graph_distances.hpp"
#include "depict/layout_steps.hpp"
#include "rings/ring_families.hpp"
#include "rings/ring_info.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::depict {
namespace {

// Parses with the third argument on, where layout_molecule passes false, so these molecules reach
// the layout with perception done.
smiles::MoleculeParts parse(const std::string& text) {
  auto parsed = smiles::parse_smiles(text, {}, true);
  EXPECT_TRUE(parsed.has_value()) << text;
  return std::move(*parsed);
}

// A failed layout is recorded without ending the test and comes back as an empty conformer, so a
// caller that indexes coords should first check their number, as LayoutTable does.
model::Conformer2D layout(const smiles::MoleculeParts& m, const Coordinate2DParams& params = {}) {
  auto c = compute_2d_coords(m.topology, m.properties, params);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message());
  return c ? *c : model::Conformer2D{};
}

double distance(const model::Conformer2D& c, size_t a, size_t b) {
  return std::hypot(c.coords[a][0] - c.coords[b][0], c.coords[a][1] - c.coords[b][1]);
}

// The closest pair of atoms that are not bonded to each other.
double closest_nonbonded(const model::TopologyBlock& t, const model::Conformer2D& c) {
  // This start value is also the result when no pair qualifies. Ethane has only its bonded pair,
  // so it returns 1e9 and passes any lower bound.
  double best = 1e9;
  for (size_t a = 0; a < t.atom_count(); ++a) {
    // Starting b above a measures each pair once and never an atom against itself.
    for (size_t b = a + 1; b < t.atom_count(); ++b) {
      const auto row = t.adjacency().neighbors(a);
      if (std::any_of(row.begin(), row.end(), [&](const auto& e) { return e.neighbor.value == b; })) continue;
      best = std::min(best, distance(c, a, b));
    }
  }
  return best;
}

// Signed side of `p` relative to the line a->b.
double side(const model::Conformer2D& c, size_t a, size_t b, size_t p) {
  const double ux = c.coords[b][0] - c.coords[a][0], uy = c.coords[b][1] - c.coords[a][1];
  const double vx = c.coords[p][0] - c.coords[a][0], vy = c.coords[p][1] - c.coords[a][1];
  // This is the cross product of a->b and a->p: positive with p on the left, negative on the
  // right, zero on the line. For a (0,0), b (1,0) and p (0,1) it is 1 * 1 - 0 * 0 = 1.
  return ux * vy - uy * vx;
}

// Bridged systems are flattened from polygons, so their bonds and rings
// are not regular; they are only required to lay out apart and repeatably.
struct Case {
  const char* name;
  const char* smiles;
  // Chooses the spacing bound, 0.9 or 0.7, and whether the bond length, ring shape and stereo
  // checks run at all.
  bool regular;
};

const Case kMolecules[] = {
    {"ethane", "CC", true},
    {"benzene", "c1ccccc1", true},
    {"naphthalene", "c1ccc2ccccc2c1", true},
    {"cyclohexane", "C1CCCCC1", true},
    {"spiro", "C1CCC2(C1)CCCC2", true},
    {"adamantane", "C1C2CC3CC1CC(C2)C3", false},
    {"macrocycle", "C1CCCCCCCCCCCCCCCCC1", true},
    {"long chain", "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", true},
    {"charged pair", "C[N+](C)(C)C.[O-]C(=O)CC", true},
    {"stereo double bond", "C/C=C/CC", true},
    {"cis double bond", "C/C=C\\C(C)C", true},
    {"tetrahedral centre", "N[C@@H](C)C(=O)O", true},
    {"substituted biphenyl", "Cc1ccccc1-c1ccccc1C", true},
};

class LayoutTable : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutTable, BondsAtoms_RingsAndStereoHold) {
  const auto m = parse(GetParam().smiles);
  const auto& t = m.topology;
  const auto c = layout(m);
  // Fatal on purpose: everything after it indexes coords by atom number.
  ASSERT_EQ(c.coords.size(), t.atom_count());
  if (t.atom_count() > 1) {
    // Both bounds lie far below ordinary spacing. Two atoms bonded to a common third at 120
    // degrees are 1.5 * sqrt(3), about 2.6, apart, so only real crowding fails here.
    EXPECT_GT(closest_nonbonded(t, c), GetParam().regular ? 0.9 : 0.7);
  }
  // Compared without tolerance: a second run must give the very same doubles.
  EXPECT_EQ(layout(m).coords, c.coords);
  if (!GetParam().regular) return;
  for (const auto& bond : t.bonds()) {
    EXPECT_NEAR(distance(c, bond.begin.value, bond.end.value), 1.5, 0.02) << "bond " << bond.id.value;
  }

  auto rings = rings::ring_info_with_families(t, false);
  ASSERT_TRUE(rings.has_value());
  for (size_t r = 0; r < rings->num_rings(); ++r) {
    const auto ring = rings->atom_rings[r];
    // In a regular polygon the mean of the corners is also the centre of the circle through them.
    // Equal distances from that mean, together with the equal bond lengths checked above, make the
    // ring regular; for benzene the radius equals the side, 1.5.
    double cx = 0, cy = 0;
    for (const size_t a : ring) {
      cx += c.coords[a][0];
      cy += c.coords[a][1];
    }
    cx /= static_cast<double>(ring.size());
    cy /= static_cast<double>(ring.size());
    const double radius = std::hypot(c.coords[ring[0]][0] - cx, c.coords[ring[0]][1] - cy);
    for (const size_t a : ring) EXPECT_NEAR(std::hypot(c.coords[a][0] - cx, c.coords[a][1] - cy), radius, 1e-6);
  }
  for (const auto& bond : t.bonds()) {
    // Relies on the order of the BondStereo values: those before Z are skipped. Both reference
    // atoms are needed, since the check compares the sides they lie on.
    if (bond.stereo < model::BondStereo::Z || bond.stereo_atoms.size() != 2) continue;
    const double s0 = side(c, bond.begin.value, bond.end.value, bond.stereo_atoms[0].value);
    const double s1 = side(c, bond.begin.value, bond.end.value, bond.stereo_atoms[1].value);
    const bool same = bond.stereo == model::BondStereo::Z || bond.stereo == model::BondStereo::Cis;
    // The product is positive only when both reference atoms lie on the same side of the double
    // bond. Sides of 2 and -2 give -4, which suits a bond that is neither Z nor Cis; a reference
    // atom on the line gives 0 and counts as not the same side.
    EXPECT_EQ(s0 * s1 > 0, same) << "double bond " << bond.id.value;
  }
}

INSTANTIATE_TEST_SUITE_P(LayoutMolecules, LayoutTable, ::testing::ValuesIn(kMolecules),
                         [](const auto& info) {
                           // Google Test accepts only letters, digits and underscores in these
                           // names, so "long chain" becomes long_chain.
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(Layout2d, PiecesArePackedSideBySideWithAGap) {
  // The first ethane is wider than high, so the second goes above it with a
  // gap of 1.0; the pair is then higher than wide and the third goes right.
  const auto m = parse("CC.CC.CC");
  const auto c = layout(m);
  // Lower and upper value on one axis (0 is x, 1 is y) of the two-atom piece starting at atom a.
  // The pieces are atoms 0-1, 2-3 and 4-5.
  auto extent = [&](size_t a, int axis) { return std::minmax(c.coords[a][axis], c.coords[a + 1][axis]); };
  EXPECT_NEAR(extent(2, 1).first - extent(0, 1).second, 1.0, 1e-9);
  // The second piece sits straight above the first, with exactly the same x range.
  EXPECT_EQ(extent(2, 0), extent(0, 0));
  EXPECT_NEAR(extent(4, 0).first - extent(0, 0).second, 1.0, 1e-9);
}

TEST(Layout2d, CoordinateMapPlacesAndFixes) {
  const auto m = parse("CCCC");
  Coordinate2DParams one;
  // A single mapped atom settles where the chain lies. It is compared with a tolerance, unlike the
  // two mapped atoms below, which must keep their given coordinates exactly.
  one.coordinate_map = std::map<size_t, Point2D>{{2, {10.0, -3.0}}};
  const auto moved = layout(m, one);
  EXPECT_NEAR(moved.coords[2][0], 10.0, 1e-9);
  EXPECT_NEAR(moved.coords[2][1], -3.0, 1e-9);

  Coordinate2DParams two;
  // The two points are one bond length apart, so the fixed bond fits the layout. The check on
  // atoms 1 and 2 then covers the bond that leads from a fixed atom to one the layout places.
  two.coordinate_map = std::map<size_t, Point2D>{{0, {0.0, 0.0}}, {1, {1.5, 0.0}}};
  const auto fixed = layout(m, two);
  EXPECT_EQ(fixed.coords[0], (model::Point2D{0.0, 0.0}));
  EXPECT_EQ(fixed.coords[1], (model::Point2D{1.5, 0.0}));
  EXPECT_NEAR(distance(fixed, 1, 2), 1.5, 1e-9);
}

TEST(Layout2d, CanonicalOrientationCentresAndLaysTheLongAxisAlongX) {
  const auto m = parse("CCCCCCCC");
  Coordinate2DParams params;
  params.canonical_orientation = true;
  const auto c = layout(m, params);
  double cx = 0, cy = 0, min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
  for (const auto& p : c.coords) {
    cx += p[0];
    cy += p[1];
    min_x = std::min(min_x, p[0]);
    max_x = std::max(max_x, p[0]);
    min_y = std::min(min_y, p[1]);
    max_y = std::max(max_y, p[1]);
  }
  // The sums are tested, not the means; for a centred molecule both are zero.
  EXPECT_NEAR(cx, 0.0, 1e-9);
  EXPECT_NEAR(cy, 0.0, 1e-9);
  // A zigzag of eight carbons with 120-degree angles is about 7 * 1.3 = 9.1 long and 0.75 high,
  // well beyond the factor of 3. A chain left upright or on a slant would fail.
  EXPECT_GT(max_x - min_x, 3 * (max_y - min_y));
}

TEST(Layout2d, SeededSamplingRepeatsAndNeedsOneConnectedPiece) {
  const auto m = parse("CC(C)CC(C)(C)CCC(C)CC");
  Coordinate2DParams params;
  params.samples = 20;
  params.flips_per_sample = 3;
  params.sample_seed = 7;
  params.permute_degree_four = true;
  // The seed is fixed, so two sampled runs must agree to the last bit.
  EXPECT_EQ(layout(m, params).coords, layout(m, params).coords);

  // Atom 4 is a piece of its own, so no path joins it to atom 0 and their graph distance is
  // undefined. With sampling on this is an error, whereas unsampled layouts accept several pieces
  // and pack them.
  const auto two = parse("CCCC.C");
  auto failed = compute_2d_coords(two.topology, two.properties, params);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "fragment layout failed: sampling distance for atom pair 4-0 is undefined");
}

TEST(Layout2d, FailuresNameTheirCause) {
  const auto m = parse("CCO");
  Coordinate2DParams out_of_range;
  // Atom 0 is valid and 3 is one past the last index of a three-atom molecule, so the message must
  // name the second entry.
  out_of_range.coordinate_map = std::map<size_t, Point2D>{{0, {0, 0}}, {3, {1, 1}}};
  auto e = compute_2d_coords(m.topology, m.properties, out_of_range);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().message(), "fragment layout failed: atom 3 is out of range for 3 atoms");

}

TEST(Layout2d, EmptyMoleculeGivesNoRows) {
  // No atoms is a success with no coordinates, not an error.
  const auto c = compute_2d_coords(model::TopologyBlock::empty(), {}, {});
  ASSERT_TRUE(c.has_value());
  EXPECT_TRUE(c->coords.empty());
}

TEST(LayoutGeometry, MirrorAndAlignment) {
  // Two equal points give no line direction. The expected result then negates y, as if mirrored in
  // the x axis; a mirror in the horizontal through (1,1) would give (2,-1).
  EXPECT_EQ(reflect_point({2, 3}, {1, 1}, {1, 1}), (Point2D{2, -3}));
  // A mirror in the line y = x swaps the coordinates, and a point on the line stays where it is.
  const Point2D m = reflect_point({1, 2}, {0, 0}, {1, 1});
  EXPECT_NEAR(m.x, 2.0, 1e-12);
  EXPECT_NEAR(m.y, 1.0, 1e-12);
  const Point2D on = reflect_point({3, 3}, {0, 0}, {1, 1});
  EXPECT_NEAR(on.x, 3.0, 1e-12);
  EXPECT_NEAR(on.y, 3.0, 1e-12);

  // A reference segment of zero length has no direction to align to, so the identity is expected.
  const Transform2D id = segment_alignment_transform({0, 0}, {0, 0}, {1, 1}, {2, 2});
  EXPECT_EQ(id.m00, 1.0);
  EXPECT_EQ(id.tx, 0.0);
  // Opposite directions turn by half a turn about the matched start.
  const Transform2D half = segment_alignment_transform({0, 0}, {1, 0}, {5, 5}, {4, 5});
  // The first two points are the target and the last two the segment that moves. The transform
  // takes (x,y) to (5-x, 5-y), so (5,5) lands on (0,0) and (4,5) on (1,0).
  const Point2D end = half.apply({4, 5});
  EXPECT_NEAR(end.x, 1.0, 1e-12);
  EXPECT_NEAR(end.y, 0.0, 1e-12);
}

// Unperceived, so that no atom carries a CIP rank.
std::shared_ptr<const LayoutMolecule> layout_molecule(const std::string& text) {
  auto m = std::make_shared<LayoutMolecule>();
  auto parsed = smiles::parse_smiles(text, {}, false);
  EXPECT_TRUE(parsed.has_value());
  m->topology = std::move(parsed->topology);
  // Reads the topology at its new place, because the parsed one has just been moved from.
  auto r = rings::ring_info_with_families(m->topology, false);
  EXPECT_TRUE(r.has_value());
  m->rings = std::move(*r);
  return m;
}

TEST(EmbeddedFragments, RankingAndNeighbourOrder) {
  // By element, then degree, then index.
  const auto mol = layout_molecule("NC(C)(C)CO");
  const std::vector<size_t> atoms{0, 1, 2, 4, 5};
  const auto ranked = rank_atoms(mol->topology, atoms);
  ASSERT_TRUE(ranked.has_value());
  // The carbons come first, by degree 1, 2 and 4 (atoms 2, 4 and 1), then nitrogen 0 and oxygen 5.
  EXPECT_EQ(*ranked, (std::vector<size_t>{2, 4, 1, 0, 5}));

  // A four-connected atom without placed neighbours swaps its two
  // last-but-one ranks, so that the best-ranked do not sit side by side.
  EmbeddedFragment f(mol);
  f.atoms.emplace(1, EmbeddedAtom{});
  ASSERT_TRUE(f.set_unplaced_neighbors(1).has_value());
  // Plain ranking of the neighbours gives 2, 3, 4, 0; swapping the middle two gives 2, 4, 3, 0.
  // The call also lists atom 1 as an attachment point, since it still has neighbours to place.
  EXPECT_EQ(f.atoms.at(1).neighs, (std::vector<size_t>{2, 4, 3, 0}));
  EXPECT_EQ(f.attachment_points, (std::vector<size_t>{1}));
}

TEST(EmbeddedFragments, FreeSectorAvoidsFusedNeighbours) {
  const auto mol = layout_molecule("C(C)(C)C");
  EmbeddedFragment f(mol);
  // The centre keeps its default position; the expected angles need that to be the origin.
  f.atoms.emplace(0, EmbeddedAtom{});
  EmbeddedAtom at0, at90, at180;
  at0.loc = {1, 0};
  at90.loc = {0, 1};
  at180.loc = {-1, 0};
  f.atoms.emplace(1, at0);
  f.atoms.emplace(2, at90);
  f.atoms.emplace(3, at180);
  f.attachment_points = {0};
  ASSERT_TRUE(f.compute_neighbor_angles().has_value());
  // The neighbours span 0 to 180 degrees, so the free half runs from atom 3 round to atom 1. Used
  // and free parts are both pi here; the bridgehead test below tells them apart.
  EXPECT_NEAR(f.atoms.at(0).angle, kPi, 1e-12);
  EXPECT_EQ(f.atoms.at(0).nbr1, 1u);
  EXPECT_EQ(f.atoms.at(0).nbr2, 3u);
}

// A bridgehead of norbornane (atom 5: ring neighbours 0 and 4, bridge 6 in
// both rings) with its three neighbours placed at the given angles.
TEST(EmbeddedFragments, FreeSectorOfABridgeheadIsItsOpenSide) {
  const auto mol = layout_molecule("C1CC2CCC1C2");
  struct Case {
    const char* shows;
    double bridge, second, third;  // degrees of atoms 6, 4 and 0
    size_t nbr1, nbr2;
    double free;  // degrees
  };
  // In the first case the sectors are 100, 100 and 160 degrees; the widest touches the bridge and
  // is passed over for the 100 between atoms 4 and 0. In the second they are 60, 60 and 240, and
  // the 240 is taken although it touches the bridge.
  const Case cases[] = {
      {"no sector is open: the one between the one-ring neighbours", 0, 100, 200, 0, 4, 100},
      {"the open side touches the bridge and is still taken", 0, 60, 120, 6, 0, 240},
  };
  for (const Case& c : cases) {
    EmbeddedFragment f(mol);
    f.atoms.emplace(5, EmbeddedAtom{});
    for (const auto& [atom, degrees] : {std::pair{size_t{6}, c.bridge}, {size_t{4}, c.second}, {size_t{0}, c.third}}) {
      EmbeddedAtom a;
      a.loc = {std::cos(degrees * kPi / 180), std::sin(degrees * kPi / 180)};
      f.atoms.emplace(atom, a);
    }
    f.attachment_points = {5};
    ASSERT_TRUE(f.compute_neighbor_angles().has_value()) << c.shows;
    EXPECT_EQ(f.atoms.at(5).nbr1, c.nbr1) << c.shows;
    EXPECT_EQ(f.atoms.at(5).nbr2, c.nbr2) << c.shows;
    // The stored angle is the part not free: 260 degrees in the first case leaves 100, and 120 in
    // the second leaves 240.
    EXPECT_NEAR(2 * kPi - f.atoms.at(5).angle, c.free * kPi / 180, 1e-9) << c.shows;
  }
}

TEST(EmbeddedFragments, MergingChecksItsInputs) {
  const auto a = layout_molecule("CC");
  const auto b = layout_molecule("CC");
  // Fragments f and h share one molecule, while g has another built from the same text. Equal
  // content is not enough for a merge, so f with g is a mismatch; f with h passes that check and
  // fails on having no common atoms.
  EmbeddedFragment f(a), g(b), h(a);
  std::vector<size_t> none;
  EXPECT_TRUE(f.merge_with_common(g, none).error().is<Coordinate2DLayoutError::MismatchedTopology>());
  EXPECT_TRUE(f.merge_with_common(h, none).error().is<Coordinate2DLayoutError::NoCommonAtoms>());
  // An anchor with no free direction cannot place a neighbour.
  h.atoms.emplace(0, EmbeddedAtom{});
  const auto placed = h.add_non_ring_atom(1, 0);
  ASSERT_FALSE(placed.has_value());
  EXPECT_TRUE(placed.error().is<Coordinate2DLayoutError::CoincidentPoints>());
  // The failed call must not leave a half-placed atom behind.
  EXPECT_FALSE(h.holds(1));
}

TEST(LayoutCollisions, PairsCrossingsAndTerminalShortening) {
  const auto mol = layout_molecule("CC.CC.NN");
  EmbeddedFragment f(mol);
  // Replaces the atom's whole record, so every other field returns to its default.
  auto put = [&](size_t atom, Point2D p) {
    EmbeddedAtom a;
    a.loc = p;
    f.atoms[atom] = a;
  };
  // Bonds 0-1 and 2-3 cross; the nitrogens 4 and 5 sit 0.89 apart.
  put(0, {-1, 0});
  put(1, {1, 0});
  put(2, {0, -1});
  put(3, {0, 1});
  put(4, {10, 0});
  put(5, {10.89, 0});
  GraphDistances distances(mol->topology);
  // A visit that moves atoms still gets the collisions of the layout as
  // the search began; one that returns false ends the search.
  std::vector<std::pair<size_t, size_t>> pairs;
  f.visit_collisions(distances, true, true, [&](size_t a, size_t b) {
    pairs.emplace_back(a, b);
    put(0, {50, 50});
    return true;
  });
  // The close pair comes before the crossing and is reported although its atoms are bonded. Atoms
  // 0 and 2 are 1.41 apart and stand for their crossing bonds; the pair still arrives after the
  // first visit has moved atom 0 away.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], (std::pair<size_t, size_t>{5, 4}));
  EXPECT_EQ(pairs[1], (std::pair<size_t, size_t>{0, 2}));
  // Restores the crossing, so that a second collision exists and a count of one proves the early
  // stop.
  put(0, {-1, 0});
  size_t visited = 0;
  f.visit_collisions(distances, true, true, [&](size_t, size_t) { return ++visited < 1; });
  EXPECT_EQ(visited, 1u);

  ASSERT_TRUE(f.shorten_terminal_bond(5).has_value());
  // The bond shrinks to nine tenths, 0.89 to 0.801, with atom 4 staying put. At a length of 0.8,
  // tried next, the call succeeds but moves nothing.
  EXPECT_NEAR(f.atoms.at(5).loc.x, 10.0 + 0.89 * 0.9, 1e-12);
  put(5, {10.8, 0});
  ASSERT_TRUE(f.shorten_terminal_bond(5).has_value());
  EXPECT_EQ(f.atoms.at(5).loc.x, 10.8);
}

// Every line must lay out without crowding, bridged ring systems excepted;
// those are counted and printed for the record.
TEST(LayoutRobustness, FirstTwoThousandScreeningMolecules) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/muv.smi");
  std::string line;
  size_t laid_out = 0, crowded = 0;
  double worst = 1e9;
  std::vector<std::string> failures;
  while (laid_out + failures.size() < 2000 && std::getline(in, line)) {
    // The SMILES ends at the first space or tab. Without either, find_first_of returns npos and
    // substr takes the whole line.
    auto parsed = smiles::parse_smiles(line.substr(0, line.find_first_of(" \t")), {}, true);
    // Unreadable lines are skipped and do not count towards the 2000.
    if (!parsed) continue;
    auto c = compute_2d_coords(parsed->topology, parsed->properties, {});
    if (!c) {
      failures.push_back(line + ": " + c.error().message());
      continue;
    }
    ++laid_out;
    const double closest = closest_nonbonded(parsed->topology, *c);
    worst = std::min(worst, closest);
    if (closest >= 0.7) continue;
    ++crowded;
    // Without drawn templates a bridged system is flattened from polygons
    // and may overlap itself; anything else must come out uncrowded.
    const auto& t = parsed->topology;
    auto rings = rings::ring_info_with_families(t, false);
    bool bridged = false;
    // If ring finding failed, the loop does not run and the molecule counts as not bridged, so its
    // crowding is reported.
    for (size_t a = 0; rings && a < t.atom_count(); ++a) bridged = bridged || rings::is_bridgehead_atom(t, a, *rings);
    if (!bridged) failures.push_back(line + ": atoms " + std::to_string(closest) + " apart");
  }
  // Google Test evaluates the streamed part only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
  std::printf("laid out %zu molecules; %zu with atoms closer than 0.7; closest pair %.3f\n", laid_out, crowded,
              worst);
}

}  // namespace
}  // namespace brevantis::depict
