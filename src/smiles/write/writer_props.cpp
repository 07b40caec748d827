#include "smiles/write/writer_props.hpp"

#include <string_view>

#include "model/property_numeric.hpp"
#include "support/debug.hpp"

namespace brevantis::smiles::writer {
namespace {

std::string kind_mismatch(const model::PropertyValue& value, std::string_view expected) {
  std::string out = "property value has kind ";
  out += enum_name(value.kind());
  out += ", expected ";
  out += expected;
  return out;
}

// The writer reports another area's error by its text.
template <class T, class E>
std::expected<T, std::string> as_text_error(std::expected<T, E> r) {
  if (!r) return std::unexpected(r.error().message());
  return *r;
}

}  // namespace

std::expected<int32_t, std::string> property_as_i32(const model::PropertyValue& value) {
  return as_text_error(model::property_numeric::as_i32(value));
}

std::expected<uint32_t, std::string> property_as_u32(const model::PropertyValue& value) {
  return as_text_error(model::property_numeric::as_u32(value));
}

std::expected<uint64_t, std::string> property_as_usize(const model::PropertyValue& value) {
  return as_text_error(model::property_numeric::as_usize(value));
}

std::expected<void, std::string> append_property_text(std::string& out, const model::PropertyValue& value) {
  const auto& p = value.payload();
  switch (value.kind()) {
    case model::PropertyValueKind::String:
      out += std::get<model::PropertyText>(p).view();
      return {};
    case model::PropertyValueKind::Int:
      out += std::to_string(std::get<int32_t>(p));
      return {};
    case model::PropertyValueKind::UInt:
      out += std::to_string(std::get<uint32_t>(p));
      return {};
    case model::PropertyValueKind::Double:
      out += format_float_display(std::get<double>(p));
      return {};
    case model::PropertyValueKind::Bool:
      out += std::get<bool>(p) ? "1" : "0";
      return {};
    default:
      return std::unexpected(kind_mismatch(value, "String"));
  }
}

}  // namespace brevantis::smiles::writer
