#pragma once

// What each bond order counts for, the one table every area reads: its
// contribution to the valence of an end atom, and the whole number of
// shared pairs where it has one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/codes.hpp"

namespace brevantis::model {

// Each bond order's valence contribution in half units, by order code, so
// that sums stay whole; kNoHalfContribution for the orders without one,
// kDativeHalves for those that count only at their end atom.
inline constexpr int8_t kNoHalfContribution = -1, kDativeHalves = -2;
inline constexpr std::array<int8_t, kBondOrderNames.size()> kHalfContribution{
    0,
    2,
    4,
    6,
    8,
    10,
    12,  // unspecified, single .. hextuple
    3,
    5,
    7,
    9,
    11,  // one-and-a-half .. five-and-a-half
    3,
    0,
    0,  // aromatic, ionic, hydrogen
    kNoHalfContribution,
    kDativeHalves,
    kDativeHalves,  // three-centre, dative-one, dative
    kNoHalfContribution,
    kNoHalfContribution,
    kNoHalfContribution,  // left/right dative, other
    0,                    // zero
};

// A bond's contribution to one of its atoms in half valence units;
// negative where the order has none. Summed as integers, every partial sum
// is exactly the one the contributions give as doubles.
constexpr int32_t half_contribution(BondOrder order, bool atom_is_end) {
  const auto code = static_cast<size_t>(order);
  if (code >= kHalfContribution.size()) return kNoHalfContribution;
  const int8_t c = kHalfContribution[code];
  if (c == kDativeHalves) return atom_is_end ? 2 : 0;
  return c;
}

// The same in valence units; none where the order has none. A dative bond
// counts one at its end atom, which is the order it has as a bond.
constexpr std::optional<double> bond_valence_contribution(BondOrder order, bool atom_is_end) {
  const int32_t halves = half_contribution(order, atom_is_end);
  if (halves < 0) return std::nullopt;
  return halves / 2.0;
}

// Single to hextuple: the number of shared electron pairs; none for every
// other order.
constexpr std::optional<int32_t> whole_bond_order(BondOrder order) {
  if (order < BondOrder::Single || order > BondOrder::Hextuple) return std::nullopt;
  return static_cast<int32_t>(order);
}

}  // namespace brevantis::model
