/*
 * Tests the parts that an embedding run is built from one at a time: random numbers and seeds,
 * starting coordinates, force-field terms and errors, geometry checks, run records and stereo
 * constraints. Many cases use hand-placed points whose volume, angle or energy can be worked out
 * on paper, with values close to a limit on both sides. The last tests build constraints from
 * whole molecules, mainly through ConstraintsOf.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../forcefield/uff_fixtures.hpp"

#include "conformers/checks.hpp"
#include "conformers/distgeom.hpp"
#include "conformers/generation.hpp"
#include "conformers/numeric.hpp"
#include "conformers/run_records.hpp"
#include "conformers/stereo_constraints.hpp"

namespace brevantis::conformers {
namespace {

TEST(RandomSource, MinimalStandardStreams) {
  // The modulus is 2147483647, so seeds 0 and 2147483647 both reduce to 0, a state that a
  // multiplicative generator cannot leave. It is replaced by 1, and all three seeds give one
  // stream.
  auto a = numeric::MinstdGenerator::seeded(0), b = numeric::MinstdGenerator::seeded(2147483647),
       c = numeric::MinstdGenerator::seeded(1);
  const double first = a.uniform();
  // State 1 steps to 48271. Taking off 1 and dividing by 2147483646 maps the states 1 to
  // 2147483646 onto 0 up to just below 1.
  EXPECT_EQ(first, (48271.0 - 1) / 2147483646.0);
  EXPECT_EQ(b.uniform(), first);
  EXPECT_EQ(c.uniform(), first);
}

TEST(ConformerSeed, DerivedPerConformer) {
  EmbedParams p;
  p.random_seed = 42;
  // Conformer k gets (k + 1) times the seed, 3 * 42 = 126 for k = 2. In sequential mode it gets
  // seed + k + 1, so 42 + 2 + 1 = 45.
  EXPECT_EQ(*generation::conformer_seed(p, 0), 42);
  EXPECT_EQ(*generation::conformer_seed(p, 2), 126);
  p.enable_sequential_random_seeds = true;
  EXPECT_EQ(*generation::conformer_seed(p, 0), 43);
  EXPECT_EQ(*generation::conformer_seed(p, 2), 45);
  p.enable_sequential_random_seeds = false;
  p.random_seed = 2000000000;
  // 2 * 2000000000 does not fit in a signed 32-bit integer; the result must still be a fixed,
  // non-negative seed, and this number pins it.
  EXPECT_EQ(*generation::conformer_seed(p, 1), 1705032706);
  p.random_seed = -2;
  EXPECT_EQ(generation::conformer_seed(p, 0).error().message(),
            "random seed must either be positive, zero, or negative one");
  EXPECT_EQ(generation::worker_count(8, 3).value(), 3u);  // no more workers than conformers
  EXPECT_EQ(generation::worker_count(2, 0).value(), 1u);
  // INT32_MIN has no positive counterpart in 32 bits and comes back as an error. With no
  // conformers, as above, there is still one worker, not zero.
  EXPECT_EQ(generation::worker_count(INT32_MIN, 4).error().kind(), "ThreadCount");
}

BoundsMatrix square_bounds(uint64_t n, double lower, double upper) {
  auto m = BoundsMatrix::new_(n).value();
  m.reset();
  for (uint64_t i = 0; i < n; ++i) {
    for (uint64_t j = i + 1; j < n; ++j) {
      m.lower(i, j) = lower;
      m.upper(i, j) = upper;
    }
  }
  return m;
}

TEST(InitialCoordinates, ReproducibleForASeedAndBoxed) {
  const auto bounds = square_bounds(5, 1.4, 1.6);
  EmbedParams p;
  // Points, generator and distances are made afresh in each call, so a result depends on nothing
  // but the settings and the seed.
  auto draw = [&](const EmbedParams& params, int32_t seed) {
    numeric::Points points{std::vector<double>(5 * 3), 3};
    numeric::RandomSource rng(seed);
    std::vector<double> distances(15, 0.0);
    auto ok = numeric::initial_coordinates(points, bounds, params, rng, distances);
    EXPECT_TRUE(ok.has_value());
    return points.coords;
  };
  EXPECT_EQ(draw(p, 7), draw(p, 7));
  EXPECT_NE(draw(p, 7), draw(p, 8));
  p.use_random_coords = true;
  // A negative multiplier gives the edge length itself: -3.0 means a cube of edge 3 centred on the
  // origin, hence -1.5 up to but not including 1.5.
  p.box_size_mult = -3.0;
  for (double c : draw(p, 3)) {
    EXPECT_GE(c, -1.5);
    EXPECT_LT(c, 1.5);
  }
  p.box_size_mult = 0.0;
  numeric::Points points{std::vector<double>(15), 3};
  numeric::RandomSource rng(1);
  std::vector<double> distances(15);
  EXPECT_EQ(numeric::initial_coordinates(points, bounds, p, rng, distances).error().message(), "bad boxSize");
}

TEST(DgForceField, TermEnergies) {
  auto bounds = square_bounds(2, 1.0, 2.0);
  // s = 2 u^2 gives v = 1; the fourth coordinate 0.5 with weight 0.1 gives 0.025.
  numeric::Points points{{0, 0, 0, 0, std::sqrt(8.0), 0, 0, 0.5}, 4};
  DgForceFieldSettings s;
  s.chiral_weight = 0.0;
  s.fourth_dimension_weight = 0.1;
  auto ff = distgeom::construct_force_field(bounds, points, {}, s);
  ASSERT_TRUE(ff) << ff.error().message();
  const double expected_4d = 0.1 * 0.25;
  // The squared distance includes the fourth coordinate.
  const double sq = 8.0 + 0.25, v = sq / 4.0 - 1.0;
  // 8.25 / 4 - 1 = 1.0625, squared about 1.1289, plus 0.025 makes about 1.1539.
  EXPECT_NEAR(ff->calc_energy().value(), v * v + expected_4d, 1e-12);
  s.basin_size_tolerance = 0.5;  // the pair's gap of 1.0 is too wide
  s.fourth_dimension_weight = 0.0;
  EXPECT_EQ(distgeom::construct_force_field(bounds, points, {}, s)->contribs.size(), 0u);
  s.chiral_weight = 1.0;
  EXPECT_EQ(
      distgeom::construct_force_field(bounds, points, {ChiralSet{0, 0, 1, 2, 3, 1, 2}}, s).error().message(),
      "chiral point index out of range");
}

TEST(DgForceField, FailuresLinkStraightToTheKernelError) {
  auto bounds = square_bounds(2, 1.0, 2.0);
  numeric::Points points{{0, 0, 0, 1, 0, 0}, 3};
  DgForceFieldSettings s;
  // Both layers must name the kernel error itself as their cause: the outer one skips the middle
  // layer, so a caller reaches the kernel error in one step from either.
  const auto kernel = distgeom::kernel_failure(
      forcefield::ForceFieldKernelError{forcefield::ForceFieldKernelError::BadFixedPoint{5, 2}});
  const ConformerGenerationError wrapped{ConformerGenerationError::ForceField{kernel}};
  EXPECT_EQ(wrapped.message(), "BadFixedPoint { index: 5, upper_bound: 2 }");
  for (const Error* e : {static_cast<const Error*>(&kernel), static_cast<const Error*>(&wrapped)}) {
    ASSERT_NE(e->cause(), nullptr);
    EXPECT_EQ(e->cause()->type_name(), "ForceFieldKernelError");
    EXPECT_EQ(e->cause()->kind(), "BadFixedPoint");
  }
  auto input = distgeom::construct_force_field(bounds, points, {ChiralSet{0, 0, 1, 2, 3, 1, 2}}, s);
  EXPECT_EQ(input.error().message(), "chiral point index out of range");
  EXPECT_EQ(input.error().cause(), nullptr);
}

}  // namespace
}  // namespace brevantis::conformers

namespace brevantis::conformers {
namespace {

TEST(GeometryChecks, ChiralVolumesLinearEndsAndDoubleBondSense) {
  // p4 at the origin; V = x of p1 for p2 = (0,1,0), p3 = (0,0,1).
  auto volume_points = [](double v) { return numeric::Points{{v, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 3}; };
  // The bounds are 5 to 100 and their mirror image. A volume short of the nearer bound still
  // passes from four fifths of it on: 4.0 / 5.0 = 0.8 passes, 3.99 / 5.0 = 0.798 does not. Zero
  // fails against both sets, as it has no handedness.
  const ChiralSet positive{0, 0, 1, 2, 3, 5.0, 100.0, false}, negative{0, 0, 1, 2, 3, -100.0, -5.0, false};
  struct Case {
    double v;
    const ChiralSet* set;
    bool passes;
  };
  for (const auto& c :
       {Case{4.0, &positive, true}, Case{3.99, &positive, false}, Case{-0.0, &positive, false},
        Case{6.0, &positive, true}, Case{-4.0, &negative, true}, Case{0.0, &negative, false}}) {
    EXPECT_EQ(generation::chiral_volume_check(volume_points(c.v), {*c.set}).value(), c.passes) << c.v;
  }

  auto bent = [](double degrees) {
    const double t = degrees * std::numbers::pi / 180.0;
    return numeric::Points{{1, 0, 0, 0, 0, 0, std::cos(t), std::sin(t), 0}, 3};
  };
  const std::vector<DoubleBondEnd> end{{0, 1, 2}};
  // The limit for too straight lies between these two angles: the cosine is about -0.99897 at
  // 177.4 degrees and -0.99905 at 177.5.
  EXPECT_TRUE(generation::linear_double_bond_check(bent(177.4), end).value());
  EXPECT_FALSE(generation::linear_double_bond_check(bent(177.5), end).value());
  EXPECT_EQ(generation::linear_double_bond_check(numeric::Points{std::vector<double>(9, 0.0), 3}, end)
                .error()
                .message(),
            "Cannot normalize a zero length vector");

  // The axis runs along x and the first substituent points to +y, so the argument is the dihedral
  // itself: 0 is cis, 180 trans. Sign 1 asks for more than 90 degrees and -1 for less; 80 and 100
  // lie on either side.
  auto dihedral = [](double degrees) {
    const double t = degrees * std::numbers::pi / 180.0;
    return numeric::Points{{1, 1, 0, 0, 0, 0, 1.5, 0, 0, 2.5, std::cos(t), std::sin(t)}, 3};
  };
  EXPECT_TRUE(generation::double_bond_stereo_check(dihedral(100), {{{0, 1, 2, 3}, 1}}).value());
  EXPECT_FALSE(generation::double_bond_stereo_check(dihedral(80), {{{0, 1, 2, 3}, 1}}).value());
  EXPECT_TRUE(generation::double_bond_stereo_check(dihedral(80), {{{0, 1, 2, 3}, -1}}).value());
  EXPECT_EQ(generation::double_bond_stereo_check(dihedral(80), {{{0, 1, 2}, -1}}).error().message(),
            "wrong controlling double-bond atom count");
}

TEST(RunRecords, CountersFixedPointsAndSettings) {
  using Cause = EmbeddingFailureCause;
  EmbedRunState run;
  run.failures.assign(kFailureCauseCount, 0);
  run.failures[1] = UINT32_MAX;
  ASSERT_TRUE(generation::record_failure(true, run, Cause::BoundsMinimization));
  EXPECT_EQ(run.failures[1], 0u);  // wraps
  // With tracking off the call succeeds and leaves the counters as they were. With tracking on, an
  // empty vector is an error, so the counters must be sized before the first failure is recorded.
  ASSERT_TRUE(generation::record_failure(false, run, Cause::Timeout));
  EXPECT_EQ(run.failures[11], 0u);
  EmbedRunState untracked;
  EXPECT_EQ(generation::record_failure(true, untracked, Cause::Timeout).error().message(),
            "embedding failure vector is not initialized");

  EmbedParams p;
  // The bad index -1 goes unnoticed with a metric start, since nothing is fixed there; with random
  // coordinates the same map is refused.
  p.coord_map = {{{-1, {0, 0, 0}}}};
  EXPECT_TRUE(generation::fixed_points_from_coordinate_map(p, 5)->empty());  // metric start: none fixed
  p.use_random_coords = true;
  EXPECT_EQ(generation::fixed_points_from_coordinate_map(p, 5).error().message(),
            "negative coordinate map index");
  p.coord_map = {{{4, {0, 0, 0}}, {1, {0, 0, 0}}}};
  // Fixed points come out in ascending order although 4 was listed first. Index 4 fits five points
  // but not four, as the next check shows.
  EXPECT_EQ(generation::fixed_points_from_coordinate_map(p, 5).value(), (std::vector<uint64_t>{1, 4}));
  EXPECT_EQ(generation::fixed_points_from_coordinate_map(p, 4).error().message(),
            "coordinate map index out of range");

  p.basin_thresh = 2.0;
  EXPECT_FALSE(run.computed_settings());
  // Seven atoms give 10 * 7 = 70 iterations. Random coordinates are still on, and the attempt gets
  // a basin threshold of 1e8, not the 2.0 asked for.
  const auto settings = run.attempt_settings(p, 7);
  EXPECT_EQ(settings.max_iterations, 70u);
  EXPECT_EQ(settings.basin_thresh, 1e8);
  p.max_iterations = 3;
  EXPECT_EQ(run.attempt_settings(p, 7).max_iterations, 70u);  // computed once per run
  EXPECT_EQ(run.computed_settings()->max_iterations, 70u);
}

// Runs the two constraint steps in order and stops at the first failure, which stays in made; a
// test has to look at made before it relies on the constraints.
struct ConstraintsOf {
  forcefield::uff::testing::Molecule mol;
  StereoConstraints constraints;
  std::vector<EmbedNote> notes;
  std::expected<void, ConformerGenerationError> made;
  ConstraintsOf(std::string_view smiles, const CoordMap* map = nullptr) : mol(smiles) {
    made = generation::chiral_constraints(mol.topology(), mol.rings(), map, constraints, notes);
    if (made) {
      made = generation::double_bond_constraints(mol.topology(), constraints.double_bond_ends,
                                                 constraints.stereo_double_bonds, map);
    }
  }
};

TEST(StereoConstraints, ChiralSetsAndTetrahedralCentres) {
  // Counter-clockwise: a positive volume of at least 5 with four neighbours,
  // 2 with three (the centre standing in for the fourth).
  const ConstraintsOf four("F[C@](Cl)(Br)I"), three("F[C@@H](Cl)Br");
  ASSERT_TRUE(four.made && three.made);
  ASSERT_EQ(four.constraints.chiral_sets.size(), 1u);
  const ChiralSet& ccw = four.constraints.chiral_sets[0];
  EXPECT_EQ((std::array{ccw.p1, ccw.p2, ccw.p3, ccw.p4}), (std::array<uint64_t, 4>{0, 2, 3, 4}));
  EXPECT_EQ((std::pair{ccw.lower, ccw.upper}), (std::pair{5.0, 100.0}));
  ASSERT_EQ(three.constraints.chiral_sets.size(), 1u);
  const ChiralSet& cw = three.constraints.chiral_sets[0];
  EXPECT_EQ(cw.p4, cw.centre);
  EXPECT_EQ((std::pair{cw.lower, cw.upper}), (std::pair{-100.0, -2.0}));

  struct Case {
    const char* smiles;
    size_t centres;
    bool small_ring;
  };
  // The listed centres are atoms shared by two rings. Two four-membered rings count and are marked
  // small, a three-membered ring rules the atom out, and a lone ring has no such atom.
  for (const auto& c : {Case{"C1CCC2(C1)CCCC2", 1, false}, Case{"C1CC2(C1)CCC2", 1, true},
                        Case{"C1CCCCC1", 0, false}, Case{"C1CC12CCCC2", 0, false}}) {
    const ConstraintsOf of(c.smiles);
    ASSERT_TRUE(of.made) << c.smiles;
    ASSERT_EQ(of.constraints.tetrahedral_centres.size(), c.centres) << c.smiles;
    if (c.centres) {
      EXPECT_EQ(of.constraints.tetrahedral_centres[0].small_ring, c.small_ring) << c.smiles;
    }
  }
  // Atom 3 is the spiro atom; once the map places it, it is no longer listed as a centre.
  const CoordMap spiro_fixed{{3, {0, 0, 0}}};
  EXPECT_TRUE(ConstraintsOf("C1CCC2(C1)CCCC2", &spiro_fixed).constraints.tetrahedral_centres.empty());
}

// The molecule with the bond between atoms a and b made an atropisomer axis.
model::TopologyBlock with_axis(const model::TopologyBlock& topology, size_t a, size_t b,
                               model::BondStereo sense) {
  // a and b must be bonded for this lookup to give a bond. The given topology stays as it is: its
  // parts are copied, one bond is changed and a new block is built from them.
  const BondId axis = *topology.bond_between(AtomId(a), AtomId(b));
  auto parts = topology.clone().into_parts();
  parts.bonds[axis.value].stereo = sense;
  return model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                          std::move(parts.substance_groups), std::move(parts.stereo_groups))
      .value();
}

TEST(StereoConstraints, AtropisomerAxes) {
  const forcefield::uff::testing::Molecule biaryl("Cc1ccccc1-c1ccccc1C"), neopentyl("CC(C)(C)C(C)(C)C");
  StereoConstraints constraints;
  std::vector<EmbedNote> notes;
  const auto ccw = with_axis(biaryl.topology(), 6, 7, model::BondStereo::AtropCcw);
  ASSERT_TRUE(generation::chiral_constraints(ccw, biaryl.rings(), nullptr, constraints, notes));
  ASSERT_EQ(constraints.chiral_sets.size(), 1u);
  const ChiralSet& set = constraints.chiral_sets[0];
  // Each end's two ring neighbours, the smaller index first.
  EXPECT_EQ((std::array{set.centre, set.p1, set.p2, set.p3, set.p4}),
            (std::array<uint64_t, 5>{6, 1, 5, 8, 12}));
  // The sign is opposite to that of tetrahedral centres: counter-clockwise gives the negative
  // range here, and a volume of size 1 is enough.
  EXPECT_EQ((std::pair{set.lower, set.upper}), (std::pair{-100.0, -1.0}));
  EXPECT_TRUE(notes.empty());

  // Three substituents on each side: no two to place, so only a note.
  constraints = {};
  const auto crowded = with_axis(neopentyl.topology(), 1, 4, model::BondStereo::AtropCw);
  ASSERT_TRUE(generation::chiral_constraints(crowded, neopentyl.rings(), nullptr, constraints, notes));
  EXPECT_TRUE(constraints.chiral_sets.empty());
  // A crowded axis is not an error: the call succeeds without a set, and the note names bond 3,
  // the one between atoms 1 and 4.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(
      note_text(notes[0]),
      "Atropisomer bond stereochemistry not used for bond 3, which does not have two exo substituents on "
      "at least one side.");
}

TEST(StereoConstraints, DoubleBondEndsAndSense) {
  const ConstraintsOf cis("C/C=C\\C"), trans("C/C=C/C"), allene("CC=C=CC");
  ASSERT_TRUE(cis.made && trans.made && allene.made);
  ASSERT_EQ(cis.constraints.stereo_double_bonds.size(), 1u);
  EXPECT_EQ(cis.constraints.stereo_double_bonds[0].atoms, (std::vector<uint64_t>{0, 1, 2, 3}));
  // The atom list runs neighbour, double bond, neighbour, and the sign holds the sense: -1 for
  // cis, 1 for trans.
  EXPECT_EQ(cis.constraints.stereo_double_bonds[0].sign, -1);
  EXPECT_EQ(trans.constraints.stereo_double_bonds[0].sign, 1);
  EXPECT_EQ(cis.constraints.double_bond_ends.size(), 2u);
  // The allene's centre has no single-bonded neighbour: only the outer ends.
  for (const auto& end : allene.constraints.double_bond_ends) EXPECT_NE(end.atom, 2u);
  EXPECT_EQ(allene.constraints.double_bond_ends.size(), 2u);

  const CoordMap both{{0, {0, 0, 0}}, {3, {3, 0, 0}}};
  const ConstraintsOf placed("C/C=C\\C", &both);
  // With both outer atoms placed by the map, the sense follows from the map and the stereo entry
  // is dropped. The entries for the two double-bond ends stay.
  EXPECT_TRUE(placed.constraints.stereo_double_bonds.empty());
  EXPECT_EQ(placed.constraints.double_bond_ends.size(), 2u);
}

}  // namespace
}  // namespace brevantis::conformers
