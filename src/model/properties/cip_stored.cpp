/*
 * Reads a CIP descriptor and a neighbour order from a property store into typed values. In both
 * lookups a missing key is a normal empty result, while a value that is present but unreadable is
 * an error. A neighbour order may be stored as JSON text or as a list of signed integers, and both
 * forms end as unsigned 32-bit numbers.
 */
#include "model/properties/cip_stored.hpp"

#include "model/properties/property_errors.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace brevantis::model::properties {

namespace cip_descriptor {

std::expected<CipDescriptor, CipDescriptorError> from_stored_text(const PropertyText& text) {
  if (text.size() == 1) {
    // The position of the matching name becomes the enum value, so the name table must stay in
    // code order. The comparison is exact, including case.
    for (size_t code = 0; code < kCipDescriptorNames.size(); ++code) {
      if (kCipDescriptorNames[code] == text.view()) return static_cast<CipDescriptor>(code);
    }
  }
  return std::unexpected(CipDescriptorError::InvalidStoredDescriptor{text});
}

}  // namespace cip_descriptor

std::expected<std::optional<CipDescriptor>, CipDescriptorError> stored_cip_descriptor(
    const PropertyStore& props) {
  const PropertyValue* value = props.get(kCipCodeKey);
  if (value == nullptr) return std::nullopt;
  auto text = value->as_string();
  if (!text) return std::unexpected(CipDescriptorError::Property{text.error()});
  auto code = cip_descriptor::from_stored_text(**text);
  if (!code) return std::unexpected(std::move(code).error());
  return *code;
}

namespace {

// The JSON reader works on exceptions; they stay inside this function.
std::expected<std::vector<uint32_t>, std::string> parse_u32_array(std::string_view text) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!doc.is_array()) return std::unexpected(std::string("invalid type: expected a sequence of u32"));
  std::vector<uint32_t> out;
  out.reserve(doc.size());
  for (const auto& item : doc) {
    // This test must come first, because `is_number_integer` also holds for unsigned numbers. The
    // parser stores non-negative integers as unsigned, so only negative ones reach the next
    // branch: 4294967296 is too large, -1 too small, and 1.5 an invalid type.
    if (item.is_number_unsigned()) {
      const auto v = item.get<uint64_t>();
      if (v > UINT32_MAX) return std::unexpected(std::string("number too large to fit in target type"));
      out.push_back(static_cast<uint32_t>(v));
    } else if (item.is_number_integer()) {
      return std::unexpected(std::string("number too small to fit in target type"));
    } else {
      return std::unexpected(std::string("invalid type: expected u32"));
    }
  }
  return out;
}

}  // namespace

std::expected<std::vector<uint32_t>, CipDescriptorError> cip_neighbor_order(const PropertyValue& value) {
  // Text is taken as JSON, and its error carries the whole text; the list form below reports just
  // the offending number, so {2, -1} yields "-1".
  if (const auto* text = std::get_if<PropertyText>(&value.payload())) {
    auto parsed = parse_u32_array(text->view());
    if (!parsed)
      return std::unexpected(CipDescriptorError::InvalidNeighborOrder{*text, std::move(parsed).error()});
    return std::move(*parsed);
  }
  auto list = value.as_int_vector();
  if (!list) return std::unexpected(CipDescriptorError::Property{list.error()});
  std::vector<uint32_t> out;
  out.reserve((*list)->size());
  for (int32_t v : **list) {
    if (v < 0) {
      return std::unexpected(CipDescriptorError::InvalidNeighborOrder{
          PropertyText(std::to_string(v)), "number too small to fit in target type"});
    }
    out.push_back(static_cast<uint32_t>(v));
  }
  return out;
}

std::expected<std::optional<std::vector<uint32_t>>, CipDescriptorError> stored_cip_neighbor_order(
    const PropertyStore& props) {
  const PropertyValue* value = props.get(kCipNeighborOrderKey);
  if (value == nullptr) return std::nullopt;
  auto order = cip_neighbor_order(*value);
  if (!order) return std::unexpected(std::move(order).error());
  return std::move(*order);
}

}  // namespace brevantis::model::properties
