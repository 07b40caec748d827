#pragma once

// The group of symmetry operations a Hall symbol generates: the lattice
// centring, an optional centre of inversion, up to four rotation generators
// and an optional origin shift, closed under composition.

#include <array>
#include <expected>
#include <string_view>
#include <vector>

#include "bio/bio_errors.hpp"

namespace brevantis::bio::spacegroup {

// Rotation and translation in units of 1/24 (the identity rotation is
// diag(24, 24, 24)); translations are reduced to 0..23.
struct SpaceGroupOp {
  std::array<std::array<int32_t, 3>, 3> rot{};
  std::array<int32_t, 3> tran{};

  static SpaceGroupOp identity();
  bool is_identity() const { return *this == identity(); }
  friend bool operator==(const SpaceGroupOp&, const SpaceGroupOp&) = default;
  friend auto operator<=>(const SpaceGroupOp&, const SpaceGroupOp&) = default;
};

// The identity first, then the operations in the order the closure finds them.
std::expected<std::vector<SpaceGroupOp>, SpaceGroupError> operations_from_hall(std::string_view hall);

}  // namespace brevantis::bio::spacegroup
