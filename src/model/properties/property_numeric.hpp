#pragma once

// Reading a property as an integer whatever kind it was stored with
// (decimal text included), and a real number from a fixed-width field.

#include <cstdint>
#include <expected>
#include <string_view>

#include "model/properties/property_read_errors.hpp"
#include "model/properties/property_value.hpp"

namespace brevantis::model::properties::property_numeric {

std::expected<int32_t, IntegerPropertyError> as_i32(const PropertyValue& value);
// A text with "-" before a non-zero magnitude fails; "-0" reads as 0.
std::expected<uint32_t, UnsignedPropertyError> as_u32(const PropertyValue& value);
std::expected<uint64_t, UnsignedSizePropertyError> as_usize(const PropertyValue& value);

enum class DecimalFieldKind : uint8_t {
  Complete = 0,  // the whole field is the number
  Trailing,      // a number starts the field; more text follows it
  NoNumber,      // value 0
  OutOfRange,    // the largest finite value with the text's sign
};
constexpr std::string_view enum_name(DecimalFieldKind k) {
  constexpr std::string_view names[] = {"Complete", "Trailing", "NoNumber", "OutOfRange"};
  return names[static_cast<uint8_t>(k)];
}

struct DecimalFieldResult {
  DecimalFieldKind kind = DecimalFieldKind::NoNumber;
  double value = 0.0;
};

// A real number from a text field of at most 10 bytes (cut at the first
// NUL, spaces trimmed), read the way a C++ stream extracts a double.
DecimalFieldResult extract_f64_field(std::string_view field);

}  // namespace brevantis::model::properties::property_numeric
