#include "bio/read/other_readers.hpp"

#include "bio/read/read_errors.hpp"

namespace brevantis::bio::read {

// Neither reader is part of this build yet; both refuse with the format
// they were asked for.
std::expected<cif::Document, AnyError> read_mmjson_document(std::string_view, std::string_view) {
  return std::unexpected(AnyError::of(StructureFormatUnavailable(BioCoordinateFormat::Mmjson)));
}

std::expected<BioStructure, AnyError> read_chem_comp(const cif::Block&) {
  return std::unexpected(AnyError::of(StructureFormatUnavailable(BioCoordinateFormat::ChemComp)));
}

}  // namespace brevantis::bio::read
