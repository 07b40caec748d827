#pragma once

// Reading mmJSON text (the JSON form of mmCIF data) into the same CIF
// document the CIF parser builds, so that one mmCIF reader serves both.

#include <expected>
#include <string_view>

#include "bio/cif/document.hpp"
#include "bio/mmjson/mmjson_errors.hpp"

namespace brevantis::bio::mmjson {

// Blocks from the "data_" members of the root object, categories from their
// members, items from the category's columns: one row gives pairs, more give
// a loop. Values carry line and column 0. No partial document on failure.
std::expected<cif::Document, CifDocumentError> read_document(std::string_view text,
                                                             std::string_view source_name);

}  // namespace brevantis::bio::mmjson
