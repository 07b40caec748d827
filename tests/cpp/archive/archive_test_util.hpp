/*
 * Lets a test state encoded bytes as spaced hex text and compare a failed decode by its message.
 * The outcome helpers chain the hex parser, one of the two readers and the message lookup. A
 * reader returns a value just when decoding succeeds and no byte is left over.
 */
#pragma once

// Hex fixtures and one-value round trips through both record encodings.

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "archive/records/value_codec.hpp"

namespace brevantis::archive::records::testing {

// "98 C0 80" -> the bytes; spaces are ignored.
inline Bytes hex(std::string_view text) {
  Bytes out;
  // A value of -1 means no digit is waiting. A last digit without a partner is dropped: "98 C"
  // gives the single byte 0x98.
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    // Setting bit 0x20 folds upper case to lower: 'C' becomes 'c', and 2 + 10 = 12. Other
    // characters are not rejected.
    const int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = nibble;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + nibble));
      high = -1;
    }
  }
  return out;
}

inline std::string to_hex(const Bytes& bytes) {
  std::string out;
  // The separator is left out while the text is empty, so no space leads.
  for (uint8_t b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
  return out;
}

template <class T>
std::string wire_hex(const T& value) {
  WireWriter w;
  Codec<T>::write(w, value);
  return to_hex(w.bytes());
}

// Decodes one value as a block would: guard on, nothing may follow.
template <class T>
Result<T> read_wire(const Bytes& bytes, NestingGuard guard = NestingGuard::for_block()) {
  WireReader r(bytes, guard);
  T out{};
  if (auto e = Codec<T>::read_wire(r, out); !e) return std::unexpected(std::move(e).error());
  if (r.remaining() != 0) return fail(std::string(kTrailingInput));
  return out;
}

template <class T>
Result<T> read_storage(const Bytes& bytes, NestingGuard guard = NestingGuard::for_block()) {
  StorageReader r(bytes, guard);
  T out{};
  if (auto e = Codec<T>::read_storage(r, out); !e) return std::unexpected(std::move(e).error());
  if (r.remaining() != 0) return fail(std::string(kTrailingInput));
  return out;
}

// The failure's message, or "ok".
template <class T>
std::string outcome(const Result<T>& r) {
  return r ? std::string("ok") : r.error().text;
}

template <class T>
std::string wire_outcome(std::string_view bytes) {
  return outcome(read_wire<T>(hex(bytes)));
}

template <class T>
std::string storage_outcome(std::string_view bytes) {
  return outcome(read_storage<T>(hex(bytes)));
}

}  // namespace brevantis::archive::records::testing
