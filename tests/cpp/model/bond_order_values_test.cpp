/*
 * Checks what a bond order adds to the valence of the atoms at its two ends, with a loop over the
 * codes for the whole orders and a table for the rest. One function counts in halves and the other
 * returns a double.
 */
#include "model/bond_order_values.hpp"

#include <gtest/gtest.h>

namespace brevantis::model {
namespace {

// The whole orders are exactly single to hextuple, and each counts its
// number of pairs at both ends.
TEST(BondOrderValues, WholeOrdersCountTheirPairsAtBothEnds) {
  // Relies on the codes running from 0 without gaps, one for each name.
  for (uint8_t code = 0; code < kBondOrderNames.size(); ++code) {
    const auto order = static_cast<BondOrder>(code);
    const std::optional<int32_t> whole = whole_bond_order(order);
    EXPECT_EQ(whole.has_value(), order >= BondOrder::Single && order <= BondOrder::Hextuple) << enum_name(order);
    if (!whole) continue;
    // A double bond gives 4 halves at its begin atom and 2.0 at its end atom; the flag picks the
    // end.
    EXPECT_EQ(half_contribution(order, false), 2 * *whole) << enum_name(order);
    EXPECT_EQ(bond_valence_contribution(order, true), static_cast<double>(*whole)) << enum_name(order);
  }
}

TEST(BondOrderValues, ContributionsOfTheOtherOrders) {
  struct Case {
    BondOrder order;
    std::optional<double> at_begin, at_end;
  };
  const Case cases[] = {
      {BondOrder::Unspecified, 0.0, 0.0},  {BondOrder::Aromatic, 1.5, 1.5},     {BondOrder::OneAndHalf, 1.5, 1.5},
      {BondOrder::FiveAndHalf, 5.5, 5.5},  {BondOrder::Ionic, 0.0, 0.0},        {BondOrder::Zero, 0.0, 0.0},
      {BondOrder::Dative, 0.0, 1.0},       {BondOrder::DativeOne, 0.0, 1.0},    {BondOrder::ThreeCenter, {}, {}},
      {BondOrder::DativeLeft, {}, {}},     {BondOrder::Other, {}, {}},
  };
  // An empty optional means no defined contribution, which is distinct from the 0.0 of Ionic.
  for (const Case& c : cases) {
    EXPECT_EQ(bond_valence_contribution(c.order, false), c.at_begin) << enum_name(c.order);
    EXPECT_EQ(bond_valence_contribution(c.order, true), c.at_end) << enum_name(c.order);
  }
  EXPECT_EQ(half_contribution(static_cast<BondOrder>(kBondOrderNames.size()), true), kNoHalfContribution);
}

}  // namespace
}  // namespace brevantis::model
