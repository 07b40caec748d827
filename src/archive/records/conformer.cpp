/*
 * Compares conformers with coordinates taken as bit patterns and defines their coders.
 */
#include "archive/records/conformer.hpp"

#include <algorithm>
#include <bit>

namespace brevantis::archive::records {

namespace {

template <size_t K>
bool same_bits(const std::vector<std::array<double, K>>& a, const std::vector<std::array<double, K>>& b) {
  // The four-iterator form returns false for lists of different length. Within a point, equal NaN
  // patterns match, while 0.0 and -0.0 differ, unlike with ordinary double comparison.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
    for (size_t i = 0; i < K; ++i) {
      if (std::bit_cast<uint64_t>(p[i]) != std::bit_cast<uint64_t>(q[i])) return false;
    }
    return true;
  });
}

}  // namespace

bool operator==(const Conformer2& a, const Conformer2& b) {
  return a.id == b.id && same_bits(a.coords, b.coords) && a.props == b.props;
}

bool operator==(const Conformer3& a, const Conformer3& b) {
  // is_3d counts too, so equal coordinates alone are not enough.
  return a.id == b.id && same_bits(a.coords, b.coords) && a.is_3d == b.is_3d && a.props == b.props;
}

BV_RECORD_CODERS_DEFINE(Conformer2)
BV_RECORD_CODERS_DEFINE(Conformer3)

}  // namespace brevantis::archive::records
