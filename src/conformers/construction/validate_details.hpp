#pragma once

// The check of an `EtkdgDetails` record before a force field is built from
// it: every index below the atom count, parallel lists of equal length.

#include <cstdint>
#include <expected>
#include <string_view>

#include "conformers/etkdg_details.hpp"

namespace brevantis::conformers::construction {

// Nothing, or the fixed message of the first failed check. The improper flag
// adds the improper records (and asks for the linear flag of every angle);
// the torsion flag adds the torsions, the bonds and the constrained atoms.
std::expected<void, std::string_view> validate_etkdg_details(const EtkdgDetails& details, uint64_t atom_count,
                                                             bool improper, bool torsion);

}  // namespace brevantis::conformers::construction
