#pragma once

// Mirroring the configuration of one atom: tetrahedral tags swap, and
// permutation-numbered centres map their number through the inversion
// table of their geometry.

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "stereo/stereo_errors.hpp"
#include "model/atom.hpp"

namespace brevantis::stereo {

// Index: the current permutation number; value: the number after inversion.
inline constexpr std::array<uint32_t, 3> kTetrahedralInversion{0, 2, 1};
inline constexpr std::array<uint32_t, 21> kTrigonalBipyramidalInversion{
    0, 2, 1, 4, 3, 6, 5, 8, 7, 11, 12, 9, 10, 14, 13, 20, 19, 18, 17, 16, 15};
inline constexpr std::array<uint32_t, 31> kOctahedralInversion{0,  2,  1,  16, 14, 15, 18, 17, 10, 11, 8,
                                                               9,  13, 12, 4,  5,  3,  7,  6,  24, 23, 22,
                                                               21, 20, 19, 30, 29, 28, 27, 26, 25};

// Mirrors the atom in place. True when the atom now carries an inverted
// configuration; tags without a mirror form (Unspecified, Other, Allene,
// SquarePlanar) are left alone and give false. On error the atom is
// unchanged.
std::expected<bool, StereoOrderError> invert_chirality(model::Atom& atom);

// Maps the atom's permutation number through `table` (numbers past the
// table become 0), in the "_chiralPermutation" property and the typed field
// alike; the tag is not changed. True when the new number is not 0. When
// both hold a number and they differ, nothing changes and the conflict is
// reported.
std::expected<bool, StereoOrderError> invert_permutation_chirality(model::Atom& atom,
                                                                         std::span<const uint32_t> table);

}  // namespace brevantis::stereo
