#pragma once

// The format of structure text from its first significant characters, and
// whether a CIF document holds a chemical component.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "bio/cif/document.hpp"

namespace brevantis::bio::read {

enum class DetectedFormat { Unknown, Pdb, Cif, Mmjson };

// Blanks and "#" comment lines are skipped; at least 9 bytes must remain
// from the significant character on.
DetectedFormat detect_format(std::string_view text);

// The block holding the component, or none for an mmCIF document.
std::optional<size_t> find_chem_comp_block(const std::vector<cif::Block>& blocks);

}  // namespace brevantis::bio::read
