/*
 * Appends a scalar property value to a caller's buffer, choosing the conversion by the value's
 * kind and keeping what the buffer already holds.
 */
#include "smiles/write/writer_props.hpp"

#include <string_view>

#include "diagnostics/debug.hpp"

namespace brevantis::smiles::writer {
std::expected<void, model::properties::PropertyProjectionError> append_property_text(std::string& out,
                                                                  const model::properties::PropertyValue& value) {
  const auto& p = value.payload();
  // Each case must name the type stored for its kind, as `std::get` throws on a mismatch.
  switch (value.kind()) {
    case model::PropertyValueKind::String:
      out += std::get<model::properties::PropertyText>(p).view();
      return {};
    case model::PropertyValueKind::Int:
      out += std::to_string(std::get<int32_t>(p));
      return {};
    case model::PropertyValueKind::UInt:
      out += std::to_string(std::get<uint32_t>(p));
      return {};
    case model::PropertyValueKind::Double:
      // `std::to_string` would force six decimals, turning 0.5 into 0.500000.
      out += format_float_display(std::get<double>(p));
      return {};
    case model::PropertyValueKind::Bool:
      out += std::get<bool>(p) ? "1" : "0";
      return {};
    // Nothing has been appended here, so `out` is unchanged on error.
    default:
      return std::unexpected(model::properties::PropertyProjectionError::UnsupportedKind{value.kind()});
  }
}

}  // namespace brevantis::smiles::writer
