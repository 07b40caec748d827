/*
 * Gathers the texts and numbers of a substance group that the writer's fields need. A property
 * stored under the field's key takes precedence, and the group's typed member serves as the
 * fallback, for most texts through `property_text_or`. A missing value is returned as none, which
 * stays distinct from an empty text. Numbers and lists that cannot be read come back as errors.
 */
#include "formats/mol_write/sgroup_fields.hpp"

#include "formats/mol_read/sgroup_codes.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/properties/property_string.hpp"

namespace brevantis::formats::mol_write {

// The width counts bytes, and the result may be shorter so that no character is split.
std::string_view utf8_prefix(std::string_view text, size_t width) {
  if (text.size() <= width) return text;
  // `text[cut]` is the first byte left out. While it is a continuation byte, the cut lies inside a
  // character and moves back: with width 4 and a two-byte character at offsets 3 and 4, the prefix
  // ends at 3.
  size_t cut = width;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string type_code(const model::SubstanceGroup& group) {
  if (const model::properties::PropertyValue* type = group.props.get("TYPE")) {
    return model::properties::property_string::property_value_text(*type);
  }
  return std::string(mol_read::sgroup_type_code(group.kind));
}

std::optional<std::string> property_text_or(const model::properties::PropertyStore& props, std::string_view key,
                                            const std::optional<model::properties::PropertyText>& fallback) {
  if (const model::properties::PropertyValue* value = props.get(key))
    return model::properties::property_string::property_value_text(*value);
  if (fallback) return fallback->bytes;
  return std::nullopt;
}

std::optional<std::string> connection_text(const model::SubstanceGroup& group) {
  std::optional<model::properties::PropertyText> field;
  if (group.connection) {
    switch (group.connection->code) {
      case model::SGroupConnectionCode::HeadToHead:
        field = model::properties::PropertyText{"HH"};
        break;
      case model::SGroupConnectionCode::HeadToTail:
        field = model::properties::PropertyText{"HT"};
        break;
      case model::SGroupConnectionCode::Either:
        field = model::properties::PropertyText{"EU"};
        break;
      case model::SGroupConnectionCode::Unknown:
        // A code outside the known ones passes on the text kept with it instead of being dropped.
        field = group.connection->unknown;
        break;
    }
  }
  return property_text_or(group.props, "CONNECT", field);
}

std::optional<std::string> bracket_style_text(const model::SubstanceGroup& group) {
  std::optional<model::properties::PropertyText> field;
  if (group.bracket_style) {
    switch (group.bracket_style->code) {
      case model::SGroupBracketStyleCode::Bracket:
        field = model::properties::PropertyText{"BRACKET"};
        break;
      case model::SGroupBracketStyleCode::Parenthesis:
        field = model::properties::PropertyText{"PAREN"};
        break;
      case model::SGroupBracketStyleCode::None:
        // An empty text and not a missing one, so a group that states no brackets differs from one
        // that states no style.
        field = model::properties::PropertyText{""};
        break;
      case model::SGroupBracketStyleCode::Unknown:
        field = group.bracket_style->unknown;
        break;
    }
  }
  return property_text_or(group.props, "BRKTYP", field);
}

std::expected<std::optional<uint32_t>, MolBlockWriteError> unsigned_field(const model::SubstanceGroup& group,
                                                                          std::string_view key,
                                                                          std::optional<uint32_t> fallback) {
  if (const model::properties::PropertyValue* value = group.props.get(key)) {
    auto read = model::properties::property_numeric::as_u32(*value);
    // A property that is present but unreadable is an error; the fallback is only for an absent
    // one.
    if (!read) return std::unexpected(MolBlockWriteError::UnsignedProperty{std::move(read).error()});
    return *read;
  }
  return fallback;
}

std::expected<std::optional<uint32_t>, MolBlockWriteError> parent_number(const model::SubstanceGroup& group) {
  // A PARENT property is taken as it stands, without the one added to the index below.
  if (group.props.contains("PARENT")) return unsigned_field(group, "PARENT", std::nullopt);
  if (!group.parent) return std::nullopt;
  const uint64_t index = group.parent->value;
  // The index counts from 0 and the written number from 1. 4294967294 becomes 4294967295, the
  // largest 32-bit value; one index higher would wrap to 0.
  if (index >= 4294967295u) {
    return std::unexpected(MolBlockWriteError::SubstanceGroup{"parent sequence exceeds source unsigned int"});
  }
  return static_cast<uint32_t>(index + 1);
}

std::expected<std::vector<std::string>, MolBlockWriteError> data_field_values(
    const model::SubstanceGroup& group) {
  std::vector<std::string> values;
  // The property decides even when its list is empty: the group's own values are then not
  // consulted.
  if (const model::properties::PropertyValue* fields = group.props.get("DATAFIELDS")) {
    auto list = fields->as_string_vector();
    if (!list) {
      return std::unexpected(
          MolBlockWriteError::PropertyValue{fields->kind(), model::PropertyValueKind::StringVector});
    }
    for (const auto& text : **list) values.push_back(text.bytes);
    return values;
  }
  // Likewise, a group with a data record uses that record's values even if there are none.
  const auto& source = group.data ? group.data->values : group.data_fields;
  for (const auto& text : source) values.push_back(text.bytes);
  return values;
}

std::optional<std::string> label_text(const model::SubstanceGroup& group, std::string_view type) {
  // For a "MUL" group the multiplier takes the label's place; without one it falls back to the
  // label like other types.
  if (type == "MUL") {
    if (const model::properties::PropertyValue* mult = group.props.get("MULT")) {
      return model::properties::property_string::property_value_text(*mult);
    }
  }
  return property_text_or(group.props, "LABEL", group.label);
}

// `field` selects the member of the data record to fall back on, so one function serves its
// different texts. A group without a record can still supply the text by property.
std::optional<std::string> data_text(const model::SubstanceGroup& group, std::string_view key,
                                     std::optional<model::properties::PropertyText> model::SGroupData::*field) {
  std::optional<model::properties::PropertyText> fallback;
  if (group.data) fallback = (*group.data).*field;
  return property_text_or(group.props, key, fallback);
}

}  // namespace brevantis::formats::mol_write
