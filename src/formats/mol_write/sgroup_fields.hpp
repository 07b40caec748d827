#pragma once
// The fields of a substance group as both MOL forms write them: each may be
// overridden by a group property of the same keyword.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mol_write/mol_write_errors.hpp"
#include "model/substance_group.hpp"

namespace brevantis::formats::mol_write {

std::string type_code(const model::SubstanceGroup& group);
// The property `key` as text when present, else the fallback.
std::optional<std::string> property_text_or(const model::properties::PropertyStore& props, std::string_view key,
                                            const std::optional<model::properties::PropertyText>& fallback);
std::optional<std::string> connection_text(const model::SubstanceGroup& group);
std::optional<std::string> bracket_style_text(const model::SubstanceGroup& group);
std::expected<std::optional<uint32_t>, MolBlockWriteError> unsigned_field(const model::SubstanceGroup& group,
                                                                          std::string_view key,
                                                                          std::optional<uint32_t> fallback);
std::expected<std::optional<uint32_t>, MolBlockWriteError> parent_number(const model::SubstanceGroup& group);
std::expected<std::vector<std::string>, MolBlockWriteError> data_field_values(
    const model::SubstanceGroup& group);
// The label: "MULT" for a multiple group that has it, else "LABEL", else the
// field.
std::optional<std::string> label_text(const model::SubstanceGroup& group, std::string_view type);
std::optional<std::string> data_text(const model::SubstanceGroup& group, std::string_view key,
                                     std::optional<model::properties::PropertyText> model::SGroupData::*field);

// The longest prefix of at most `width` bytes that ends on a character
// boundary.
std::string_view utf8_prefix(std::string_view text, size_t width);

}  // namespace brevantis::formats::mol_write
