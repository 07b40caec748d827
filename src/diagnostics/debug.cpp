/*
 * Builds the Debug and Display text of values by appending to a string. The writer lays out nested
 * values: begin opens a frame, a start and an end call enclose each item, and end closes the
 * frame, with a stack of frames deciding the separators. Finite floats are split into shortest
 * digits and a point position, except in fixed notation. Quoted texts, characters and paths share
 * one escaping loop that walks the bytes as UTF-8.
 */
#include "diagnostics/debug.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "diagnostics/escaped_code_point_ranges.hpp"
#include "diagnostics/utf8_step.hpp"

namespace brevantis {

namespace {

// Frame flags are packed into the item counter's sign: the low bit marks a
// named record (printed `Name { a: 1 }` with inner blanks).
constexpr int kNamedRecord = 1;

// The decimal point lies `exponent` places after the start of the digits: 0.05 is "5" with -1,
// 12.5 is "125" with 2, and 120 is "12" with 3. These three take the three branches of
// fixed_from_digits in turn.
struct Digits {
  std::string digits;  // significant digits, no leading zeros (except "0")
  int exponent = 0;    // value = 0.d1d2d3... * 10^exponent... see decompose
  bool negative = false;
};

// Shortest round-trip digits of a finite value: v = 0.DIGITS * 10^point.
Digits decompose(double v) {
  Digits d;
  // The sign bit, unlike a comparison with zero, keeps the sign of -0.0, which prints as -0 or
  // -0.0.
  d.negative = std::signbit(v);
  double a = std::fabs(v);
  if (a == 0.0) {
    d.digits.assign(1, '0');
    d.exponent = 1;
    return d;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);
  size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  int exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
  for (char c : mant)
    if (c != '.') d.digits.push_back(c);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // Scientific form has one digit before the point and this form has none, hence the extra one:
  // 1.5e+03 becomes "15" with 4.
  d.exponent = exp10 + 1;
  return d;
}

std::string fixed_from_digits(const Digits& d, bool force_fraction) {
  std::string out;
  if (d.negative) out.push_back('-');
  int n = static_cast<int>(d.digits.size());
  if (d.exponent <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.exponent), '0');
    out += d.digits;
  } else if (d.exponent >= n) {
    out += d.digits;
    out.append(static_cast<size_t>(d.exponent - n), '0');
    if (force_fraction) out += ".0";
  } else {
    out += d.digits.substr(0, static_cast<size_t>(d.exponent));
    out.push_back('.');
    out += d.digits.substr(static_cast<size_t>(d.exponent));
  }
  return out;
}

}  // namespace

void DebugWriter::newline() {
  out_.push_back('\n');
  out_.append(static_cast<size_t>(depth_) * 4, ' ');
}

void DebugWriter::begin(std::string_view name, char open) {
  out_.append(name);
  bool named_record = open == '{' && !name.empty();
  if (named_record) out_.push_back(' ');
  out_.push_back(open);
  items_.push_back(named_record ? kNamedRecord : 0);
  ++depth_;
}

// Needs an open frame. For P { a: 1, b: 2 } the frame starts at 1, so the first item gets a blank;
// it is 3 after that item, so the second gets a comma, and 5 at the end, which puts a blank before
// the brace.
void DebugWriter::item_start() {
  int& frame = items_.back();
  if (pretty_) {
    newline();
  } else if (frame >> 1) {
    out_ += ", ";
  } else if (frame & kNamedRecord) {
    out_.push_back(' ');
  }
}

void DebugWriter::field_name(std::string_view name) {
  item_start();
  out_.append(name);
  out_ += ": ";
}

void DebugWriter::item_end() {
  if (pretty_) out_.push_back(',');
  // Adding 2 raises the item count and leaves the record flag in the low bit alone.
  items_.back() += 2;
}

void DebugWriter::end(char close) {
  int frame = items_.back();
  items_.pop_back();
  // The depth drops before the line break so that the closing bracket lines up with the line that
  // opened the value.
  --depth_;
  bool any = (frame >> 1) > 0;
  if (pretty_ && any) {
    newline();
  } else if (!pretty_ && any && (frame & kNamedRecord)) {
    out_.push_back(' ');
  }
  out_.push_back(close);
}

void display(std::string& out, double v) { out += format_float_display(v); }

std::string format_float_display(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return fixed_from_digits(decompose(v), false);
}

std::string format_float_debug(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  double a = std::fabs(v);
  Digits d = decompose(v);
  // The exponent is written as scientific notation has it, one less than the stored one: 0.000015
  // is "15" with -4 and prints 1.5e-5. Zero stays out of this branch and prints 0.0.
  if (a != 0.0 && (a >= 1e16 || a < 1e-4)) {
    std::string out;
    if (d.negative) out.push_back('-');
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out.push_back('e');
    out += std::to_string(d.exponent - 1);
    return out;
  }
  return fixed_from_digits(d, true);
}

std::string format_float_fixed(double v, int precision) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  // When the text does not fit the buffer, as with several hundred fractional digits, the shortest
  // form is returned and the precision is ignored.
  if (res.ec != std::errc()) return format_float_display(v);
  return std::string(buf, res.ptr);
}

namespace {

bool escaped(char32_t cp) {
  // Finds the first range starting after cp, so the range before it is the only one that can hold
  // cp. This needs the table sorted by start and free of overlaps; a result at the beginning means
  // cp precedes every range.
  const auto after = std::upper_bound(kDebugEscapedRanges.begin(), kDebugEscapedRanges.end(), cp,
                                      [](char32_t c, const CodePointRange& r) { return c < r.first; });
  return after != kDebugEscapedRanges.begin() && cp <= std::prev(after)->last;
}

// Texts and paths escape alike but for a byte that starts no UTF-8
// sequence: a text names it as the code point of its value (\u{ff}), a path
// as the byte it is (\xFF).
enum class StrayByteForm { CodePoint, Byte };

void escape(std::string& out, std::string_view s, char quote, StrayByteForm stray_form) {
  size_t i = 0;
  while (i < s.size()) {
    const diagnostics::Utf8Step step = diagnostics::utf8_step(s, i);
    const bool stray = step.valid == 0;
    // A stray byte is consumed alone, so the bytes after it are examined afresh.
    const size_t len = stray ? 1 : step.valid;
    const char32_t cp = step.code_point;
    char buf[16];
    switch (cp) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        // Only the quote that encloses the text is escaped: an apostrophe stays plain inside
        // double quotes.
        if (cp == static_cast<char32_t>(quote)) {
          out.push_back('\\');
          out.push_back(quote);
        } else if (stray && stray_form == StrayByteForm::Byte) {
          std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(cp));
          out += buf;
        } else if (stray || escaped(cp)) {
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
}

}  // namespace

void escape_debug(std::string& out, std::string_view s, char quote) {
  escape(out, s, quote, StrayByteForm::CodePoint);
}

// Unlike the escaping loop, which reports stray bytes one at a time, this can cover several faulty
// bytes with one replacement character.
void append_utf8_lossy(std::string& out, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const diagnostics::Utf8Step step = diagnostics::utf8_step(bytes, i);
    if (step.valid != 0) {
      out.append(bytes.substr(i, step.valid));
      i += step.valid;
    } else {
      // One replacement character stands for the faulty start, or for the
      // whole of a sequence the end cut short.
      out += "\xEF\xBF\xBD";
      i += step.incomplete ? bytes.size() - i : step.invalid;
    }
  }
}

void debug_path(DebugWriter& w, std::string_view bytes) {
  std::string& out = w.out();
  out.push_back('"');
  escape(out, bytes, '"', StrayByteForm::Byte);
  out.push_back('"');
}

void debug_fmt(DebugWriter& w, std::string_view s) {
  std::string& out = w.out();
  out.push_back('"');
  escape_debug(out, s, '"');
  out.push_back('"');
}

void debug_fmt(DebugWriter& w, char c) {
  std::string& out = w.out();
  out.push_back('\'');
  escape_debug(out, std::string_view(&c, 1), '\'');
  out.push_back('\'');
}

}  // namespace brevantis

namespace brevantis {
// The width is a minimum and does not include the prefix: 255 with width 4 and a prefix gives
// 0x00ff, and longer values are not cut to the width. The buffer holds 31 characters, so the width
// must stay within 29 with a prefix.
void append_hex(std::string& out, uint64_t v, int width, bool prefix) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%0*llx", prefix ? "0x" : "", width, static_cast<unsigned long long>(v));
  out += buf;
}
}  // namespace brevantis
