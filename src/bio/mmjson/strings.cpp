/*
 * Reads JSON strings in place: the text of a string ends up in the buffer where its source stood.
 * A fast scan handles strings without escapes, which need no copying, and stops at the first
 * backslash. From there a slower pass decodes escapes and moves the remaining bytes down over the
 * gaps. Both passes replace a byte at the end of the text with NUL, so a string can't be scanned a
 * second time.
 */
#include <cstring>

#include "bio/mmjson/parser.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmjson::parser {
namespace {

bool needs_json_escape(uint8_t c) { return c < 0x20 || c == '"' || c == '\\'; }

// Gives -1 for a byte that is no hex digit, which read_hex4 turns into an error.
int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes `cp` as UTF-8 at `w` and gives the position after it. Surrogate
// values get their three-byte form, which UTF-8 checks later refuse.
size_t put_utf8(std::string& buffer, size_t w, uint32_t cp) {
  // Overwrites existing bytes and never grows the buffer, so the caller must have room at the
  // write position. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
  auto put = [&](uint32_t byte) { buffer[w++] = static_cast<char>(byte); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return w;
}

// Judges the length by the lead byte alone. Finer faults, such as a stray continuation byte taken
// as a lead, are left to the UTF-8 check in span_text.
size_t sequence_length(uint8_t lead) {
  if (lead <= 0xDF) return 2;
  if (lead <= 0xEF) return 3;
  if (lead <= 0xF7) return 4;
  return 0;
}

// A u-escape from the byte after its "u", and its trail escape when it
// opens a surrogate pair: the code point.
std::expected<uint32_t, JsonError> read_unicode_escape(State& s) {
  const size_t n = s.size();
  if (n - s.pos < 4) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, s.pos));
  const uint32_t lead = BV_TRY(read_hex4(s));
  // Anything but a lead surrogate is complete after one escape. A lone trail surrogate also leaves
  // here, and put_utf8 writes it in its three-byte form.
  if (lead < 0xD800 || lead > 0xDBFF) return lead;
  // Six bytes are the backslash, the u and four digits of the trail escape.
  if (n - s.pos < 6) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEndOfUtf16, s.pos));
  if (s.at(s.pos) != '\\' || s.at(s.pos + 1) != 'u') {
    return std::unexpected(error_at(s, JsonErrorKind::ExpectedU, s.pos));
  }
  s.pos += 2;
  const uint32_t trail = BV_TRY(read_hex4(s));
  if (trail < 0xDC00 || trail > 0xDFFF) {
    return std::unexpected(error_at(s, JsonErrorKind::InvalidUtf16TrailSurrogate, s.pos));
  }
  // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
  return 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
}

}  // namespace

// Expects the position on the opening quote and steps over it. On success the position is after
// the closing quote; with an escape it stays on the backslash, where unescape_string takes over.
std::expected<ScannedString, JsonError> scan_string(State& s) {
  const size_t n = s.size();
  const uint64_t start = ++s.pos;
  size_t i = start;
  while (true) {
    // Tests four bytes per round to pass quickly over plain text. The byte loop after it finds the
    // exact stop inside the last group and covers a tail of fewer than four.
    for (; i + 4 <= n; i += 4) {
      if (needs_json_escape(s.at(i)) || needs_json_escape(s.at(i + 1)) || needs_json_escape(s.at(i + 2)) ||
          needs_json_escape(s.at(i + 3))) {
        break;
      }
    }
    while (i < n && !needs_json_escape(s.at(i))) ++i;
    if (i == n) {
      s.pos = n;
      return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, n));
    }
    const uint8_t c = s.at(i);
    if (c == '"') {
      s.buffer[i] = '\0';
      s.pos = i + 1;
      return ScannedString{{start, i}, false};
    }
    s.pos = i;
    if (c == '\\') return ScannedString{{start, i}, true};
    return std::unexpected(error_at(s, JsonErrorKind::IllegalCodepoint, i, c));
  }
}

std::expected<Span, JsonError> unescape_string(State& s, uint64_t span_start) {
  const size_t n = s.size();
  // The write position starts level with the read position and can't overtake it, because an
  // escape is longer than what it decodes to: two bytes become one, six at most three, and a
  // surrogate pair's twelve become four. Unread input is therefore not overwritten.
  size_t w = s.pos;
  while (true) {
    if (s.pos == n) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, n));
    const uint8_t c = s.at(s.pos);
    if (c < 0x20) return std::unexpected(error_at(s, JsonErrorKind::IllegalCodepoint, s.pos, c));
    if (c == '"') {
      s.buffer[w] = '\0';
      ++s.pos;
      return Span{span_start, w};
    }
    if (c >= 0x80) {
      const size_t len = sequence_length(c);
      if (len == 0) return std::unexpected(error_at(s, JsonErrorKind::InvalidUtf8, s.pos));
      if (n - s.pos < len) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, s.pos));
      for (size_t k = 1; k < len; ++k) {
        const uint8_t next = s.at(s.pos + k);
        if (next < 0x80 || next > 0xBF) {
          return std::unexpected(error_at(s, JsonErrorKind::InvalidUtf8, s.pos + k));
        }
      }
      // Source and target may overlap once an escape has opened a gap smaller than the sequence,
      // so memcpy would not do.
      std::memmove(s.buffer.data() + w, s.buffer.data() + s.pos, len);
      w += len;
      s.pos += len;
      continue;
    }
    if (c != '\\') {
      s.buffer[w++] = static_cast<char>(c);
      ++s.pos;
      continue;
    }
    if (s.pos + 1 == n) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, n));
    const uint8_t e = s.at(s.pos + 1);
    char plain = 0;
    switch (e) {
      case '"':
      case '/':
      case '\\':
        plain = static_cast<char>(e);
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        // Skips the backslash and the u. The whole escape is read before put_utf8 writes, and the
        // position is then already past it, so the shared step after the switch must be left out.
        s.pos += 2;
        w = put_utf8(s.buffer, w, BV_TRY(read_unicode_escape(s)));
        continue;
      }
      default:
        return std::unexpected(error_at(s, JsonErrorKind::UnknownEscape, s.pos + 1));
    }
    s.buffer[w++] = plain;
    s.pos += 2;
  }
}

std::expected<uint16_t, JsonError> read_hex4(State& s) {
  uint16_t unit = 0;
  for (int k = 0; k < 4; ++k) {
    if (s.pos == s.size()) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, s.size()));
    const int digit = hex_digit(s.at(s.pos++));
    if (digit < 0) return std::unexpected(error_at(s, JsonErrorKind::InvalidUnicodeEscape, s.pos));
    // Shifts in four bits per digit: 00E9 goes through 0, 0, 0xE and 0xE9.
    unit = static_cast<uint16_t>((unit << 4) | digit);
  }
  return unit;
}

std::expected<Span, JsonError> read_string(State& s) {
  const ScannedString scanned = BV_TRY(scan_string(s));
  if (!scanned.needs_unescape) return scanned.span;
  // The original start is passed on, so the span also covers the plain text in front of the first
  // escape.
  return unescape_string(s, scanned.span.start);
}

}  // namespace brevantis::bio::mmjson::parser
