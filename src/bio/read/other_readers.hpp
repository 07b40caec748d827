#pragma once

// The mmJSON and chemical-component readers as the structure dispatcher
// calls them. Their failures are held whole, whatever their type.

#include <expected>
#include <vector>
#include <string_view>

#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"
#include "diagnostics/any_error.hpp"

namespace brevantis::bio::read {

std::expected<cif::Document, AnyError> read_mmjson_document(std::string_view text, std::string_view source_name);
std::expected<BioStructure, AnyError> read_chem_comp(const cif::Block& block);
// The chemical component of a document's blocks: the block the finder picks,
// or NotChemComp when none qualifies.
std::expected<BioStructure, AnyError> read_chem_comp_document(const std::vector<cif::Block>& blocks);

}  // namespace brevantis::bio::read
