#pragma once

// The check of a details record before the refinement force field builds
// terms from it: every index it names must lie below the atom count.

#include <cstddef>
#include <expected>
#include <string_view>

#include "conformers/etkdg_details.hpp"

namespace brevantis::conformers::construction {

// Nothing, or the fixed message of the first fault. The torsion flag checks
// the torsions, bonds and constrained atoms; the improper flag the improper
// records; angles are always checked.
std::expected<void, std::string_view> validate_etkdg_details(const EtkdgDetails& details, size_t atom_count,
                                                             bool impropers, bool torsions);

}  // namespace brevantis::conformers::construction
