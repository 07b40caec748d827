/*
 * Returns the first reason why a details record cannot be indexed by atom, or nothing when it
 * passes. Torsion data comes first, then impropers, then angles, so a record that fails in several
 * places reports the earliest in that order.
 */
#include <algorithm>

#include "conformers/construction/validate_details.hpp"

namespace brevantis::conformers::construction {

namespace {

// `count` must not exceed N, since the range ends at `begin() + count`.
template <size_t N>
bool in_range(const std::array<int32_t, N>& indices, size_t count, uint64_t n) {
  return std::all_of(indices.begin(), indices.begin() + count,
                     [n](int32_t i) { return i >= 0 && static_cast<uint64_t>(i) < n; });
}

}  // namespace

// The records hold fixed-size arrays, so the length checks of torsion terms,
// improper records and angles always pass.
std::expected<void, std::string_view> validate_etkdg_details(const EtkdgDetails& details, uint64_t atom_count,
                                                             bool improper, bool torsion) {
  constexpr std::string_view kRange = "point index out of range";
  if (torsion) {
    if (details.exp_torsion_atoms.size() != details.exp_torsion_angles.size())
      return std::unexpected("torsion atom/angle size mismatch");
    for (const auto& t : details.exp_torsion_atoms) {
      if (!in_range(t, 4, atom_count)) return std::unexpected(kRange);
    }
    for (const auto& b : details.bonds) {
      if (!in_range(b, 2, atom_count)) return std::unexpected(kRange);
    }
    if (!details.constrained_atoms.empty() && details.constrained_atoms.size() < atom_count)
      return std::unexpected("bad constrained atom bitset");
  }
  if (improper) {
    for (const auto& r : details.improper_atoms) {
      // Only the four leading entries are indices here, and three in an angle below; entries after
      // them are not held to the atom count.
      if (!in_range(r, 4, atom_count)) return std::unexpected(kRange);
    }
  }
  for (const auto& a : details.angles) {
    if (!in_range(a, 3, atom_count)) return std::unexpected(kRange);
  }
  return {};
}

}  // namespace brevantis::conformers::construction
