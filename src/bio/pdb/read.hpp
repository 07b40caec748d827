#pragma once

// Reading the text of a PDB coordinate file into a validated structure.

#include <cstdint>
#include <expected>
#include <string_view>

#include "bio/bio_errors.hpp"
#include "bio/hierarchy.hpp"

namespace brevantis::bio::pdb {

struct BioPdbReadParams {
  int32_t max_line_length = 0;  // anything outside 1..120 means 120
  bool check_non_ascii = false;
  bool ignore_ter = false;
  bool split_chain_on_ter = false;
  bool skip_remarks = false;
};

// The structure's name comes from `source_name` (its file name without
// ".gz" and ".pdb"). A failure returns no partial structure.
std::expected<BioStructure, PdbReaderError> read_pdb(std::string_view text, std::string_view source_name,
                                                     const BioPdbReadParams& params);

// The name part of a source name.
std::string structure_name_from_source(std::string_view source_name);

}  // namespace brevantis::bio::pdb
