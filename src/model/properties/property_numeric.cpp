/*
 * Turns stored property values into integers and short text fields into doubles. The integer
 * readers switch on the stored kind: number payloads are range-checked where the target cannot
 * hold them, text goes through read_decimal, and other kinds fail with InvalidKind. read_decimal
 * yields sign and magnitude apart, so its callers apply their own sign and range rules afterwards.
 * extract_f64_field shares none of that: it scans the field itself and hands strtod_l only the
 * prefix it accepted.
 */
#include "model/properties/property_numeric.hpp"

#include <locale.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "strings/ascii_case.hpp"

namespace brevantis::model::properties::property_numeric {

namespace {

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal text split into sign and magnitude, before range checks.
struct DecimalText {
  bool negative = false;
  uint64_t magnitude = 0;
};

enum class Width { U32, U64 };

// Trailing white space is dropped, leading white space is not. Fails with
// the lexical error, or with `overflow` set when the magnitude passes the
// width's limit (checked after every digit, before later bytes are seen).
std::expected<DecimalText, LexicalError> read_decimal(std::string_view text, Width width, bool& overflow) {
  overflow = false;
  size_t end = text.size();
  while (end > 0 && is_ascii_space(static_cast<unsigned char>(text[end - 1]))) --end;
  if (end == 0) return std::unexpected(LexicalError::Empty{});
  DecimalText out;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    out.negative = text[0] == '-';
    i = 1;
  }
  if (i == end) return std::unexpected(LexicalError::Empty{});
  const uint64_t limit = width == Width::U32 ? UINT32_MAX : UINT64_MAX;
  for (; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < '0' || c > '9') return std::unexpected(LexicalError::Character{i, c});
    const uint64_t digit = c - '0';
    // Tests before multiplying, so the magnitude cannot wrap. For U32, 429496729 followed by 5
    // passes, since (4294967295 - 5) / 10 is 429496729; followed by 6 the bound drops to 429496728
    // and it overflows.
    if (out.magnitude > (limit - digit) / 10) {
      overflow = true;
      if (width == Width::U32) return std::unexpected(LexicalError::Overflow{});
      // For U64 the partial magnitude comes back as a success, so the caller must test `overflow`
      // before using it.
      return out;
    }
    out.magnitude = out.magnitude * 10 + digit;
  }
  return out;
}

// An unsigned reading never wraps a minus sign around: "-0" is 0, and a
// minus before anything else fails at the sign.
std::expected<uint64_t, LexicalError> unsigned_value(const DecimalText& d) {
  if (d.negative && d.magnitude != 0) return std::unexpected(LexicalError::Character{0, '-'});
  return d.magnitude;
}

}  // namespace

std::expected<int32_t, IntegerPropertyError> as_i32(const PropertyValue& value) {
  switch (value.kind()) {
    case PropertyValueKind::Int:
      return std::get<int32_t>(value.payload());
    case PropertyValueKind::UInt: {
      const uint32_t v = std::get<uint32_t>(value.payload());
      if (v > INT32_MAX) return std::unexpected(IntegerPropertyError::UnsignedOverflow{v});
      return static_cast<int32_t>(v);
    }
    case PropertyValueKind::String: {
      const PropertyText& text = std::get<PropertyText>(value.payload());
      bool overflow = false;
      auto d = read_decimal(text.view(), Width::U32, overflow);
      if (!d) return std::unexpected(IntegerPropertyError::Lexical{text, std::move(d).error()});
      // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
      const uint64_t limit = d->negative ? uint64_t{1} << 31 : INT32_MAX;
      if (d->magnitude > limit) {
        // Magnitudes up to 4294967295 get this far, so the cast to uint32_t keeps them whole;
        // "4294967296" has already failed in read_decimal as a lexical overflow.
        return std::unexpected(
            IntegerPropertyError::SignedTextOverflow{text, static_cast<uint32_t>(d->magnitude), d->negative});
      }
      // Negated in 64 bits because a magnitude of 2147483648 has no positive int32_t form.
      return d->negative ? static_cast<int32_t>(-static_cast<int64_t>(d->magnitude))
                         : static_cast<int32_t>(d->magnitude);
    }
    default:
      return std::unexpected(IntegerPropertyError::InvalidKind{value.kind()});
  }
}

std::expected<uint32_t, UnsignedPropertyError> as_u32(const PropertyValue& value) {
  switch (value.kind()) {
    case PropertyValueKind::Int: {
      const int32_t v = std::get<int32_t>(value.payload());
      if (v < 0) return std::unexpected(UnsignedPropertyError::Negative{v});
      return static_cast<uint32_t>(v);
    }
    case PropertyValueKind::UInt:
      return std::get<uint32_t>(value.payload());
    case PropertyValueKind::String: {
      const PropertyText& text = std::get<PropertyText>(value.payload());
      bool overflow = false;
      auto d = read_decimal(text.view(), Width::U32, overflow);
      if (!d) return std::unexpected(UnsignedPropertyError::Lexical{text, std::move(d).error()});
      auto v = unsigned_value(*d);
      if (!v) return std::unexpected(UnsignedPropertyError::Lexical{text, std::move(v).error()});
      return static_cast<uint32_t>(*v);
    }
    default:
      return std::unexpected(UnsignedPropertyError::InvalidKind{value.kind()});
  }
}

std::expected<uint64_t, UnsignedSizePropertyError> as_usize(const PropertyValue& value) {
  switch (value.kind()) {
    case PropertyValueKind::Int: {
      const int32_t v = std::get<int32_t>(value.payload());
      if (v < 0) return std::unexpected(UnsignedSizePropertyError::Negative{v});
      return static_cast<uint64_t>(v);
    }
    case PropertyValueKind::UInt:
      return std::get<uint32_t>(value.payload());
    case PropertyValueKind::String: {
      const PropertyText& text = std::get<PropertyText>(value.payload());
      bool overflow = false;
      auto d = read_decimal(text.view(), Width::U64, overflow);
      if (!d) return std::unexpected(UnsignedSizePropertyError::Lexical{text, std::move(d).error()});
      // Comes before the sign check, so a negative text too long for 64 bits reports overflow, not
      // a misplaced minus.
      if (overflow) return std::unexpected(UnsignedSizePropertyError::LexicalOverflow{text});
      auto v = unsigned_value(*d);
      if (!v) return std::unexpected(UnsignedSizePropertyError::Lexical{text, std::move(v).error()});
      return *v;
    }
    default:
      return std::unexpected(UnsignedSizePropertyError::InvalidKind{value.kind()});
  }
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The "C" locale, so that a process locale never changes the decimal point.
locale_t c_locale() {
  // Made on the first call and kept, so later fields reuse one locale object.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

DecimalFieldResult extract_f64_field(std::string_view field) {
  // The cut comes before trimming, so leading spaces use up some of the ten bytes.
  field = field.substr(0, 10);
  if (size_t nul = field.find('\0'); nul != std::string_view::npos) field = field.substr(0, nul);
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);

  bool negative = false;
  std::string_view body = field;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // The words are matched here because the digit scan below would reject them. A spelled infinity
  // stays infinite and Complete, unlike digits that overflow.
  if (strings::equals_ascii_lowercase(body, "inf") || strings::equals_ascii_lowercase(body, "infinity")) {
    return {DecimalFieldKind::Complete, negative ? -HUGE_VAL : HUGE_VAL};
  }
  if (strings::equals_ascii_lowercase(body, "nan") ||
      (body.size() >= 5 && strings::equals_ascii_lowercase(body.substr(0, 4), "nan(") && body.back() == ')')) {
    return {DecimalFieldKind::Complete, std::copysign(std::nan(""), negative ? -1.0 : 1.0)};
  }

  // Indexes `field`, not `body`, so that the prefix taken later still includes the sign.
  size_t i = field.size() - body.size();
  size_t digits = 0;
  while (i < field.size() && is_digit(field[i])) ++i, ++digits;
  if (i < field.size() && field[i] == '.') {
    ++i;
    while (i < field.size() && is_digit(field[i])) ++i, ++digits;
  }
  // Digits on either side of the point suffice: "5." and ".5" are numbers, while "." and a lone
  // sign are not.
  if (digits == 0) return {DecimalFieldKind::NoNumber, 0.0};
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    size_t j = i + 1;
    if (j < field.size() && (field[j] == '+' || field[j] == '-')) ++j;
    // An exponent letter without digits spoils the whole number: "1.5e" gives NoNumber, whereas
    // "1.5x" gives 1.5 with Trailing.
    if (j == field.size() || !is_digit(field[j])) return {DecimalFieldKind::NoNumber, 0.0};
    while (j < field.size() && is_digit(field[j])) ++j;
    i = j;
  }

  // The copy supplies the terminating NUL and hides the rest of the field from strtod_l, which
  // would accept more forms: "0x1A" is cut to "0" and reads as 0 with Trailing.
  const std::string number(field.substr(0, i));
  errno = 0;
  const double v = strtod_l(number.c_str(), nullptr, c_locale());
  // Only overflow is caught, and it wins over Trailing: "-1e999" gives -DBL_MAX. A number too
  // small for a double, such as "1e-999", is still Complete.
  if (std::isinf(v)) return {DecimalFieldKind::OutOfRange, negative ? -DBL_MAX : DBL_MAX};
  return {i == field.size() ? DecimalFieldKind::Complete : DecimalFieldKind::Trailing, v};
}

}  // namespace brevantis::model::properties::property_numeric
