/*
 * Refines the coordinates of small hand-built molecules and checks the moved points, the planarity
 * verdict, the error messages and the exact terms of the force fields behind them. Each fixture
 * bundles points, torsion details and a bounds matrix that must agree in atom count; a test alters
 * them and passes them to refine_3d_coordinates or straight to one of the two field builders.
 * Refinement writes into the points it is given, so tests record lengths or coordinates
 * beforehand. Its result has two layers: an error when the input is refused, otherwise a bool
 * telling whether the geometry passed the planarity check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "conformers/construction/experimental_torsion.hpp"
#include "conformers/construction/improper_torsion.hpp"
#include "conformers/construction/refinement.hpp"
#include "conformers/construction/refinement_field.hpp"
#include "forcefield/constraints.hpp"

namespace brevantis::conformers::construction {
namespace {

// Gives each pair i < j the same range, so a constraint that shows these numbers must have taken
// them from the matrix and not from the current geometry. Only the i < j entries are written.
BoundsMatrix uniform_bounds(uint64_t n, double lower, double upper) {
  auto m = BoundsMatrix::new_(n).value();
  for (uint64_t i = 0; i < n; ++i) {
    for (uint64_t j = i + 1; j < n; ++j) {
      m.lower(i, j) = lower;
      m.upper(i, j) = upper;
    }
  }
  return m;
}

double distance(const numeric::Points& p, uint64_t a, uint64_t b) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += std::pow(p.point(a)[k] - p.point(b)[k], 2);
  return std::sqrt(s);
}

// The height of the centre above the plane of its three neighbours.
double height(const numeric::Points& p, const ImproperAtoms& r) {
  // Vectors are taken from the centre r[1], which puts the centre at the origin. Its distance from
  // the plane is then the projection of any one neighbour onto the plane normal.
  auto v = [&](int32_t a) {
    return std::array<double, 3>{p.point(a)[0] - p.point(r[1])[0], p.point(a)[1] - p.point(r[1])[1],
                                 p.point(a)[2] - p.point(r[1])[2]};
  };
  const auto a = v(r[0]), b = v(r[2]), c = v(r[3]);
  const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]},
      w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  // Cross product of two edges of the neighbour triangle. Collinear neighbours would make it zero
  // and the height NaN, and NaN fails the less-than checks, so a degenerate centre can't pass as
  // flat.
  const std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                u[0] * w[1] - u[1] * w[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // For Pyramid, a is (1, 0, -0.37) and the normal lies along z, which gives 0.37. The absolute
  // value makes the side of the plane irrelevant.
  return std::fabs(a[0] * n[0] + a[1] * n[1] + a[2] * n[2]) / len;
}

// Settings for the path with improper terms and the planarity check. Tests of the path without
// them build EmbedParams themselves and leave use_basic_knowledge unset.
EmbedParams knowledge() {
  EmbedParams p;
  p.use_basic_knowledge = true;
  p.use_exp_torsion_angle_prefs = true;
  return p;
}

// Benzene with its hydrogens (carbons 0-5, hydrogen 6 + k on carbon k), the
// ring puckered and one hydrogen bent out of the plane, with the details
// the torsion stage gives it: bonds, angles, six improper centres and six
// two-fold ring planarity torsions.
struct Benzene {
  numeric::Points points{{}, 3};
  EtkdgDetails details;
  BoundsMatrix bounds = uniform_bounds(12, 0.5, 10.0);

  Benzene() {
    // A regular hexagon's side equals its radius, so neighbouring carbons are 1.39 apart in
    // projection. The alternating z of 0.2 and -0.2 stretches that to sqrt(1.39^2 + 0.4^2), about
    // 1.45, and this stretched length is what refinement should keep.
    for (int k = 0; k < 6; ++k) {
      const double a = k * std::numbers::pi / 3.0;
      points.coords.insert(points.coords.end(), {1.39 * std::cos(a), 1.39 * std::sin(a), k % 2 ? -0.2 : 0.2});
    }
    // The hydrogens need a loop of their own: appending them only after all six carbons is what
    // makes 6 + k the index of the hydrogen on carbon k.
    for (int k = 0; k < 6; ++k) {
      const double a = k * std::numbers::pi / 3.0;
      points.coords.insert(points.coords.end(), {2.47 * std::cos(a), 2.47 * std::sin(a), k == 0 ? 0.6 : 0.0});
    }
    for (int32_t k = 0; k < 6; ++k) {
      // Adding 5 instead of subtracting 1 keeps the remainder non-negative at k = 0, where prev
      // becomes 5.
      const int32_t prev = (k + 5) % 6, next = (k + 1) % 6, h = 6 + k;
      details.bonds.push_back({k, next});
      details.bonds.push_back({k, h});
      // The last entry of an angle marks it as linear when it is 1; every ring angle here is an
      // ordinary one.
      details.angles.push_back({prev, k, next, 0});
      details.angles.push_back({prev, k, h, 0});
      details.angles.push_back({next, k, h, 0});
      // The centre is the second entry and its neighbours are the first, third and fourth, the
      // order that height() reads too.
      details.improper_atoms.push_back({prev, k, next, h, 6, 0});
      details.exp_torsion_atoms.push_back({prev, k, next, (k + 2) % 6});
      // The torsion list and this one run in parallel, one series per torsion. Only the two-fold
      // term is active: 100 x (1 - cos 2phi) is zero at 0 and 180 degrees and 200 at 90, so it
      // pulls the ring flat.
      details.exp_torsion_angles.push_back({{1, -1, 1, 1, 1, 1}, {0.0, 100.0, 0.0, 0.0, 0.0, 0.0}});
    }
  }
};

TEST(Refinement, BentBenzeneComesOutPlanar) {
  Benzene b;
  std::vector<double> lengths;
  // Taken before the call, because refinement overwrites the points and the embedded lengths would
  // be lost.
  for (const auto& [a, c] : b.details.bonds) lengths.push_back(distance(b.points, a, c));
  // Guards the test itself: unless some centre starts clearly out of plane, the later flatness
  // checks would prove nothing.
  double worst = 0.0;
  for (const auto& r : b.details.improper_atoms) worst = std::max(worst, height(b.points, r));
  ASSERT_GT(worst, 0.1);
  auto verdict = refine_3d_coordinates(b.points, b.bounds, &b.details, knowledge());
  // Asserted before the verdict is read, since dereferencing a result that holds an error is
  // undefined.
  ASSERT_TRUE(verdict.has_value()) << verdict.error().message();
  EXPECT_TRUE(*verdict);
  for (const auto& r : b.details.improper_atoms) EXPECT_LT(height(b.points, r), 0.01) << "centre " << r[1];
  // Bonds keep their embedded lengths.
  for (size_t k = 0; k < lengths.size(); ++k) {
    const auto [a, c] = b.details.bonds[k];
    EXPECT_NEAR(distance(b.points, a, c), lengths[k], 0.02) << a << "-" << c;
  }
}

// A trigonal carbonyl-like centre 0 with neighbours 1, 2, 3, drawn
// tetrahedral: the centre 0.37 above the plane of its neighbours.
struct Pyramid {
  numeric::Points points{{0.0, 0.0, 0.37, 1.0, 0.0, 0.0, -0.5, 0.866, 0.0, -0.5, -0.866, 0.0}, 3};
  EtkdgDetails details;
  BoundsMatrix bounds = uniform_bounds(4, 0.5, 10.0);

  Pyramid() {
    details.bonds = {{0, 1}, {0, 2}, {0, 3}};
    details.angles = {{1, 0, 2, 0}, {1, 0, 3, 0}, {2, 0, 3, 0}};
    details.improper_atoms = {{1, 0, 2, 3, 6, 1}};
  }
};

// The same pyramid is refined with the centre free and with every atom pinned. With the neighbours
// pinned, the centre can only flatten by shortening its bonds from sqrt(1 + 0.37^2), about 1.066,
// to about 1.0.
TEST(Refinement, FixedPointsStayPutAndDecideThePlanarityVerdict) {
  struct Case {
    const char* what;
    std::vector<int32_t> fixed;
    bool verdict;
  };
  const Case cases[] = {
      {"free centre moves into the plane of its fixed neighbours", {1, 2, 3}, true},
      {"all four fixed: the pyramid stays and fails the check", {0, 1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    Pyramid p;
    EmbedParams params = knowledge();
    params.use_random_coords = true;
    params.coord_map.emplace();
    // The keys say which points are fixed. The zero coordinates stored with them are not target
    // positions: the checks below want the points where they started, not at the origin.
    for (int32_t f : c.fixed) (*params.coord_map)[f] = {0.0, 0.0, 0.0};
    const auto before = p.points.coords;
    auto verdict = refine_3d_coordinates(p.points, p.bounds, &p.details, params);
    ASSERT_TRUE(verdict.has_value()) << c.what << ": " << verdict.error().message();
    EXPECT_EQ(*verdict, c.verdict) << c.what;
    for (int32_t f : c.fixed) {
      // Exact equality on purpose: a fixed point must not move even by rounding.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(p.points.point(f)[k], before[3 * f + k]) << c.what;
    }
    const double h = height(p.points, p.details.improper_atoms[0]);
    if (c.verdict) {
      EXPECT_LT(h, 0.01) << c.what;
    } else {
      EXPECT_DOUBLE_EQ(h, 0.37) << c.what;
    }
  }
}

// A held C-C#C-C chain 0-1#2-3 bent by `bend` degrees at both triple-bond
// atoms, so each linear angle sits `bend` - 1 degrees below its 179-degree
// floor; every point fixed, the planarity energy is exactly that strain.
struct BentAlkyne {
  numeric::Points points{{}, 3};
  EtkdgDetails details;
  BoundsMatrix bounds = uniform_bounds(4, 0.5, 10.0);

  explicit BentAlkyne(double bend) {
    const double d = bend * std::numbers::pi / 180.0;
    // Both chain ends are shifted to the same side, so the angles at atoms 1 and 2 are each 180 -
    // bend degrees: 178.8 for a bend of 1.2.
    const double along = 1.46 * std::cos(d), off = 1.46 * std::sin(d);
    points.coords = {-along, off, 0.0, 0.0, 0.0, 0.0, 1.2, 0.0, 0.0, 1.2 + along, off, 0.0};
    details.bonds = {{0, 1}, {1, 2}, {2, 3}};
    details.angles = {{0, 1, 2, 1}, {1, 2, 3, 1}};
  }
};

TEST(Refinement, LinearAnglesAreAllowedTheirShareOfThePlanarityStrain) {
  struct Case {
    const char* what;
    double bend;
    bool with_improper;
    bool verdict;
  };
  // 10 x 0.2^2 = 0.4 per linear angle passes, 10 x 0.3^2 = 0.9 fails; an
  // improper record adds its own 0.7 to the limit.
  const Case cases[] = {
      {"alkyne alone, strain below the limit of its two angles", 1.2, false, true},
      {"alkyne alone, strain above it", 1.3, false, false},
      {"alkyne beside a planar centre, which widens the limit", 1.3, true, true},
  };
  for (const Case& c : cases) {
    // The limit applies to the summed strain. At a bend of 1.2 the two angles give 2 x 0.4 = 0.8,
    // at 1.3 they give 2 x 0.9 = 1.8; the last case passes with the same 1.8 because only the
    // limit has grown.
    BentAlkyne p(c.bend);
    if (c.with_improper) {
      // A flat centre 4 with neighbours 5, 6, 7, far from the chain.
      p.points.coords.insert(p.points.coords.end(),
                             {0.0, 0.0, 9.0, 1.0, 0.0, 9.0, -0.5, 0.866, 9.0, -0.5, -0.866, 9.0});
      // The matrix has to grow with the points, because refinement refuses bounds of another size.
      p.bounds = uniform_bounds(8, 0.5, 20.0);
      p.details.improper_atoms = {{5, 4, 6, 7, 6, 0}};
    }
    EmbedParams params = knowledge();
    params.use_random_coords = true;
    params.coord_map.emplace();
    // With every point fixed nothing can relax, so the verdict judges the drawn geometry alone.
    for (int32_t f = 0; f < static_cast<int32_t>(p.points.count()); ++f) (*params.coord_map)[f] = {};
    auto verdict = refine_3d_coordinates(p.points, p.bounds, &p.details, params);
    ASSERT_TRUE(verdict.has_value()) << c.what << ": " << verdict.error().message();
    EXPECT_EQ(*verdict, c.verdict) << c.what;
  }
}

TEST(Refinement, WithoutBasicKnowledgeThereIsNoPlanarityCheck) {
  Pyramid p;
  EmbedParams params;
  params.use_exp_torsion_angle_prefs = true;
  // The pair names atom 9 of a four-atom molecule. Had it been read, the call would end in an
  // index error, as the failure table shows for basic knowledge, so a successful result proves it
  // was ignored.
  params.cpci.emplace();
  (*params.cpci)[{0, 9}] = 1.0;  // ignored without basic knowledge
  auto verdict = refine_3d_coordinates(p.points, p.bounds, &p.details, params);
  ASSERT_TRUE(verdict.has_value()) << verdict.error().message();
  EXPECT_TRUE(*verdict);
  // Bonds and 1-3 distances held at their lengths keep the pyramid.
  EXPECT_NEAR(height(p.points, p.details.improper_atoms[0]), 0.37, 0.02);
}

TEST(Refinement, CustomPairsTakePartWithBasicKnowledge) {
  // Each call refines a fresh Pyramid, so the gaps differ only through the custom pairs.
  auto refined_gap = [](std::optional<std::map<std::pair<uint32_t, uint32_t>, double>> cpci) {
    Pyramid p;
    EmbedParams params = knowledge();
    params.cpci = std::move(cpci);
    auto verdict = refine_3d_coordinates(p.points, p.bounds, &p.details, params);
    // An expectation and not an assertion, because the fatal gtest macros return void and can't be
    // used in a lambda that returns a value.
    EXPECT_TRUE(verdict.has_value()) << verdict.error().message();
    return distance(p.points, 1, 2);
  };
  const double plain = refined_gap(std::nullopt);
  // An empty map must behave exactly like no map at all.
  EXPECT_DOUBLE_EQ(refined_gap(std::map<std::pair<uint32_t, uint32_t>, double>{}), plain);
  // A repulsive pair between two neighbours of the centre widens their angle.
  EXPECT_GT(refined_gap(std::map<std::pair<uint32_t, uint32_t>, double>{{{1, 2}, 20.0}}), plain + 0.05);
}

TEST(Refinement, StartAtTheMinimumLeavesThePointsAsTheyAre) {
  Pyramid p;
  // With the improper centre gone nothing pulls atom 0 into the plane. Bonds and 1-3 distances are
  // held at their present lengths, so the start is already a minimum.
  p.details.improper_atoms.clear();
  // A fourth coordinate is carried through untouched.
  numeric::Points four{{}, 4};
  // Repacks the four points at a stride of four values, the extra one being 0, 0.25, 0.5 and 0.75.
  // Code that assumed a stride of three would mix it into the positions.
  for (uint64_t i = 0; i < 4; ++i) {
    four.coords.insert(four.coords.end(), p.points.point(i), p.points.point(i) + 3);
    four.coords.push_back(0.25 * static_cast<double>(i));
  }
  const auto before = four.coords;
  auto verdict = refine_3d_coordinates(four, p.bounds, &p.details, knowledge());
  ASSERT_TRUE(verdict.has_value()) << verdict.error().message();
  EXPECT_TRUE(*verdict);
  EXPECT_EQ(four.coords, before);
}

TEST(Refinement, FailuresLeaveThePointsUnchanged) {
  struct Case {
    const char* what;
    std::function<void(numeric::Points&, BoundsMatrix&, EtkdgDetails&, EmbedParams&)> change;
    std::string message;
  };
  // Each row breaks one input and names the message expected for it. Valid indices for the pyramid
  // are 0 to 3, so 4 is the first one out of range.
  const Case cases[] = {
      {"two coordinates per point", [](auto& pts, auto&, auto&, auto&) { pts.dimension = 2; },
       "point dimension less than three"},
      {"negative map key",
       [](auto&, auto&, auto&, auto& p) {
         p.use_random_coords = true;
         p.coord_map = std::map<int32_t, std::array<double, 3>>{{-1, {}}};
       },
       "negative coordinate map index"},
      {"map key beyond the points",
       [](auto&, auto&, auto&, auto& p) {
         p.use_random_coords = true;
         p.coord_map = std::map<int32_t, std::array<double, 3>>{{4, {}}};
       },
       "coordinate map index out of range"},
      {"bounds of another size", [](auto&, auto& b, auto&, auto&) { b = uniform_bounds(5, 0.5, 10.0); },
       "Wrong size metric matrix"},
      {"no points",
       [](auto& pts, auto& b, auto&, auto&) {
         pts.coords.clear();
         // The matrix is emptied too, otherwise the size mismatch would be reported in place of
         // the missing points.
         b = BoundsMatrix::new_(0).value();
       },
       "bad vector"},
      {"torsion atoms without their series",
       [](auto&, auto&, auto& d, auto&) { d.exp_torsion_atoms.push_back({1, 0, 2, 3}); },
       "torsion atom/angle size mismatch"},
      {"torsion atom beyond the points",
       [](auto&, auto&, auto& d, auto&) {
         d.exp_torsion_atoms.push_back({1, 0, 2, 4});
         // A matching empty series keeps both lists the same length, so the call gets past the
         // size check and reaches the index check.
         d.exp_torsion_angles.emplace_back();
       },
       "point index out of range"},
      {"improper centre beyond the points", [](auto&, auto&, auto& d, auto&) { d.improper_atoms[0][1] = 7; },
       "point index out of range"},
      {"short constrained atom flags", [](auto&, auto&, auto& d, auto&) { d.constrained_atoms = {1, 1, 0}; },
       "bad constrained atom bitset"},
      {"custom pair beyond the points",
       [](auto&, auto&, auto&, auto& p) {
         // The first pair is valid and the map iterates in key order, so the error must name the
         // second argument of the pair {1, 4}.
         p.cpci.emplace();
         (*p.cpci)[{0, 2}] = 1.0;
         (*p.cpci)[{1, 4}] = 1.0;
       },
       "BondIndexOutOfRange { argument: Second, index: 4, upper_bound: 4 }"},
      {"improper centre bounds the wrong way round",
       [](auto&, auto& b, auto&, auto&) {
         // Atoms 1 and 2 are both neighbours of the improper centre. Such a pair takes its range
         // from the matrix, which is how the crossed bounds reach a constraint; a held pair would
         // never read them.
         b.lower(1, 2) = 3.0;
         b.upper(1, 2) = 2.0;
       },
       "BadBounds"},
  };
  for (const Case& c : cases) {
    Pyramid p;
    EmbedParams params = knowledge();
    c.change(p.points, p.bounds, p.details, params);
    // Copied after the change, since some rows edit the points themselves; what must survive is
    // the state handed to the call.
    const auto before = p.points.coords;
    auto r = refine_3d_coordinates(p.points, p.bounds, &p.details, params);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
    EXPECT_EQ(p.points.coords, before) << c.what;
  }
  // Kept apart from the table because every row there passes a valid details pointer.
  Pyramid p;
  EXPECT_EQ(refine_3d_coordinates(p.points, p.bounds, nullptr, knowledge()).error().message(),
            "bogus etkdgDetails pointer");
}

// Atoms 0-1-2-3 with 4 on 1 and 5 on 2: two torsions about 1-2, an
// improper centre at 2, a linear angle 4-1-2, and atoms 0 and 5 constrained.
struct Branched {
  numeric::Points copies{
      {-0.7, 1.2, 0.0, 0.0, 0.0, 0.0, 1.5, 0.0, 0.0, 2.2, 1.2, 0.1, -1.5, 0.0, 0.0, 2.2, -1.2, -0.1}, 3};
  EtkdgDetails details;
  BoundsMatrix bounds = uniform_bounds(6, 2.0, 3.0);

  Branched() {
    // The second record writes the shared middle bond as 2-1, so recognising it as the same bond
    // must not depend on direction.
    details.exp_torsion_atoms = {{0, 1, 2, 3}, {4, 2, 1, 5}};
    details.exp_torsion_angles = {{{1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0}},
                                  {{1, 1, 1, 1, 1, 1}, {2, 0, 0, 0, 0, 0}}};
    details.bonds = {{0, 1}, {1, 2}, {2, 3}, {1, 4}, {2, 5}};
    // Only 4-1-2 carries the linear flag. The three angles centred on atom 2 belong to the
    // improper centre; the two others are ordinary.
    details.angles = {{0, 1, 2, 0}, {4, 1, 2, 1}, {1, 2, 3, 0}, {1, 2, 5, 0}, {3, 2, 5, 0}, {0, 1, 4, 0}};
    details.improper_atoms = {{3, 2, 5, 1, 6, 0}};
    details.constrained_atoms = {1, 0, 0, 0, 0, 1};
    details.bounds_mat_force_scaling = 2.0;
  }
};

using Distances = std::vector<forcefield::DistanceConstraint>;

// (first, second, lower, upper, k) of every constraint, the current length
// standing for "held" ranges.
std::vector<std::array<double, 5>> rows(const forcefield::ForceFieldContrib& c,
                                        const numeric::Points& copies) {
  std::vector<std::array<double, 5>> out;
  // Casting to a reference throws if the term is of another type, so a term in the wrong place
  // fails the test and can't yield empty rows.
  for (const auto& d : dynamic_cast<const forcefield::DistanceConstraintTerm&>(c).constraints) {
    const double len = distance(copies, d.first, d.second);
    // A held pair may vary by 0.01 either way around its current length. Writing such a range as
    // -1, -1 lets the expected tables leave out computed lengths, and no real distance bound is
    // negative.
    const bool held =
        std::fabs(d.min_len - (len - 0.01)) < 1e-12 && std::fabs(d.max_len - (len + 0.01)) < 1e-12;
    out.push_back({double(d.first), double(d.second), held ? -1.0 : d.min_len, held ? -1.0 : d.max_len,
                   d.force_constant});
  }
  return out;
}

// The order of contribs is part of what is checked: torsions, impropers, bonds, linear angles, 1-3
// distances, long-range distances. Without basic knowledge the impropers and linear angles drop
// out, and the later terms move up.
TEST(RefinementField, TermsAndTheirOrder) {
  Branched b;
  auto ff = construct_3d_force_field(b.bounds, b.copies, 6, b.details, true);
  ASSERT_TRUE(ff.has_value()) << ff.error().message();
  ASSERT_EQ(ff->contribs.size(), 6u);
  // Only the first torsion about 1-2 gets a term.
  const auto& torsions = dynamic_cast<const ExperimentalTorsionContrib&>(*ff->contribs[0]);
  ASSERT_EQ(torsions.terms.size(), 1u);
  EXPECT_EQ(torsions.terms[0].atoms, (std::array<uint64_t, 4>{0, 1, 2, 3}));
  EXPECT_EQ(torsions.owner, 6u);
  const auto& impropers = dynamic_cast<const ImproperTorsionContrib&>(*ff->contribs[1]);
  // One improper centre expands into three terms. The last is checked in full: the centre stays
  // second and neighbour 3 has moved to the fourth place.
  ASSERT_EQ(impropers.terms.size(), 3u);
  EXPECT_EQ(impropers.terms[2].idx1, 5u);
  EXPECT_EQ(impropers.terms[2].idx2, 2u);
  EXPECT_EQ(impropers.terms[2].idx3, 1u);
  EXPECT_EQ(impropers.terms[2].idx4, 3u);
  const std::vector<std::array<double, 5>> held_bonds{{0, 1, -1, -1, 100},
                                                      {1, 2, -1, -1, 100},
                                                      {2, 3, -1, -1, 100},
                                                      {1, 4, -1, -1, 100},
                                                      {2, 5, -1, -1, 100}};
  EXPECT_EQ(rows(*ff->contribs[2], b.copies), held_bonds);
  const auto& linear = dynamic_cast<const forcefield::AngleConstraintTerm&>(*ff->contribs[3]).constraints;
  ASSERT_EQ(linear.size(), 1u);
  EXPECT_EQ(std::tuple(linear[0].min_angle, linear[0].max_angle, linear[0].force_constant, linear[0].first,
                       linear[0].centre, linear[0].third),
            std::tuple(179.0, 180.0, 1.0, 4u, 1u, 2u));
  // 1-3 pairs about the improper centre 2 take their bounds, the others
  // their current length; the linear angle has none.
  const std::vector<std::array<double, 5>> one_three{
      {0, 2, -1, -1, 100}, {1, 3, 2, 3, 100}, {1, 5, 2, 3, 100}, {3, 5, 2, 3, 100}, {0, 4, -1, -1, 100}};
  EXPECT_EQ(rows(*ff->contribs[4], b.copies), one_three);
  // The second torsion's 1-4 pair is a bounds pair; the two constrained
  // atoms keep their distance.
  const std::vector<std::array<double, 5>> long_range{
      {4, 3, 2, 3, 20}, {5, 0, -1, -1, 100}, {5, 4, 2, 3, 20}};
  // Of the 15 atom pairs, 5 are bonds, 6 are ends of angles, and 0-3 are the ends of the torsion
  // that got a term, which leaves these three. The pair 4-2 of the linear angle is left out here
  // as well, although it has no 1-3 row.
  EXPECT_EQ(rows(*ff->contribs[5], b.copies), long_range);

  auto plain = construct_3d_force_field(b.bounds, b.copies, 6, b.details, false);
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->contribs.size(), 4u);
  EXPECT_NE(dynamic_cast<const ExperimentalTorsionContrib*>(plain->contribs[0].get()), nullptr);
  // The linear angle's pair 4-2 returns, and the pairs around atom 2 are held at their lengths
  // instead of taking the 2 to 3 bounds.
  const std::vector<std::array<double, 5>> all_held{{0, 2, -1, -1, 100}, {4, 2, -1, -1, 100},
                                                    {1, 3, -1, -1, 100}, {1, 5, -1, -1, 100},
                                                    {3, 5, -1, -1, 100}, {0, 4, -1, -1, 100}};
  EXPECT_EQ(rows(*plain->contribs[2], b.copies), all_held);
}

// Calls the builder directly, so bad indices are reported by the individual terms with argument
// and bound. Through refine_3d_coordinates, a bad torsion atom or improper centre gives the plain
// "point index out of range".
TEST(RefinementField, BuilderErrors) {
  struct Case {
    const char* what;
    std::function<void(numeric::Points&, EtkdgDetails&)> change;
    std::string message;
  };
  // Six points make 6 the first invalid index. The -1 shows up as 2^64 - 1 after conversion to
  // unsigned, and the NaN coordinate of atom 0 makes the range of its bond NaN, which is refused
  // as bad bounds.
  const Case cases[] = {
      {"bond atom beyond the points", [](auto&, auto& d) { d.bonds[1] = {1, 7}; },
       "IndexOutOfRange { argument: J, index: 7, upper_bound: 6 }"},
      {"bond length that is no number", [](auto& c, auto&) { c.coords[0] = std::nan(""); }, "BadBounds"},
      {"negative angle atom", [](auto&, auto& d) { d.angles[2][0] = -1; },
       "index 18446744073709551615 exceeds the source unsigned index range"},
      {"angle atom beyond the points", [](auto&, auto& d) { d.angles[0][2] = 9; },
       "AngleIndexOutOfRange { argument: Third, index: 9, upper_bound: 6 }"},
      {"improper neighbour beyond the points", [](auto&, auto& d) { d.improper_atoms[0][3] = 9; },
       "IndexOutOfRange { argument: Fourth, index: 9, upper_bound: 6 }"},
      {"torsion atom beyond the points", [](auto&, auto& d) { d.exp_torsion_atoms[0][2] = 6; },
       "TorsionIndexOutOfRange { argument: Third, index: 6, upper_bound: 6 }"},
  };
  for (const Case& c : cases) {
    Branched b;
    c.change(b.copies, b.details);
    auto ff = construct_3d_force_field(b.bounds, b.copies, 6, b.details, true);
    ASSERT_FALSE(ff.has_value()) << c.what;
    EXPECT_EQ(ff.error().message(), c.message) << c.what;
  }
}

TEST(PlanarityField, ImpropersAndLinearAnglesOnly) {
  Branched b;
  auto ff = construct_3d_improper_force_field(b.copies, 6, b.details, std::vector<uint64_t>{0, 5});
  ASSERT_TRUE(ff.has_value()) << ff.error().message();
  ASSERT_EQ(ff->contribs.size(), 2u);
  EXPECT_EQ(dynamic_cast<const ImproperTorsionContrib&>(*ff->contribs[0]).terms.size(), 3u);
  const auto& linear = dynamic_cast<const forcefield::AngleConstraintTerm&>(*ff->contribs[1]).constraints;
  ASSERT_EQ(linear.size(), 1u);
  // Ten times the constant of 1 that the refinement field gives the same angle; this is the factor
  // 10 in the strain figures of the alkyne test.
  EXPECT_EQ(linear[0].force_constant, 10.0);
  EXPECT_EQ(ff->fixed_points, (std::vector<uint32_t>{0, 5}));

  // Six points are stored but five are announced, so the count is checked against the points.
  EXPECT_EQ(construct_3d_improper_force_field(b.copies, 5, b.details, {}).error().message(),
            "Wrong size metric matrix");
  EXPECT_EQ(
      construct_3d_improper_force_field(b.copies, 6, b.details, std::vector<uint64_t>{6}).error().message(),
      "bad fixed point index");
  // This angle isn't linear and would add no term, yet its centre is still range-checked. The
  // change comes last because it spoils the fixture for any later call.
  b.details.angles[0][1] = 6;
  EXPECT_EQ(construct_3d_improper_force_field(b.copies, 6, b.details, {}).error().message(),
            "point index out of range");
}

}  // namespace
}  // namespace brevantis::conformers::construction
