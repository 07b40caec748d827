#pragma once

// A typed property value: one of seven kinds, owning its payload.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "model/codes.hpp"
#include "model/properties/errors_fwd.hpp"
#include "model/properties/property_text.hpp"

namespace brevantis::model::properties {

class PropertyValue {
 public:
  // Alternatives in kind-code order, so that the index is the kind.
  using Payload = std::variant<PropertyText, int32_t, uint32_t, std::vector<int32_t>,
                               std::vector<PropertyText>, double, bool>;

  static PropertyValue from_str(std::string_view text) { return PropertyValue(PropertyText(text)); }
  static PropertyValue from_strings(std::span<const std::string_view> texts);
  static PropertyValue from_text(PropertyText text) { return PropertyValue(std::move(text)); }
  static PropertyValue from_texts(std::vector<PropertyText> texts) { return PropertyValue(std::move(texts)); }
  static PropertyValue from_int(int32_t v) { return PropertyValue(v); }
  static PropertyValue from_uint(uint32_t v) { return PropertyValue(v); }
  static PropertyValue from_int_vector(std::vector<int32_t> v) { return PropertyValue(std::move(v)); }
  static PropertyValue from_double(double v) { return PropertyValue(v); }
  static PropertyValue from_bool(bool v) { return PropertyValue(v); }

  PropertyValueKind kind() const { return static_cast<PropertyValueKind>(payload_.index()); }
  const Payload& payload() const { return payload_; }

  std::expected<const PropertyText*, PropertyValueError> as_string() const;
  std::expected<int32_t, PropertyValueError> as_int() const;
  std::expected<uint32_t, PropertyValueError> as_uint() const;
  std::expected<const std::vector<int32_t>*, PropertyValueError> as_int_vector() const;
  std::expected<const std::vector<PropertyText>*, PropertyValueError> as_string_vector() const;
  std::expected<double, PropertyValueError> as_double() const;
  std::expected<bool, PropertyValueError> as_bool() const;

  // Doubles compare by bit pattern: equal NaNs are equal, 0.0 and -0.0 differ.
  friend bool operator==(const PropertyValue& a, const PropertyValue& b);

 private:
  template <class T>
  explicit PropertyValue(T&& v) : payload_(std::in_place_type<std::decay_t<T>>, std::forward<T>(v)) {}

  Payload payload_;
};

// The kind name and the payload in parentheses: Int(3), String(PropertyText([97])).
void debug_fmt(DebugWriter& w, const PropertyValue& v);

namespace property_value {
// Whether a user may set the key on an atom and a reaction carries it from
// reactant to product: not empty, not private ("_..."), not one of the
// reserved annotation keys.
bool is_transferable_key(std::string_view key);
}  // namespace property_value

}  // namespace brevantis::model::properties
