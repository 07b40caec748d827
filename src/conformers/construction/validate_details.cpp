/*
 * Refuses an `EtkdgDetails` record whose indices reach outside the atoms, stopping at the first
 * failed check. The two flags choose which lists are looked at; the angles are checked whatever
 * the flags say. The record is not changed.
 */
#include "conformers/construction/validate_details.hpp"

#include <cstdint>
#include <span>

namespace brevantis::conformers::construction {

namespace {

constexpr std::string_view kOutOfRange = "point index out of range";

// The records hold their entries in fixed-size arrays, so none can be too
// short: only the indices need checking.
bool in_range(std::span<const int32_t> indices, size_t atom_count) {
  // An empty span passes. With 5 atoms, indices 0 to 4 pass, while -1 and 5 are refused.
  for (int32_t i : indices) {
    if (i < 0 || static_cast<size_t>(i) >= atom_count) return false;
  }
  return true;
}

}  // namespace

std::expected<void, std::string_view> validate_etkdg_details(const EtkdgDetails& details, size_t atom_count,
                                                             bool impropers, bool torsions) {
  if (torsions) {
    if (details.exp_torsion_atoms.size() != details.exp_torsion_angles.size())
      return std::unexpected("torsion atom/angle size mismatch");
    for (const auto& atoms : details.exp_torsion_atoms) {
      if (!in_range(atoms, atom_count)) return std::unexpected(kOutOfRange);
    }
    for (const auto& bond : details.bonds) {
      if (!in_range(bond, atom_count)) return std::unexpected(kOutOfRange);
    }
    // An empty bitset passes, and so does one longer than the atom count; only a non-empty one
    // that leaves some atom without an entry is refused.
    if (!details.constrained_atoms.empty() && details.constrained_atoms.size() < atom_count)
      return std::unexpected("bad constrained atom bitset");
  }
  if (impropers) {
    for (const auto& record : details.improper_atoms) {
      if (!in_range(std::span<const int32_t>(record).first(4), atom_count))
        return std::unexpected(kOutOfRange);
    }
  }
  for (const auto& angle : details.angles) {
    if (!in_range(std::span<const int32_t>(angle).first(3), atom_count)) return std::unexpected(kOutOfRange);
  }
  return {};
}

}  // namespace brevantis::conformers::construction
