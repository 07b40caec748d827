/*
 * Runs the conformer driver from SMILES text to finished coordinates and judges the results by
 * geometry, repeatability and reported causes. The Embedded helper runs embed_multiple_confs once
 * in its constructor and keeps the molecule, the settings and the outcome together, because the
 * driver writes the settings it used and its failure counts back into the parameters it is given.
 * Tests therefore read both outcome and params after a run. A run that keeps no conformer can
 * still return a value with an empty list; the tests expect errors for refused input and for an
 * interrupt.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "conformers/bounds_entry.hpp"
#include "conformers/distgeom.hpp"
#include "conformers/generation.hpp"
#include "operations/conformers/embedding.hpp"
#include "operations/conformers/ops_conformers.hpp"
#include "operations/hydrogens/ops_hydrogens.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "threads/interrupt.hpp"

namespace brevantis::conformers {
namespace {

using generation::EmbedOutcome;

// Adds explicit hydrogens unless told not to, and the counts further down depend on it: CCO
// becomes nine atoms, CO six. The tests also index heavy atoms by their place in the SMILES, so
// the hydrogens must come after them.
operations::Molecule read(std::string_view smiles, bool hydrogens = true) {
  auto m = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(m) << smiles;
  if (!hydrogens) return std::move(*m);
  auto with_hs = operations::with_hydrogens_with_params(*m, hydrogens::AddHsParams{});
  EXPECT_TRUE(with_hs) << smiles;
  return std::move(*with_hs);
}

// Owns the molecule and its own copy of the parameters, so one EmbedParams can start several runs
// without the settings written back by the first leaking into the next.
struct Embedded {
  operations::Molecule mol;
  EmbedParams params;
  std::expected<EmbedOutcome, ConformerGenerationError> outcome;

  Embedded(operations::Molecule m, uint32_t count, EmbedParams p) : mol(std::move(m)), params(std::move(p)) {
    // The driver takes the pruner by pointer, so it is built here and stays alive until the call
    // has returned.
    operations::ops::conformers::SymmetryPruner pruner(&operations::ops::conformer::query_graph_from_parts);
    outcome = generation::embed_multiple_confs(mol.topology(), mol.coordinates(), mol.properties(), count,
                                               params, &pruner);
  }
  Embedded(std::string_view smiles, uint32_t count, EmbedParams p)
      : Embedded(read(smiles), count, std::move(p)) {}
};

EmbedParams seeded(EmbedParams p, int32_t seed) {
  p.random_seed = seed;
  return p;
}

double distance(const model::Point3D& a, const model::Point3D& b) {
  return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
}

// The dihedral a-b-c-d in degrees, 0 to 180.
double dihedral(const std::vector<model::Point3D>& x, uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  auto sub = [&](uint64_t i, uint64_t j) {
    return std::array{x[i][0] - x[j][0], x[i][1] - x[j][1], x[i][2] - x[j][2]};
  };
  auto cross = [](std::array<double, 3> u, std::array<double, 3> v) {
    return std::array{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  };
  auto dot = [](std::array<double, 3> u, std::array<double, 3> v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  };
  // n1 and n2 are the normals of the planes a-b-c and b-c-d, and the angle between them is the
  // dihedral. acos drops its sign, which still tells cis, near 0, from trans, near 180. The clamp
  // is needed because rounding can push the cosine just past 1, where acos gives NaN.
  const auto n1 = cross(sub(b, a), sub(c, b)), n2 = cross(sub(c, b), sub(d, c));
  return std::acos(std::clamp(dot(n1, n2) / std::sqrt(dot(n1, n1) * dot(n2, n2)), -1.0, 1.0)) * 180.0 /
         std::numbers::pi;
}

// Every bond of sensible length, every tagged centre and stereo double bond
// as the topology asks.
void expect_sound(const operations::Molecule& mol, const model::Conformer3D& c, const std::string& label) {
  const auto& topology = mol.topology();
  for (const auto& bond : topology.bonds()) {
    const double d = distance(c.coordinates[bond.begin.value], c.coordinates[bond.end.value]);
    // The range spans the bonds used here, from C-H near 1.1 to C-Cl near 1.8 angstrom, with room
    // for roughly refined geometry.
    EXPECT_TRUE(d > 0.9 && d < 2.1) << label << " bond " << bond.id.value << ": " << d;
  }
  numeric::Points points;
  for (const auto& p : c.coordinates) points.coords.insert(points.coords.end(), p.begin(), p.end());
  for (const auto& atom : topology.atoms()) {
    const auto tag = atom.properties.chiral_tag;
    if (tag != model::ChiralTag::TetrahedralCw && tag != model::ChiralTag::TetrahedralCcw) continue;
    const auto nbrs = topology.adjacency().neighbors(atom.id.value);
    // The volume takes four neighbours, so a tagged centre must have its hydrogen as an explicit
    // atom. A failed ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(nbrs.size(), 4u) << label;
    const double v = distgeom::chiral_volume(nbrs[0].neighbor.value, nbrs[1].neighbor.value,
                                             nbrs[2].neighbor.value, nbrs[3].neighbor.value, points)
                         .value();
    // The neighbours go in by adjacency order, the order the tag refers to: counter-clockwise goes
    // with a positive signed volume, clockwise with a negative one. Swapping two of them would
    // flip the sign.
    EXPECT_EQ(v > 0, tag == model::ChiralTag::TetrahedralCcw) << label << " volume " << v;
  }
  for (const auto& bond : topology.bonds()) {
    if (bond.stereo != model::BondStereo::Cis && bond.stereo != model::BondStereo::Trans &&
        bond.stereo != model::BondStereo::Z && bond.stereo != model::BondStereo::E) {
      continue;
    }
    // stereo_atoms holds one reference neighbour for each end of the double bond. Cis and Z put
    // the two on the same side, under 90 degrees; Trans and E on opposite sides.
    const double t = dihedral(c.coordinates, bond.stereo_atoms[0].value, bond.begin.value, bond.end.value,
                              bond.stereo_atoms[1].value);
    const bool cis = bond.stereo == model::BondStereo::Cis || bond.stereo == model::BondStereo::Z;
    EXPECT_EQ(t < 90.0, cis) << label << " dihedral " << t;
  }
}

TEST(EmbeddingDriver, EveryPresetEmbedsTheStereoItIsGiven) {
  const std::pair<const char*, EmbedParams> presets[] = {
      {"dg", EmbedParams::dg()},
      {"kdg", EmbedParams::kdg()},
      {"etdg", EmbedParams::etdg()},
      {"etdg_v2", EmbedParams::etdg_v2()},
      {"etkdg", EmbedParams::etkdg()},
      {"etkdg_v2", EmbedParams::etkdg_v2()},
      {"etkdg_v3", EmbedParams::etkdg_v3()},
      {"sr_etkdg_v3", EmbedParams::sr_etkdg_v3()},
  };
  const char* molecules[] = {"CCO",       "F[C@H](Cl)C(=O)O", "N[C@@H](C)C(=O)O", "C/C=C/CC",
                             "C/C=C\\CC", "C1CCCCC1",         "C1CCCCCCCCCCC1"};
  // Eight presets times seven molecules give 56 runs of two conformers. Both ids must be there, so
  // a conformer that was given up fails the test before any geometry is looked at.
  for (const auto& [name, preset] : presets) {
    for (const char* smiles : molecules) {
      Embedded e(smiles, 2, seeded(preset, 42));
      const std::string label = std::string(name) + " " + smiles;
      ASSERT_TRUE(e.outcome) << label << ": " << e.outcome.error().message();
      ASSERT_EQ(e.outcome->conf_ids, (std::vector<int32_t>{0, 1})) << label;
      EXPECT_TRUE(e.outcome->warnings.empty()) << label;
      for (const auto& c : e.outcome->conformers) expect_sound(e.mol, c, label);
    }
  }
}

// The equalities are exact, without a tolerance, so the random stream of a conformer must not
// depend on which worker makes it or on what ran before it. The failure counts must match too,
// although four threads add to them.
TEST(EmbeddingDriver, ASeedGivesTheSameConformersOnAnyThreadCount) {
  EmbedParams p = seeded(EmbedParams::dg(), 7);
  p.track_failures = true;
  const Embedded one("OCC(C)C[C@H](N)CC=C", 6, p);
  p.num_threads = 4;
  const Embedded four("OCC(C)C[C@H](N)CC=C", 6, p);
  const Embedded again("OCC(C)C[C@H](N)CC=C", 6, p);
  ASSERT_TRUE(one.outcome && four.outcome && again.outcome);
  ASSERT_EQ(one.outcome->conformers.size(), 6u);
  EXPECT_EQ(one.outcome->conformers, four.outcome->conformers);
  EXPECT_EQ(four.outcome->conformers, again.outcome->conformers);
  EXPECT_EQ(one.params.failures, four.params.failures);
  // Guards against a trivial pass: if all conformers were alike, the comparisons above would say
  // nothing about their order.
  EXPECT_NE(one.outcome->conformers[0].coordinates, one.outcome->conformers[1].coordinates);
  // The settings the attempts used are written back.
  EXPECT_EQ(one.params.max_iterations, 10 * one.mol.topology().atom_count());
}

TEST(EmbeddingDriver, AttemptsWithoutAMetricMatrixStartGoOnFromRandomBoxes) {
  EmbedParams p = seeded(EmbedParams::dg(), 1);
  p.num_zero_fail = 0;  // every metric-matrix start of four or more points fails
  p.max_iterations = 5;
  p.track_failures = true;
  std::vector<uint32_t> iterations;
  p.attempt_callback = [&](uint32_t t) { iterations.push_back(t); };
  const Embedded boxed("CCO", 1, p);
  ASSERT_TRUE(boxed.outcome) << boxed.outcome.error().message();
  EXPECT_EQ(boxed.outcome->conf_ids, std::vector<int32_t>{0});
  // The second budget goes on counting the attempt's iterations.
  ASSERT_GE(iterations.size(), 6u);
  // Counting starts at 1, so calls 1 to 5 spend the budget of five on metric-matrix starts, and
  // the sixth call, at index 5, is the first from a random box.
  EXPECT_EQ(iterations[5], 6u);
  EXPECT_EQ(boxed.params.failures[static_cast<size_t>(EmbeddingFailureCause::InitialCoordinates)], 5u);

  p.attempt_callback = nullptr;
  p.box_size_mult = 0.0;  // no box to start from either
  const Embedded e("CCO", 2, p);
  ASSERT_TRUE(e.outcome) << e.outcome.error().message();
  // Running out of attempts is not an error: the outcome is there, with both lists empty. The
  // whole failure vector is compared below, so a count under another cause would fail the test.
  EXPECT_TRUE(e.outcome->conformers.empty());
  EXPECT_TRUE(e.outcome->conf_ids.empty());
  std::vector<uint32_t> expected(kFailureCauseCount, 0);
  expected[static_cast<size_t>(EmbeddingFailureCause::InitialCoordinates)] = 10;
  EXPECT_EQ(e.params.failures, expected);
}

TEST(EmbeddingDriver, ADeadlineEndsTheRunWithTheTimeoutId) {
  EmbedParams p = seeded(EmbedParams::dg(), 3);
  p.timeout = 1;
  p.track_failures = true;
  // The first attempt sleeps 1.1 seconds against a limit of 1, so the deadline has passed by the
  // time the callback returns.
  p.attempt_callback = [](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
  const Embedded e("CCO", 3, p);
  ASSERT_TRUE(e.outcome) << e.outcome.error().message();
  EXPECT_TRUE(e.outcome->conformers.empty());
  // A run stopped by its deadline is told apart by the single id -1; a run that just used up its
  // attempts gives no ids.
  EXPECT_EQ(e.outcome->conf_ids, std::vector<int32_t>{-1});
  EXPECT_GE(e.params.failures[static_cast<size_t>(EmbeddingFailureCause::Timeout)], 1u);
  ASSERT_TRUE(e.outcome->shortfall);
  EXPECT_EQ(shortfall_text(*e.outcome->shortfall),
            "no conformer of 3 was kept; the run ended at Timeout: the time limit passed");
}

TEST(EmbeddingDriver, AShortfallNamesTheCauseThatEndedTheLastFailedAttempt) {
  // Whether or not the causes are counted, the outcome says what ended the
  // last conformer that failed; a run that embeds everything says nothing.
  for (const bool tracked : {false, true}) {
    EmbedParams p = seeded(EmbedParams::etkdg_v3(), 3);
    p.track_failures = tracked;
    EXPECT_FALSE(Embedded("CCO", 2, p).outcome->shortfall);
    // Labels the bicyclo[2.2.2]octane cage cannot hold.
    p.max_iterations = 5;
    const Embedded refused("C[C@]12CC[C@@](C)(CC1)C2", 3, p);
    ASSERT_TRUE(refused.outcome) << refused.outcome.error().message();
    EXPECT_TRUE(refused.outcome->conformers.empty());
    const auto& shortfall = refused.outcome->shortfall;
    ASSERT_TRUE(shortfall);
    EXPECT_EQ(std::tuple(shortfall->kind, shortfall->requested, shortfall->failed),
              std::tuple(EmbedShortfall::AttemptsFailed, 3u, 3u));
    ASSERT_TRUE(shortfall->last_cause);
    const EmbeddingFailureCause cause = *shortfall->last_cause;
    // Any of these stereo causes will do, so the test does not hang on which check stopped the
    // last attempt.
    EXPECT_TRUE(cause == EmbeddingFailureCause::TetrahedralCenters ||
                cause == EmbeddingFailureCause::ChiralVolumes ||
                cause == EmbeddingFailureCause::FinalChiralBounds ||
                cause == EmbeddingFailureCause::FinalCenterInVolume ||
                cause == EmbeddingFailureCause::FinalChiralVolumes)
        << failure_cause_name(cause);
    if (tracked) {
      EXPECT_GE(refused.params.failures[static_cast<size_t>(cause)], 1u);
    }
    EXPECT_EQ(shortfall_text(*shortfall),
              std::string("3 of 3 conformers could not be embedded; the last attempt "
                          "ended at ") +
                  failure_cause_name(cause) + ": " + failure_cause_text(cause));
  }
  // Here the cause is empty and failed is 0: the text for this kind shows just the requested
  // count, 2.
  EXPECT_EQ(shortfall_text({EmbedShortfall::BoundsRefused, 2, 0, {}}),
            "no conformer of 2 could be embedded; the distance bounds could not be smoothed");
}

TEST(EmbeddingDriver, AnInterruptFailsTheRun) {
  EmbedParams p = seeded(EmbedParams::dg(), 3);
  p.attempt_callback = [](uint32_t) { threads::interrupt::raise_for_testing(); };
  const Embedded e("CCO", 3, p);
  ASSERT_FALSE(e.outcome);
  EXPECT_EQ(e.outcome.error().message(), "Interrupted, cancelling conformer generation");
  // The flag must be down again after the run; left up, it could cancel the next run in this
  // process.
  EXPECT_FALSE(threads::interrupt::requested());
}

TEST(EmbeddingDriver, TheCoordinateMapHoldsItsAtoms) {
  // The distances to hold are 1.52 between atoms 0 and 1, sqrt(0.48^2 + 1.4^2) = 1.48 between 1
  // and 2, and about 2.44 between 0 and 2.
  const std::map<int32_t, std::array<double, 3>> map{{0, {0, 0, 0}}, {1, {1.52, 0, 0}}, {2, {2.0, 1.4, 0}}};
  for (bool random : {false, true}) {
    EmbedParams p = seeded(EmbedParams::dg(), 5);
    p.coord_map = map;
    p.use_random_coords = random;
    const Embedded e("CCO", 2, p);
    ASSERT_TRUE(e.outcome) << e.outcome.error().message();
    ASSERT_EQ(e.outcome->conformers.size(), 2u);
    for (const auto& c : e.outcome->conformers) {
      for (const auto& [a, xa] : map) {
        for (const auto& [b, xb] : map) {
          // Distances are compared, not positions, because a metric-matrix start may turn and
          // shift the molecule as a whole.
          EXPECT_NEAR(distance(c.coordinates[a], c.coordinates[b]), distance(xa, xb), 0.1) << a << "-" << b;
        }
        // The random-box start places the mapped atoms and holds them there.
        if (random) {
          EXPECT_EQ(c.coordinates[a], xa);
        }
      }
    }
  }
}

TEST(EmbeddingDriver, ACallersBoundsMatrixIsUsedAsGiven) {
  const auto mol = read("CCO");
  const auto rows = bounds::dg_bounds_matrix(mol.topology()).value();
  auto given = BoundsMatrix::new_(rows.size()).value();
  // rows keeps both bounds in one square table: for i < j the upper bound is at [i][j] and the
  // lower one at [j][i].
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      given.upper(i, j) = rows[i][j];
      given.lower(i, j) = rows[j][i];
    }
  }
  // The carbon-oxygen bond asked to be 2.5 long: used unsmoothed, the
  // matrix pulls it far from the 1.43 the molecule's own bounds give.
  given.lower(1, 2) = 2.4;
  given.upper(1, 2) = 2.6;
  EmbedParams p = seeded(EmbedParams::dg(), 6);
  p.bounds_matrix = std::make_shared<const BoundsMatrix>(std::move(given));
  const Embedded e(mol.clone(), 2, p);
  ASSERT_TRUE(e.outcome) << e.outcome.error().message();
  ASSERT_EQ(e.outcome->conformers.size(), 2u);
  // 2.0 lies between the usual 1.43 and the 2.4 asked for, so passing shows that the given matrix
  // steered the run, with slack for the other bounds.
  for (const auto& c : e.outcome->conformers) EXPECT_GT(distance(c.coordinates[1], c.coordinates[2]), 2.0);
}

// The angle at b of a-b-c, in degrees.
double angle(const std::vector<model::Point3D>& x, uint64_t a, uint64_t b, uint64_t c) {
  const std::array u{x[a][0] - x[b][0], x[a][1] - x[b][1], x[a][2] - x[b][2]};
  const std::array v{x[c][0] - x[b][0], x[c][1] - x[b][1], x[c][2] - x[b][2]};
  const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const double norms =
      std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  // A straight angle has a cosine of -1, and the test below looks at nearly straight ones, so
  // without the clamp rounding could step outside the range acos takes.
  return std::acos(std::clamp(dot / norms, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

TEST(EmbeddingDriver, ACallersBoundsMatrixStillGetsTheBondsAndAnglesOfTheTopology) {
  // 2-butyne, with a matrix that leaves the angles at the triple bond free
  // between 95 and 180 degrees: only the refinement's linear-angle terms,
  // which come from the topology's angles, straighten them.
  const auto mol = read("CC#CC");
  const auto rows = bounds::dg_bounds_matrix(mol.topology()).value();
  auto given = BoundsMatrix::new_(rows.size()).value();
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      given.upper(i, j) = rows[i][j];
      given.lower(i, j) = rows[j][i];
    }
  }
  // Atoms 0-2 and 1-3 span the two C-C-C angles. A single bond of about 1.46 plus a triple bond of
  // about 1.20 gives 2.66 when straight, so 2.7 allows a straight angle without asking for it.
  for (const auto& [a, b] : {std::pair{0, 2}, std::pair{1, 3}}) {
    given.lower(a, b) = 2.0;
    given.upper(a, b) = 2.7;
  }
  EmbedParams p = seeded(EmbedParams::etkdg_v3(), 11);
  p.bounds_matrix = std::make_shared<const BoundsMatrix>(std::move(given));
  const Embedded e(mol.clone(), 4, p);
  ASSERT_TRUE(e.outcome) << e.outcome.error().message();
  ASSERT_EQ(e.outcome->conformers.size(), 4u);
  for (const auto& c : e.outcome->conformers) {
    EXPECT_GT(angle(c.coordinates, 0, 1, 2), 175.0);
    EXPECT_GT(angle(c.coordinates, 1, 2, 3), 175.0);
  }
}

TEST(EmbeddingDriver, RunsRefuseBadParameters) {
  struct Case {
    const char* name;
    const char* smiles;
    void (*change)(EmbedParams&);
    const char* message;
  };
  // A row changes at most one setting from the defaults, so the message belongs to that change. CO
  // with hydrogens has six atoms: key 6 is the first index out of range, and a bounds matrix of
  // size 3 does not fit.
  const Case cases[] = {
      {"no atoms", "", [](EmbedParams&) {}, "molecule has no atoms"},
      {"version", "CO", [](EmbedParams& p) { p.et_version = 3; },
       "Only version 1 and 2 of the experimental torsion-angle preferences (ETversion) supported"},
      {"negative key", "CO", [](EmbedParams& p) { p.coord_map = {{{-1, {0, 0, 0}}}}; },
       "coordMap atom index is out of range"},
      {"key = atom count", "CO", [](EmbedParams& p) { p.coord_map = {{{6, {0, 0, 0}}}}; },
       "coordMap atom index is out of range"},
      {"infinite coordinate", "CO", [](EmbedParams& p) { p.coord_map = {{{1, {0, INFINITY, 0}}}}; },
       "coordMap contains non-finite coordinates"},
      {"implementation", "CO", [](EmbedParams& p) { p.use_legacy_implementation = false; },
       "unsupported conformer implementation: distgeom.aio"},
      {"bounds size", "CO",
       [](EmbedParams& p) {
         p.bounds_matrix = std::make_shared<const BoundsMatrix>(BoundsMatrix::new_(3).value());
       },
       "size of boundsMat provided does not match the number of atoms in the molecule."},
      {"seed", "CO", [](EmbedParams& p) { p.random_seed = -2; },
       "random seed must either be positive, zero, or negative one"},
  };
  for (const auto& c : cases) {
    EmbedParams p;
    c.change(p);
    const Embedded e(c.smiles, 1, p);
    ASSERT_FALSE(e.outcome) << c.name;
    EXPECT_EQ(e.outcome.error().message(), c.message) << c.name;
  }
  // Without a conformer to seed, a bad seed is never looked at.
  EmbedParams bad_seed;
  bad_seed.random_seed = -2;
  EXPECT_TRUE(Embedded("CO", 0, bad_seed).outcome);
}

TEST(EmbeddingDriver, FragmentsAndWhatTheyIgnore) {
  EmbedParams p = seeded(EmbedParams::dg(), 2);
  p.coord_map = {{{-1, {0, 0, 0}}}};  // not checked: it is ignored with two fragments
  p.bounds_matrix = std::make_shared<const BoundsMatrix>(BoundsMatrix::new_(3).value());
  const Embedded e("CCO.CC", 2, p);
  ASSERT_TRUE(e.outcome) << e.outcome.error().message();
  // A matrix of size 3 is refused for a single molecule. Here it fits neither a fragment nor the
  // 17 atoms together, and still draws just a warning.
  EXPECT_EQ(e.outcome->warnings, (std::vector{EmbedWarning::of(EmbedWarningKind::CoordMapIgnored),
                                              EmbedWarning::of(EmbedWarningKind::BoundsMatIgnored)}));
  ASSERT_EQ(e.outcome->conformers.size(), 2u);
  // Each fragment takes ten attempts per atom of its own; the record keeps
  // the count of the last, whichever order the fragments come in.
  EXPECT_EQ(e.params.max_iterations, 80u);  // CH3CH3
  const Embedded reversed("CC.CCO", 2, seeded(EmbedParams::dg(), 2));
  ASSERT_TRUE(reversed.outcome) << reversed.outcome.error().message();
  EXPECT_EQ(reversed.params.max_iterations, 90u);  // CH3CH2OH
  for (const auto& c : e.outcome->conformers) {
    expect_sound(e.mol, c, "CCO.CC");
    for (const auto& x : c.coordinates) EXPECT_LT(std::abs(x[0]) + std::abs(x[1]) + std::abs(x[2]), 15.0);
  }

  const Embedded heavy(read("CC", false), 1, seeded(EmbedParams::dg(), 2));
  ASSERT_TRUE(heavy.outcome);
  EXPECT_EQ(heavy.outcome->warnings,
            std::vector{EmbedWarning::of(EmbedWarningKind::MissingExplicitHydrogens)});
}

}  // namespace
}  // namespace brevantis::conformers
