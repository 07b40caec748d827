#pragma once

// The coordinate part of a structure as fixed-column PDB text: MODEL and
// ENDMDL around each model when there are several, ATOM/HETATM with ANISOU
// where the atom has anisotropic factors, TER records, the CONECT records
// the structure was read with, and END.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "bio/bio_errors.hpp"
#include "bio/hierarchy.hpp"

namespace brevantis::bio::pdb_write {

struct BioPdbWriteParams {
  bool ter_records = true;
  bool numbered_ter = true;
  bool ter_ignores_type = false;
  bool preserve_serial = false;
  bool end_record = true;
};

std::expected<std::string, BioPdbWriteError> write_pdb(const BioStructure& structure,
                                                       const BioPdbWriteParams& params = {});
// Produces the whole text first; a failure leaves any existing file as it was.
std::expected<void, BioPdbWriteError> write_pdb_file(const BioStructure& structure, std::string_view path,
                                                     const BioPdbWriteParams& params = {});
// The first n characters, never cutting a UTF-8 sequence.
std::string_view take_chars(std::string_view text, size_t n);

}  // namespace brevantis::bio::pdb_write
