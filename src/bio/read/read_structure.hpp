#pragma once

// Structure text and files of any supported format into a structure: by
// the requested format, by the file name's ending, or by the content.

#include <expected>
#include <string>
#include <string_view>

#include "bio/hierarchy.hpp"
#include "bio/mmcif/mmcif_errors.hpp"
#include "bio/read/read_errors.hpp"
#include "bio/source_ids.hpp"

namespace brevantis::bio::read {

struct BioReadParams {
  BioCoordinateFormat format = BioCoordinateFormat::Unknown;
  std::string source_name = "<string>";
};

std::expected<BioStructure, StructureDispatchError> read_structure_with_format(std::string_view text,
                                                                               std::string_view source_name,
                                                                               BioCoordinateFormat format);
std::expected<BioStructure, StructureReadError> read_structure_text(std::string_view text,
                                                                    const BioReadParams& params);
// mmCIF text named "<string>"; a parse failure is the stage CifDocument.
std::expected<BioStructure, mmcif::BioMmcifReadError> read_mmcif_str(std::string_view text);
// `Unknown` takes the format from the path's ending; the path is already
// expanded and names the input in messages.
std::expected<BioStructure, StructureReadError> read_structure_file(std::string_view path,
                                                                    BioCoordinateFormat format);

}  // namespace brevantis::bio::read
