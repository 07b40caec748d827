#pragma once

// Biological assemblies of an mmCIF coordinate block with their generators
// and operators, as the file states them (nothing is applied).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif/mmcif_errors.hpp"

namespace brevantis::bio::mmcif {

std::expected<std::vector<BioAssembly>, AssemblyReadError> read_assemblies(const cif::Block& block);
// The operators an expression such as "1-3", "(1,2)" or "A" names, in its
// order; a name without an operator is skipped. A range yields only the
// numbers that name operators, so its width costs nothing.
std::expected<std::vector<BioAssemblyOperator>, AssemblyOperationRangeError> select_operators(
    std::string_view expression, const std::vector<BioAssemblyOperator>& operators);

}  // namespace brevantis::bio::mmcif
