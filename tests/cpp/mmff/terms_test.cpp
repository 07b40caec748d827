// The batched MMFF terms: hand-checked energies, analytic gradients against
// finite differences of the energy, and the address errors.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forcefield/force_field.hpp"
#include "mmff/terms.hpp"

namespace brevantis::mmff {
namespace {

using forcefield::ForceField;

// A force field over `coords` (three per point) holding one term.
struct OneTerm {
  // The force field's positions point into this buffer, so writing a coordinate moves the atom. It
  // must not be resized after construction, or the positions would dangle.
  std::vector<double> coords;
  ForceField ff{3};

  OneTerm(std::vector<double> xyz, std::unique_ptr<ForceFieldContrib> term) : coords(std::move(xyz)) {
    for (size_t p = 0; p + 2 < coords.size(); p += 3) ff.positions.emplace_back(coords.data() + p, 3);
    // EXPECT is used here and in the methods below because ASSERT needs a function that returns
    // void, which rules out constructors too.
    EXPECT_TRUE(ff.initialize_in_place().has_value());
    ff.contribs.push_back(std::move(term));
  }
  double energy() {
    // Coordinates may have changed since the last call; without the reset, cached distances would
    // describe the old geometry.
    EXPECT_TRUE(ff.reset_distance_cache().has_value());
    auto e = ff.calc_energy();
    EXPECT_TRUE(e.has_value()) << e.error().message();
    // NaN fails every comparison in the callers, so a failed evaluation cannot pass for an energy.
    return e.value_or(NAN);
  }
  std::vector<double> gradient() {
    EXPECT_TRUE(ff.reset_distance_cache().has_value());
    std::vector<double> g(coords.size(), 0.0);
    auto ok = ff.calc_grad(g, false);
    EXPECT_TRUE(ok.has_value()) << ok.error().message();
    return g;
  }
  // Central differences of the energy, coordinate by coordinate.
  std::vector<double> numeric_gradient(double h = 1e-6) {
    std::vector<double> g(coords.size());
    for (size_t c = 0; c < coords.size(); ++c) {
      // The saved value is written back after each pair of steps, so each derivative is taken at
      // the original geometry and no rounding error from adding and removing h builds up.
      const double keep = coords[c];
      coords[c] = keep + h;
      const double up = energy();
      coords[c] = keep - h;
      const double down = energy();
      coords[c] = keep;
      g[c] = (up - down) / (2 * h);
    }
    return g;
  }
};

// A bent, non-planar four-atom arrangement shared by the gradient cases.
const std::vector<double> kFourAtoms{0.1, 1.2, 0.3, 0.0, 0.0, 0.0, 1.45, 0.1, -0.2, 1.9, 1.1, 0.8};

// Covers both directions: bond 0-1 is about 1.24 long against a rest length of 1.1, bond 1-2 about
// 1.47 against 1.6.
std::unique_ptr<ForceFieldContrib> bond() {
  auto t = std::make_unique<MmffBondStretchContrib>();
  t->push(0, 1, 1.1, 4.5);
  t->push(1, 2, 1.6, 5.0);
  return t;
}
// The flag applies to the first entry only, so the linear case also checks a batch that mixes both
// angle formulas.
std::unique_ptr<ForceFieldContrib> angle(bool linear) {
  auto t = std::make_unique<MmffAngleBendContrib>();
  t->push(0, 1, 2, linear, 108.0, 0.7);
  t->push(1, 2, 3, false, 120.0, 0.5);
  return t;
}
std::unique_ptr<ForceFieldContrib> stretch_bend() {
  auto t = std::make_unique<MmffStretchBendContrib>();
  t->push(0, 1, 2, 1.1, 1.5, 109.5, 0.2, 0.4);
  return t;
}
// Atom 1 is the centre and stays in second place; atoms 3, 2 and 0 each take a turn in last place,
// as the one measured against the plane of the others.
std::unique_ptr<ForceFieldContrib> oop() {
  auto t = std::make_unique<MmffOopContrib>();
  t->push(0, 1, 2, 3, 0.04);
  t->push(0, 1, 3, 2, 0.04);
  t->push(2, 1, 3, 0, 0.04);
  return t;
}
std::unique_ptr<ForceFieldContrib> torsion() {
  auto t = std::make_unique<MmffTorsionContrib>();
  t->push(0, 1, 2, 3, 0.3, -1.2, 0.8);
  return t;
}
// The third argument selects the parts of a pair: 1 is van der Waals, 2 electrostatics, 3 both.
// The three entries cover each choice, and the first is also a 1-4 pair. Code 1 is the constant
// dielectric, 2 the distance-dependent one.
std::unique_ptr<ForceFieldContrib> nonbonded(uint8_t code) {
  auto t = std::make_unique<MmffNonbondedContrib>();
  t->push(0, 3, 3, 3.2, 0.05, -0.12, 1, code);
  t->push(0, 2, 1, 2.9, 0.04, 0.0, 0, 0);
  t->push(1, 3, 2, 0.0, 0.0, 0.3, 0, code);
  return t;
}
std::unique_ptr<ForceFieldContrib> electrostatic() {
  auto t = std::make_unique<MmffEleContrib>();
  EXPECT_TRUE(forcefield::kernel::push_pair_term(t->columns, 4, 0, 3, -0.2).has_value());
  EXPECT_TRUE(forcefield::kernel::push_pair_term(t->columns, 4, 1, 2, 0.1).has_value());
  // The push takes neither setting, so the second pair is turned into a 1-4 pair with distance
  // dielectric by writing its columns directly.
  t->columns.is_1_4[1] = 1;
  t->columns.dielectric[1] = 2;
  return t;
}

TEST(MmffTerms, AnalyticGradientsMatchFiniteDifferences) {
  // Factories are stored instead of terms because each OneTerm takes ownership of the term it is
  // given.
  const std::vector<std::pair<std::string, std::function<std::unique_ptr<ForceFieldContrib>()>>> cases{
      {"bond", bond},
      {"angle", [] { return angle(false); }},
      {"linear angle", [] { return angle(true); }},
      {"stretch-bend", stretch_bend},
      {"out-of-plane", oop},
      {"torsion", torsion},
      {"non-bonded, constant dielectric", [] { return nonbonded(1); }},
      {"non-bonded, distance dielectric", [] { return nonbonded(2); }},
      {"stand-alone electrostatics", electrostatic},
  };
  for (const auto& [name, make] : cases) {
    OneTerm t(kFourAtoms, make());
    const auto analytic = t.gradient();
    const auto numeric = t.numeric_gradient();
    // A term that evaluated to zero everywhere would pass the gradient comparison trivially; this
    // rules it out.
    EXPECT_GT(std::abs(t.energy()), 1e-6) << name;
    for (size_t c = 0; c < analytic.size(); ++c) {
      // The tolerance is absolute up to magnitude 1 and relative above it: a component of 200 may
      // be off by 0.002.
      EXPECT_NEAR(analytic[c], numeric[c], 1e-5 * std::max(1.0, std::abs(numeric[c])))
          << name << " coord " << c;
    }
    // A clone evaluates the same.
    const double once = t.energy();
    // The original term stays in place, so an equal clone must exactly double the energy, within
    // rounding.
    t.ff.contribs.push_back(t.ff.contribs[0]->clone_box());
    EXPECT_NEAR(t.energy(), 2 * once, 1e-9 * std::abs(once)) << name;
  }
}

TEST(MmffTerms, HandCheckedEnergies) {
  // Bond of kb 5 stretched by 0.1 over r0 1.0.
  {
    OneTerm t({0, 0, 0, 1.1, 0, 0}, [] {
      auto b = std::make_unique<MmffBondStretchContrib>();
      b->push(0, 1, 1.0, 5.0);
      return b;
    }());
    const double dr = 0.1;
    // With dr = 0.1 the bracket is 1 - 0.2 + 0.0233, so the energy is about 2.9626.
    EXPECT_NEAR(t.energy(), 71.96625 * 5.0 * dr * dr * (1 - 2 * dr + 7.0 / 3.0 * dr * dr), 1e-12);
    t.coords[3] = 1.0;  // at rest: no energy, no force
    EXPECT_NEAR(t.energy(), 0.0, 1e-15);
    for (double g : t.gradient()) EXPECT_NEAR(g, 0.0, 1e-12);
  }
  // Angle of ka 0.5, theta0 100 at 90 degrees: dtheta = -10.
  {
    OneTerm t({1, 0, 0, 0, 0, 0, 0, 1, 0}, [] {
      auto a = std::make_unique<MmffAngleBendContrib>();
      a->push(0, 1, 2, false, 100.0, 0.5);
      a->push(0, 1, 2, true, 180.0, 0.5);
      return a;
    }());
    // The cubic correction has the opposite sign to dtheta, so closing the angle by 10 degrees
    // raises the energy: 1.0961 * 1.0698 is about 1.1726. The linear entry uses 1 + cos(theta)
    // instead, and as cos(90) is 0 it adds the full 143.9325 * 0.5.
    const double bend = 0.021922173386725217 * 0.5 * 100.0 * (1 + 0.006981317 * 10.0);
    EXPECT_NEAR(t.energy(), bend + 143.9325 * 0.5, 1e-9);
  }
  // Linear entry at 180 degrees costs nothing.
  {
    OneTerm t({-1, 0, 0, 0, 0, 0, 1, 0, 0}, [] {
      auto a = std::make_unique<MmffAngleBendContrib>();
      a->push(0, 1, 2, true, 180.0, 0.5);
      return a;
    }());
    EXPECT_NEAR(t.energy(), 0.0, 1e-12);
  }
  // Charges +1 and -1 at 1.95: -332.0716 / 2; three quarters of that as 1-4.
  {
    OneTerm t({0, 0, 0, 1.95, 0, 0}, [] {
      auto n = std::make_unique<MmffNonbondedContrib>();
      n->push(0, 1, 2, 0.0, 0.0, -1.0, 0, 1);
      return n;
    }());
    // The Coulomb term divides by R + 0.05, and 1.95 makes that exactly 2.
    EXPECT_NEAR(t.energy(), -166.0358, 1e-9);
    // The flag is changed on the stored term, so charges and distance stay the same and only the
    // 0.75 scaling differs.
    static_cast<MmffNonbondedContrib&>(*t.ff.contribs[0]).is_1_4[0] = 1;
    EXPECT_NEAR(t.energy(), -124.52685, 1e-9);
  }
  // Van der Waals at R = R* is -epsilon.
  {
    OneTerm t({0, 0, 0, 3.5, 0, 0}, [] {
      auto n = std::make_unique<MmffNonbondedContrib>();
      n->push(0, 1, 1, 3.5, 0.07, 0.0, 0, 0);
      return n;
    }());
    // At R = R* both buffered ratios are 1, which leaves epsilon * 1 * (1 - 2).
    EXPECT_NEAR(t.energy(), -0.07, 1e-12);
  }
  // Three collinear torsion atoms: the dihedral counts as 90 degrees.
  {
    OneTerm t({0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0}, torsion());
    // With a cosine of 0, the onefold and threefold parts count once and the twofold part twice:
    // 0.5 * (0.3 - 2.4 + 0.8) = -0.65.
    EXPECT_NEAR(t.energy(), 0.5 * (0.3 + 2 * -1.2 + 0.8), 1e-12);
    // Collinear atoms give a cross product of length zero, and dividing by it would spread NaN or
    // infinity through the gradient.
    for (double g : t.gradient()) EXPECT_TRUE(std::isfinite(g));
  }
  // Planar out-of-plane arrangement: chi = 0.
  {
    OneTerm t({1, 0, 0, 0, 0, 0, 0, 1, 0, -1, -1, 0}, oop());
    EXPECT_NEAR(t.energy(), 0.0, 1e-12);
  }
  // Code 2 and code 1 agree where R + 0.05 = 1.
  {
    // The constant dielectric divides by R + 0.05 and the distance one by its square; at 0.95 both
    // divisors are 1.
    auto pair = [](uint8_t code) {
      OneTerm t({0, 0, 0, 0.95, 0, 0}, [code] {
        auto n = std::make_unique<MmffNonbondedContrib>();
        n->push(0, 1, 2, 0.0, 0.0, 0.4, 0, code);
        return n;
      }());
      return t.energy();
    };
    EXPECT_NEAR(pair(1), pair(2), 1e-12);
  }
}

TEST(MmffTerms, CoincidentAtomsArePushedApart) {
  OneTerm bonded({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, [] {
    auto b = std::make_unique<MmffBondStretchContrib>();
    b->push(0, 1, 1.0, 4.0);
    return b;
  }());
  // At zero distance there is no direction to push along, so each coordinate gets a fixed 0.01 *
  // kb, here 0.04, with opposite signs on the two atoms.
  EXPECT_EQ(bonded.gradient(), (std::vector<double>{0.04, 0.04, 0.04, -0.04, -0.04, -0.04}));

  OneTerm pair({0, 0, 0, 0, 0, 0}, [] {
    auto n = std::make_unique<MmffNonbondedContrib>();
    n->push(0, 1, 3, 3.0, 0.05, 0.2, 0, 1);
    return n;
  }());
  EXPECT_TRUE(std::isfinite(pair.energy()));
  const auto g = pair.gradient();
  // The pair carries both parts, and their fixed pushes of 0.03 and 0.02 add up. Index 5 is the z
  // coordinate of the second atom, which gets the opposite sign.
  EXPECT_NEAR(g[0], 0.03 + 0.02, 1e-12);
  EXPECT_NEAR(g[5], -0.05, 1e-12);
}

TEST(MmffTerms, AddressesOutsideThePositionsFail) {
  auto t = std::make_unique<MmffTorsionContrib>();
  t->push(0, 1, 2, 3, 0.0, 1.0, 0.0);
  t->atom4[0] = -1;
  OneTerm tors(kFourAtoms, std::move(t));
  auto e = tors.ff.calc_energy();
  ASSERT_FALSE(e.has_value());
  // Building the term and the force field succeeds; the index is checked on evaluation. The length
  // is in coordinates, so four atoms give 12.
  EXPECT_EQ(e.error().message(), "TorsionAddressOutsideDefinedSource { index: -1, buffer_len: 12 }");

  auto o = std::make_unique<MmffOopContrib>();
  o->push(0, 1, 2, 7, 0.1);
  OneTerm bent(kFourAtoms, std::move(o));
  auto oe = bent.ff.calc_energy();
  ASSERT_FALSE(oe.has_value());
  EXPECT_EQ(oe.error().message(), "OopAddressOutsideDefinedSource { index: 7, buffer_len: 12 }");

  std::vector<double> g(12);
  std::array<double, 3> z{};
  // Of the atom indices 0, 1, 4 and 2, the third is one past the last of four points; the error
  // gives its place counted from 0, hence position 2.
  auto rows = torsion_angle::add_torsion_gradient(z, z, z, z, z, z, g, 4, 0, 1, 4, 2, 1, 1, 1, 1);
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error().position, 2);
  EXPECT_EQ(rows.error().index, 4u);
}

}  // namespace
}  // namespace brevantis::mmff
