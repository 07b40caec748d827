#include "smiles/read/trailing_block.hpp"

#include <cstdint>

namespace brevantis::smiles {

std::expected<std::optional<std::string>, SmilesError> read_trailing_block(MoleculeParts& parts,
                                                                           std::string_view trailing,
                                                                           const SmilesParseParams& params) {
  if (trailing.empty()) return std::nullopt;
  if (trailing.front() != '|') {
    if (params.parse_name) return std::string(trailing);
    if (params.strict_cxsmiles) {
      return std::unexpected(SmilesError::Cx{"CXSMILES extension does not start with | and parseName=false"});
    }
    return std::nullopt;
  }
  if (parts.topology.atom_count() > UINT32_MAX) {
    return std::unexpected(SmilesError::Cx{"CX atom count exceeds source unsigned32 domain"});
  }
  return read_cx_block(parts, trailing, params);
}

std::expected<std::optional<std::string>, SmilesError> read_cx_block(MoleculeParts& parts, std::string_view,
                                                                     const SmilesParseParams& params) {
  if (params.strict_cxsmiles) return std::unexpected(SmilesError::UnsupportedCx{"CXSMILES extension block"});
  const auto stored = parts.properties.props.insert("_CXSMILES_Data", model::PropertyValue::from_str(""));
  if (!stored) return std::unexpected(SmilesError::Model{stored.error().message()});
  return std::nullopt;
}

}  // namespace brevantis::smiles
