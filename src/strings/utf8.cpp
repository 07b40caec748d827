/*
 * Finds where a byte string stops being UTF-8 and puts the result into words. The scans skip the
 * leading ASCII run, then advance by one diagnostics::utf8_step at a time until a step reports
 * zero valid bytes or the text ends. The message and debug writers share utf8_error_position, so
 * they report the same place.
 */
#include "strings/utf8.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/utf8_step.hpp"

namespace brevantis::strings {

size_t ascii_prefix_length(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    // Copied rather than read through a cast pointer, since the text may start at any alignment.
    std::memcpy(&word, text.data() + i, 8);
    // One high bit in the word ends this loop; the byte loop below then finds the exact position,
    // and also covers a tail shorter than eight bytes.
    if (word & kHighBits) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

size_t utf8_valid_up_to(std::string_view text) {
  size_t i = ascii_prefix_length(text);
  while (i < text.size()) {
    const size_t valid = diagnostics::utf8_step(text, i).valid;
    if (valid == 0) return i;
    i += valid;
  }
  return text.size();
}

bool is_valid_utf8(std::string_view text) { return utf8_valid_up_to(text) == text.size(); }

namespace {

FromUtf8Error failure(std::string_view bytes, size_t valid_up_to, std::optional<size_t> error_len) {
  return FromUtf8Error(std::vector<uint8_t>(bytes.begin(), bytes.end()), valid_up_to, error_len);
}

}  // namespace

std::optional<FromUtf8Error> utf8_error(std::string_view bytes) {
  size_t i = ascii_prefix_length(bytes);
  while (i < bytes.size()) {
    const diagnostics::Utf8Step step = diagnostics::utf8_step(bytes, i);
    if (step.valid != 0) {
      i += step.valid;
      continue;
    }
    // Here i is the valid prefix length, 2 when "ab" precedes the bad byte. The error owns a copy
    // of the whole input, not only that prefix.
    return failure(bytes, i, step.incomplete ? std::nullopt : std::optional<size_t>(step.invalid));
  }
  return std::nullopt;
}

Utf8Error utf8_error_position(const FromUtf8Error& e) { return Utf8Error{e.valid_up_to, e.error_len}; }

void utf8_message(std::string& out, const Utf8Error& e) {
  if (e.error_len) {
    out += "invalid utf-8 sequence of " + std::to_string(*e.error_len) + " bytes from index " +
           std::to_string(e.valid_up_to);
  } else {
    out += "incomplete utf-8 byte sequence from index " + std::to_string(e.valid_up_to);
  }
}

void from_utf8_message(std::string& out, const FromUtf8Error& e) {
  utf8_message(out, utf8_error_position(e));
}

void from_utf8_debug(DebugWriter& w, const FromUtf8Error& e) {
  debug_record(w, "FromUtf8Error", "bytes", e.bytes, "error", utf8_error_position(e));
}

}  // namespace brevantis::strings
