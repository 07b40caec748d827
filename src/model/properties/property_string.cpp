/*
 * Turns a typed property value into text by visiting its variant payload, with the format for each
 * alternative chosen at compile time. Reals go through the helper, which appends to the string it
 * is given.
 */
#include "model/properties/property_string.hpp"

#include <charconv>
#include <variant>

namespace brevantis::model::properties::property_string {

void append_double_text(std::string& out, double v) {
  // Locale-independent and, for the general format with a precision, the
  // same text as printf's %.17g (inf, nan and their signs included).
  char buf[32];
  // The longest result, such as -1.7976931348623157e+308, has 24 characters, so 32 bytes are
  // enough. No terminator is written; res.ptr marks the end.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  out.append(buf, res.ptr);
}

std::string property_value_text(const PropertyValue& value) {
  std::string out;
  std::visit(
      [&](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, PropertyText>) {
          out = payload.bytes;
        } else if constexpr (std::is_same_v<T, bool>) {
          out = payload ? "1" : "0";
        } else if constexpr (std::is_same_v<T, double>) {
          append_double_text(out, payload);
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>) {
          out = std::to_string(payload);
        } else {
          // Both list kinds land here. An empty list gives "[]", and the one text "a,b" reads the
          // same as the two texts "a" and "b".
          out.push_back('[');
          for (size_t i = 0; i < payload.size(); ++i) {
            if (i > 0) out.push_back(',');
            if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
              out += std::to_string(payload[i]);
            } else {
              out += payload[i].bytes;
            }
          }
          out.push_back(']');
        }
      },
      value.payload());
  return out;
}

}  // namespace brevantis::model::properties::property_string
