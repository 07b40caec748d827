#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../forcefield/uff_fixtures.hpp"
#include "conformers/bounds_entry.hpp"
#include "conformers/distgeom.hpp"
#include "conformers/generation.hpp"
#include "conformers/numeric.hpp"
#include "operations/conformers/ops_conformers.hpp"

namespace brevantis::conformers {
namespace {

TEST(RandomSource, MinimalStandardStreams) {
  auto a = numeric::MinstdGenerator::seeded(0), b = numeric::MinstdGenerator::seeded(2147483647),
       c = numeric::MinstdGenerator::seeded(1);
  const double first = a.uniform();
  EXPECT_EQ(first, (48271.0 - 1) / 2147483646.0);
  EXPECT_EQ(b.uniform(), first);
  EXPECT_EQ(c.uniform(), first);
}

TEST(ConformerSeed, DerivedPerConformer) {
  EmbedParams p;
  p.random_seed = 42;
  EXPECT_EQ(*generation::conformer_seed(p, 0), 42);
  EXPECT_EQ(*generation::conformer_seed(p, 2), 126);
  p.enable_sequential_random_seeds = true;
  EXPECT_EQ(*generation::conformer_seed(p, 0), 43);
  EXPECT_EQ(*generation::conformer_seed(p, 2), 45);
  p.enable_sequential_random_seeds = false;
  p.random_seed = 2000000000;
  EXPECT_EQ(*generation::conformer_seed(p, 1), 1705032706);
  p.random_seed = -2;
  EXPECT_EQ(generation::conformer_seed(p, 0).error().message(),
            "random seed must either be positive, zero, or negative one");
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
  EXPECT_NEAR(ff->calc_energy().value(), v * v + expected_4d, 1e-12);
  s.basin_size_tolerance = 0.5;  // the pair's gap of 1.0 is too wide
  s.fourth_dimension_weight = 0.0;
  EXPECT_EQ(distgeom::construct_force_field(bounds, points, {}, s)->contribs.size(), 0u);
  s.chiral_weight = 1.0;
  EXPECT_EQ(
      distgeom::construct_force_field(bounds, points, {ChiralSet{0, 0, 1, 2, 3, 1, 2}}, s).error().message(),
      "chiral point index out of range");
}

numeric::Points as_points(const std::vector<double>& coords) { return {coords, 3}; }

struct Embedded {
  forcefield::uff::testing::Molecule mol;
  EmbedParams params;
  std::expected<generation::EmbedOutcome, ConformerGenerationError> outcome;
  Embedded(std::string_view smiles, uint32_t count, EmbedParams p)
      : mol(smiles),
        params(std::move(p)),
        outcome(generation::embed_multiple_confs(mol.topology(), count, params,
                                                 forcefield::uff::testing::table())) {}
};

TEST(Embedding, ConformersRespectTheBounds) {
  EmbedParams p;
  p.random_seed = 11;
  Embedded butanol("CCC(O)C", 4, p);
  ASSERT_TRUE(butanol.outcome) << butanol.outcome.error().message();
  const auto rows =
      bounds::dg_bounds_matrix(butanol.mol.topology(), forcefield::uff::testing::table()).value();
  const size_t n = rows.size();
  for (const auto& c : butanol.outcome->conformers) {
    ASSERT_TRUE(c.embedded);
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += std::pow(c.coords[i * 3 + k] - c.coords[j * 3 + k], 2);
        EXPECT_GT(std::sqrt(s), rows[j][i] - 0.25) << i << "," << j;
        EXPECT_LT(std::sqrt(s), rows[i][j] + 0.25) << i << "," << j;
      }
    }
  }
  EXPECT_EQ(butanol.params.max_iterations, 50u);  // ten per atom
}

TEST(Embedding, IndependentOfTheThreadCount) {
  EmbedParams p;
  p.random_seed = 5;
  p.track_failures = true;
  Embedded one("OCC(C)CCN", 5, p);
  p.num_threads = 3;
  Embedded three("OCC(C)CCN", 5, p);
  ASSERT_TRUE(one.outcome && three.outcome);
  for (size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(one.outcome->conformers[c].coords, three.outcome->conformers[c].coords) << c;
  }
  EXPECT_EQ(one.params.failures, three.params.failures);
  EXPECT_EQ(one.params.failures.size(), kFailureCauseCount);
}

TEST(Embedding, SpecifiedCentresKeepTheirHandedness) {
  // Counter-clockwise seen from the first neighbour: the first three
  // neighbours, less the fourth, span a positive volume.
  for (const auto& [smiles, sign] :
       {std::pair{"[H][C@](O)(C)CC", 1.0}, std::pair{"[H][C@@](O)(C)CC", -1.0}}) {
    EmbedParams p;
    p.random_seed = 3;
    Embedded e(smiles, 3, p);
    ASSERT_TRUE(e.outcome) << e.outcome.error().message();
    const auto nbrs = e.mol.topology().adjacency().neighbors(1);
    ASSERT_EQ(nbrs.size(), 4u);
    for (const auto& c : e.outcome->conformers) {
      ASSERT_TRUE(c.embedded);
      const double v =
          distgeom::chiral_volume(nbrs[0].neighbor.value, nbrs[1].neighbor.value, nbrs[2].neighbor.value,
                                  nbrs[3].neighbor.value, as_points(c.coords))
              .value();
      EXPECT_GT(v * sign, 0.5) << smiles;
    }
  }
}

TEST(Embedding, FragmentsAreEmbeddedSeparately) {
  EmbedParams p;
  p.random_seed = 2;
  Embedded e("CCO.CC", 2, p);
  ASSERT_TRUE(e.outcome) << e.outcome.error().message();
  EXPECT_EQ(e.params.max_iterations, 30u);  // ten per atom of the first fragment
  for (const auto& c : e.outcome->conformers) {
    ASSERT_TRUE(c.embedded);
    for (size_t k = 0; k < c.coords.size(); ++k) EXPECT_LT(std::abs(c.coords[k]), 5.0) << k;
  }
}

TEST(Embedding, TorsionKnowledgePresetsNeedTheirTables) {
  for (auto preset : {EmbedParams::etkdg_v3(), EmbedParams::kdg(), EmbedParams::etdg()}) {
    Embedded e("CCO", 1, preset);
    ASSERT_FALSE(e.outcome);
    EXPECT_EQ(e.outcome.error().message(),
              "the experimental torsion-preference tables are not part of this build; embed without "
              "useExpTorsionAnglePrefs and useBasicKnowledge");
  }
  EmbedParams bad_seed;
  bad_seed.random_seed = -5;
  Embedded e("CCO", 1, bad_seed);
  EXPECT_EQ(e.outcome.error().message(), "random seed must either be positive, zero, or negative one");
}

}  // namespace
}  // namespace brevantis::conformers

namespace brevantis::conformers {
namespace {

TEST(GeometryChecks, ChiralVolumesLinearEndsAndDoubleBondSense) {
  // p4 at the origin; V = x of p1 for p2 = (0,1,0), p3 = (0,0,1).
  auto volume_points = [](double v) { return numeric::Points{{v, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 3}; };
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
  EXPECT_TRUE(generation::linear_double_bond_check(bent(177.4), end).value());
  EXPECT_FALSE(generation::linear_double_bond_check(bent(177.5), end).value());
  EXPECT_EQ(generation::linear_double_bond_check(numeric::Points{std::vector<double>(9, 0.0), 3}, end)
                .error()
                .message(),
            "Cannot normalize a zero length vector");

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

TEST(Embedding, DoubleBondsKeepTheirSense) {
  for (const auto& [smiles, cis] : {std::pair{"C/C=C\\C", true}, std::pair{"C/C=C/C", false}}) {
    EmbedParams p;
    p.random_seed = 9;
    Embedded e(smiles, 2, p);
    ASSERT_TRUE(e.outcome) << e.outcome.error().message();
    for (const auto& c : e.outcome->conformers) {
      ASSERT_TRUE(c.embedded);
      auto d = [&](int i, int j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += std::pow(c.coords[i * 3 + k] - c.coords[j * 3 + k], 2);
        return std::sqrt(s);
      };
      // Cis methyls are about 3 angstroms apart, trans ones nearly 4.
      EXPECT_EQ(d(0, 3) < 3.4, cis) << smiles << " " << d(0, 3);
    }
  }
}

}  // namespace
}  // namespace brevantis::conformers

namespace brevantis::conformers {
namespace {

TEST(Pruning, DropsConformersWithinTheThreshold) {
  // A square, the same square moved and turned, and a bent one.
  const std::vector<double> square{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const std::vector<double> moved{5, 5, 5, 5, 6, 5, 4, 6, 5, 4, 5, 5};
  const std::vector<double> bent{0, 0, 0, 1, 0, 0, 1, 1, 0.9, 0, 1, 0};
  const std::vector<std::vector<uint64_t>> all{{0, 1, 2, 3}};
  EXPECT_TRUE(operations::ops::conformers::prune_candidate({square}, moved, all, 0.1).value());
  EXPECT_FALSE(operations::ops::conformers::prune_candidate({square}, bent, all, 0.1).value());
  EXPECT_FALSE(operations::ops::conformers::prune_candidate({}, bent, all, 0.1).value());
  EXPECT_EQ(operations::ops::conformers::prune_candidate({square}, bent, {}, 0.1).error().message(),
            "self matches must not be empty");

  EmbedParams p;
  p.random_seed = 4;
  p.prune_rms_thresh = 100.0;  // everything after the first is a duplicate
  p.use_symmetry_for_pruning = false;
  forcefield::uff::testing::Molecule mol("CCCCO");
  const operations::ops::conformers::EmbeddingMolecule whole{mol.topology(), mol.mol.coordinates(),
                                                            mol.mol.properties()};
  auto outcome =
      operations::ops::conformers::embed_and_prune(whole, 4, p, nullptr, forcefield::uff::testing::table());
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->conformers[0].embedded);
  for (size_t c = 1; c < 4; ++c) EXPECT_FALSE(outcome->conformers[c].embedded);
}

}  // namespace
}  // namespace brevantis::conformers
