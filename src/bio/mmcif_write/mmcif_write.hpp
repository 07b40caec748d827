#pragma once

// A structure as mmCIF: one data block whose categories are built in a
// fixed order, each under a group flag of the options, then written as
// text with the block line and separator lines between categories.

#include <expected>
#include <string>
#include <string_view>

#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif_write/mmcif_write_errors.hpp"
#include "bio/mmcif_write/params.hpp"

namespace brevantis::bio::mmcif_write {

std::expected<cif::Document, BioMmcifWriteError> build_mmcif_document(const BioStructure& structure,
                                                                      const BioMmcifWriteParams& params);
std::expected<std::string, BioMmcifWriteError> write_mmcif_text(const BioStructure& structure,
                                                                const BioMmcifWriteParams& params = {});
// Builds the whole text first; a failure leaves any existing file as it was.
std::expected<void, BioMmcifWriteError> write_mmcif_file(const BioStructure& structure, std::string_view path,
                                                         const BioMmcifWriteParams& params = {});

}  // namespace brevantis::bio::mmcif_write
