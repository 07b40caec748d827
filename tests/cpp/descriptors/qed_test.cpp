/*
 * Checks the QED inputs and the scoring built on them. Small molecules run through
 * qed_properties_of and have their integer-like properties compared; desirability and
 * qed_from_properties are then tested on plain numbers without a molecule.
 */
#include <gtest/gtest.h>

#include "descriptor_fixtures.hpp"
#include "descriptors/qed.hpp"

namespace brevantis::descriptors::qed {
namespace {

QedProperties properties_of(const char* smiles) {
  const auto m = testing::mol(smiles);
  auto p = qed_properties_of(m.topology(), m.coordinates(), m.properties());
  EXPECT_TRUE(p) << smiles << ": " << p.error().message();
  return *p;
}

TEST(Qed, PropertiesOfSmallMolecules) {
  // The enumerators index QedProperties::values, so their order must match it. Those not compared
  // below still hold their place: HBA is 2 only because MW and ALOGP come first.
  enum { MW, ALOGP, HBA, HBD, PSA, ROTB, AROM, ALERTS };
  struct Case {
    const char* smiles;
    double hba, hbd, rotb, arom, alerts;
  };
  const Case cases[] = {
      {"c1ccccc1", 0, 0, 0, 1, 0},
      {"C1CCCCC1", 0, 0, 0, 0, 0},  // aliphatic ring atoms go before the ring
                                    // count
      {"CI", 0, 0, 0, 0, 2},        // an alkyl iodide and an iodine: each alert counts once
      {"ICCI", 0, 0, 1, 0, 2},
      {"c1ccc2c(c1)CCCC2", 0, 0, 0, 1, 0},
      {"CC(=O)Nc1ccc(O)cc1", 2, 2, 1, 1, 1},  // a para-aminophenol
  };
  for (const Case& c : cases) {
    const QedProperties p = properties_of(c.smiles);
    EXPECT_EQ(p.values[HBA], c.hba) << c.smiles;
    EXPECT_EQ(p.values[HBD], c.hbd) << c.smiles;
    EXPECT_EQ(p.values[ROTB], c.rotb) << c.smiles;
    EXPECT_EQ(p.values[AROM], c.arom) << c.smiles;
    EXPECT_EQ(p.values[ALERTS], c.alerts) << c.smiles;
  }
}

TEST(Qed, DesirabilityIsUnclampedAndFlattensFarAboveTheCentre) {
  // Both exponentials vanish: d = A / DMAX.
  EXPECT_DOUBLE_EQ(desirability(0, 1e6), 2.817065973 / 104.9805561);
  for (size_t i = 0; i < 8; ++i) EXPECT_GT(desirability(i, 0.0), 0.0) << i;
  QedProperties zero;
  EXPECT_GT(qed_from_properties(zero), 0.0);
}

}  // namespace
}  // namespace brevantis::descriptors::qed
