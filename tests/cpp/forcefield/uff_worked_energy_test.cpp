#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "forcefield/uff/builder.hpp"
#include "uff_fixtures.hpp"

namespace brevantis::forcefield::uff {
namespace {

// N-methylacetamide with its hydrogens, on coordinates of one embedded
// conformer written to four decimals. Atoms: H C H H N H C O C H H H.
struct Nma : testing::Molecule {
  Nma() : testing::Molecule("[H]C([H])([H])N([H])C(=O)C([H])([H])[H]") {
    rows = {{-2.2307, -1.4573, -0.2777}, {-1.8582, -0.4554, 0.0264},  {-1.9105, -0.3708, 1.1227},
            {-2.5263, 0.3676, -0.3643},  {-0.5456, -0.1476, -0.5170}, {-0.3782, -0.0965, -1.5621},
            {0.5136, 0.0848, 0.3613},    {0.3187, 0.0250, 1.6031},    {1.9117, 0.4109, -0.0722},
            {2.5820, -0.3510, 0.3156},   {2.1374, 1.3549, 0.5052},    {1.9860, 0.6354, -1.1411}};
  }
  ForceField field() {
    std::vector<UffDiagnostic> diagnostics;
    auto ff = builder::construct_uff_force_field_for_conformer(topology(), rows, 0, valence(), std::nullopt,
                                                               rings(), testing::options(), diagnostics);
    EXPECT_TRUE(ff) << ff.error().message();
    EXPECT_TRUE(ff->initialize_in_place());
    return std::move(*ff);
  }
};

template <class T>
const T* find_term(const ForceField& ff, auto pred) {
  for (const auto& c : ff.contribs) {
    if (const auto* t = dynamic_cast<const T*>(c.get()); t && pred(*t)) return t;
  }
  return nullptr;
}

// The sums per term kind against an independent evaluation of the same
// formulas on the same rows.
TEST(UffWorkedMolecule, EnergyPerTermKind) {
  Nma m;
  ForceField ff = m.field();
  std::vector<double> per_term;
  const double total = ff.calc_energy(&per_term).value();
  ASSERT_EQ(per_term.size(), ff.contribs.size());
  std::map<std::string, double> sums;
  std::map<std::string, int> counts;
  for (size_t t = 0; t < per_term.size(); ++t) {
    const auto& c = *ff.contribs[t];
    const std::string kind = dynamic_cast<const UffBondStretchContrib*>(&c) ? "bond"
                             : dynamic_cast<const UffAngleBendContrib*>(&c) ? "angle"
                             : dynamic_cast<const UffTorsionContrib*>(&c)   ? "torsion"
                             : dynamic_cast<const UffInversionContrib*>(&c) ? "inversion"
                             : dynamic_cast<const UffVdwContrib*>(&c)       ? "vdw"
                                                                            : typeid(c).name();
    sums[kind] += per_term[t];
    ++counts[kind];
  }
  // 11 bonds; 6 angles at each sp3 carbon and 3 at N and at the carbonyl C;
  // torsions about N-CH3 (3 x 2), N-C(O) (2 x 2) and C(O)-CH3 (2 x 3); three
  // inversions each at N and the carbonyl C; every pair three or more bonds
  // apart, 1-4 pairs included (66 pairs less 11 bonded and 18 angle ends).
  EXPECT_EQ(counts, (std::map<std::string, int>{
                        {"bond", 11}, {"angle", 18}, {"torsion", 16}, {"inversion", 6}, {"vdw", 37}}));
  EXPECT_NEAR(sums["bond"], 1.15791466294, 1e-9);
  EXPECT_NEAR(sums["angle"], 4.84867148539, 1e-9);
  EXPECT_NEAR(sums["torsion"], 2.0083477982, 1e-9);
  EXPECT_NEAR(sums["inversion"], 0.0, 1e-8);  // the embedding keeps both sp2 centres flat
  EXPECT_NEAR(sums["vdw"], 4.52169648854, 1e-9);
  EXPECT_NEAR(total, 12.5366304355, 1e-8);
}

TEST(UffWorkedMolecule, HandCheckedTerms) {
  Nma m;
  ForceField ff = m.field();
  std::vector<double> per_term;
  ASSERT_TRUE(ff.calc_energy(&per_term));
  auto energy_of = [&](const ForceFieldContrib* term) {
    for (size_t t = 0; t < ff.contribs.size(); ++t) {
      if (ff.contribs[t].get() == term) return per_term[t];
    }
    ADD_FAILURE() << "term not in the field";
    return 0.0;
  };

  // C=O, C_R-O_R of order 2: r_BO = -0.1332 (0.729 + 0.68) ln 2 = -0.130089,
  // r_EN = 0.729 0.68 (sqrt 5.343 - sqrt 8.741)^2 / (5.343 0.729 + 8.741 0.68)
  // = 0.020962, r0 = 1.409 - 0.130089 - 0.020962 = 1.257949;
  // kb = 664.12 1.912 2.3 / r0^3 = 1467.147. The bond is 1.258423 long.
  const auto* co =
      find_term<UffBondStretchContrib>(ff, [](const auto& b) { return b.idx1 == 6 && b.idx2 == 7; });
  ASSERT_NE(co, nullptr);
  EXPECT_NEAR(co->rest_length, 1.2579485, 1e-7);
  EXPECT_NEAR(co->force_constant, 1467.1472, 1e-4);
  EXPECT_NEAR(energy_of(co), 1.65385e-4, 1e-9);

  // C-N-C at the sp2 nitrogen (trigonal form): r_CN(methyl) = 1.450075,
  // r_NC(carbonyl) = 1.422196, r_ik = 2.487499 at 120 degrees,
  // ka = 664.12 1.912^2 / r_ik^5 (3 r_ij r_jk 0.75 + r_ik^2 / 2) = 197.1565;
  // at 119.0375 degrees E = ka (1 - cos 3 theta) / 9 = 0.0278128.
  const auto* cnc = find_term<UffAngleBendContrib>(
      ff, [](const auto& a) { return a.idx2 == 4 && a.idx1 == 1 && a.idx3 == 6; });
  ASSERT_NE(cnc, nullptr);
  EXPECT_EQ(cnc->order, 3u);
  EXPECT_NEAR(cnc->force_constant, 197.1565, 1e-4);
  EXPECT_NEAR(energy_of(cnc), 0.0278128, 1e-7);

  // The amide bond: both ends sp2, order 1, so the bond's barrier is
  // 5 sqrt(2 2) (1 + 4.18 ln 1) = 10, shared by its four torsions.
  const auto* amide = find_term<UffTorsionContrib>(
      ff, [](const auto& t) { return (t.idx2 == 4 && t.idx3 == 6) || (t.idx2 == 6 && t.idx3 == 4); });
  ASSERT_NE(amide, nullptr);
  EXPECT_DOUBLE_EQ(amide->force_constant, 2.5);
  EXPECT_EQ(amide->order, 2u);
  EXPECT_EQ(amide->cos_term, 1.0);

  // The carbonyl carbon's inversions are stiffer than the nitrogen's.
  const auto* at_c = find_term<UffInversionContrib>(ff, [](const auto& t) { return t.idx2 == 6; });
  const auto* at_n = find_term<UffInversionContrib>(ff, [](const auto& t) { return t.idx2 == 4; });
  ASSERT_NE(at_c, nullptr);
  ASSERT_NE(at_n, nullptr);
  EXPECT_DOUBLE_EQ(at_c->force_constant, 50.0 / 3.0);
  EXPECT_DOUBLE_EQ(at_n->force_constant, 2.0);
}

}  // namespace
}  // namespace brevantis::forcefield::uff
