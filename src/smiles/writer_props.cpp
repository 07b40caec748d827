/*
 * Turns a stored property value into a number or into output text, choosing the conversion by the
 * value's kind. The integer readers take Int, UInt and String values, with text going through one
 * shared decimal parser that yields a signed 64-bit value, which is then checked against the
 * target range. Failures come back as message strings in the `std::expected` error, so callers
 * decide how to report them.
 */
#include "smiles/writer_props.hpp"

#include <charconv>
#include <limits>
#include <string_view>

#include "support/debug.hpp"

namespace brevantis::smiles::writer {
namespace {

// A fixed ASCII set keeps the result independent of the locale and leaves bytes of multi-byte
// characters alone.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the caller's text, so it must not outlive that text. All-blank input
// gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string kind_mismatch(const model::PropertyValue& value, std::string_view expected) {
  std::string out = "property value has kind ";
  out += enum_name(value.kind());
  out += ", expected ";
  out += expected;
  return out;
}

// Decimal text with an optional sign, as a 64-bit value.
std::expected<int64_t, std::string> parse_decimal(std::string_view text) {
  const std::string_view t = trim(text);
  // The sign is taken off here because `from_chars` accepts no leading '+', and no '-' for an
  // unsigned target. Only one is removed, so "+-5" fails.
  std::string_view digits = t;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // The whole text must be digits: "12a" stops early at 'a', and a lone "-" leaves nothing to
  // read. Capping the magnitude at the int64 maximum means the negation below cannot overflow; it
  // also rejects the text of the int64 minimum.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::unexpected("cannot read '" + std::string(t) + "' as an integer");
  }
  const auto v = static_cast<int64_t>(magnitude);
  return negative ? -v : v;
}

std::string out_of_range(int64_t v, std::string_view type) {
  return "value " + std::to_string(v) + " is out of range for " + std::string(type);
}

}  // namespace

std::expected<int32_t, std::string> property_as_i32(const model::PropertyValue& value) {
  int64_t v = 0;
  switch (value.kind()) {
    case model::PropertyValueKind::Int:
      return std::get<int32_t>(value.payload());
    case model::PropertyValueKind::UInt:
      v = std::get<uint32_t>(value.payload());
      break;
    case model::PropertyValueKind::String: {
      auto parsed = parse_decimal(std::get<model::PropertyText>(value.payload()).view());
      if (!parsed) return std::unexpected(std::move(parsed).error());
      v = *parsed;
      break;
    }
    default:
      return std::unexpected(kind_mismatch(value, "Int"));
  }
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return std::unexpected(out_of_range(v, "a signed 32-bit integer"));
  }
  return static_cast<int32_t>(v);
}

// Narrows the result of `property_as_usize`, so it accepts the same kinds. The text "4294967296"
// passes there and fails here, while -1 already fails there with that function's wording.
std::expected<uint32_t, std::string> property_as_u32(const model::PropertyValue& value) {
  auto v = property_as_usize(value);
  if (!v) return std::unexpected(std::move(v).error());
  if (*v > std::numeric_limits<uint32_t>::max()) {
    // The cast loses nothing, since `property_as_usize` returns no value above the int64 maximum.
    return std::unexpected(out_of_range(static_cast<int64_t>(*v), "an unsigned 32-bit integer"));
  }
  return static_cast<uint32_t>(*v);
}

std::expected<uint64_t, std::string> property_as_usize(const model::PropertyValue& value) {
  int64_t v = 0;
  switch (value.kind()) {
    case model::PropertyValueKind::UInt:
      return std::get<uint32_t>(value.payload());
    case model::PropertyValueKind::Int:
      v = std::get<int32_t>(value.payload());
      break;
    case model::PropertyValueKind::String: {
      auto parsed = parse_decimal(std::get<model::PropertyText>(value.payload()).view());
      if (!parsed) return std::unexpected(std::move(parsed).error());
      v = *parsed;
      break;
    }
    default:
      return std::unexpected(kind_mismatch(value, "UInt"));
  }
  if (v < 0) return std::unexpected(out_of_range(v, "an unsigned integer"));
  return static_cast<uint64_t>(v);
}

// Appends to `out` without clearing it; an unsupported kind leaves `out` unchanged. Bool and
// Double are accepted here although the integer readers reject them.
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
