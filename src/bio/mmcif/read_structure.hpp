#pragma once

// Reading an mmCIF document into a structure, stage by stage. A failure
// names its stage and carries the stage's own error; nothing partial is
// returned.

#include <expected>

#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif/mmcif_errors.hpp"

namespace brevantis::bio::mmcif {

std::expected<BioStructure, BioMmcifReadError> read_structure(const cif::Document& document);

// The coordinate block: the first, unless a later block holds atom sites.
std::expected<const cif::Block*, MmcifDocumentError> coordinate_block(const cif::Document& document);

}  // namespace brevantis::bio::mmcif
