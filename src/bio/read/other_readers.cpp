/*
 * Calls the mmJSON and component readers and wraps their failures in AnyError, so the dispatcher
 * can carry them without naming their types.
 */
#include "bio/read/other_readers.hpp"

#include "bio/chemcomp/read_chem_comp.hpp"
#include "bio/mmjson/read_document.hpp"
#include "bio/read/detect.hpp"

namespace brevantis::bio::read {

std::expected<cif::Document, AnyError> read_mmjson_document(std::string_view text, std::string_view source) {
  auto document = mmjson::read_document(text, source);
  if (!document) return std::unexpected(AnyError::of(std::move(document).error()));
  return std::move(*document);
}

std::expected<BioStructure, AnyError> read_chem_comp(const cif::Block& block) {
  auto structure = chemcomp::read_chem_comp(block);
  if (!structure) return std::unexpected(AnyError::of(std::move(structure).error()));
  return std::move(*structure);
}

}  // namespace brevantis::bio::read

namespace brevantis::bio::read {

std::expected<BioStructure, AnyError> read_chem_comp_document(const std::vector<cif::Block>& blocks) {
  // The same finder decides when CIF text is dispatched, so a file requested as a component passes
  // the same test as a detected one.
  const auto block = find_chem_comp_block(blocks);
  if (!block || *block >= blocks.size()) return std::unexpected(AnyError::of(ChemCompError(ChemCompError::NotChemComp{})));
  return read_chem_comp(blocks[*block]);
}

}  // namespace brevantis::bio::read
