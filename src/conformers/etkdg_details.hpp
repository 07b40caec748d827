#pragma once

// The torsion and geometry knowledge of one fragment that the bounds stage
// and the torsion-preference stage collect for the 3D refinement force
// field. Index fields are signed: every reader range-checks them itself.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace brevantis::conformers {

// An amide or ester path whose torsion the bounds fixed: true forces trans,
// false cis, absent leaves it free.
struct ForcedAmideEsterTorsion {
  std::array<uint64_t, 4> atoms{};
  std::optional<bool> trans;
};

// The six-term Fourier series of one torsion: s_m and V_m for m = 1..6.
struct TorsionFourierTerms {
  std::array<int32_t, 6> signs{};
  std::array<double, 6> force_constants{};
};

// first neighbour, centre, second neighbour, third neighbour, the centre's
// atomic number, 1 when the centre is a carbon bound to an sp2 oxygen.
using ImproperAtoms = std::array<int32_t, 6>;

// outer atom of the earlier bond, shared atom, outer atom of the later bond,
// 1 when the angle must be linear.
using DetailsAngle = std::array<int32_t, 4>;

struct EtkdgDetails {
  std::vector<ForcedAmideEsterTorsion> forced_amide_ester_torsions;
  std::vector<std::array<int32_t, 4>> exp_torsion_atoms;
  std::vector<TorsionFourierTerms> exp_torsion_angles;  // parallel to exp_torsion_atoms
  std::vector<ImproperAtoms> improper_atoms;
  std::vector<std::array<int32_t, 2>> bonds;
  std::vector<DetailsAngle> angles;
  std::vector<uint8_t> constrained_atoms;  // empty, or one flag per atom of the molecule
  double bounds_mat_force_scaling = 1.0;
};

}  // namespace brevantis::conformers
