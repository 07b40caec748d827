#pragma once

// An owned byte string used for property keys and texts. It need not be
// UTF-8; equality and ordering are bytewise (as unsigned bytes), a proper
// prefix sorting first. Keys and most texts are short, so the bytes are
// held in place up to 31 of them.

#include <compare>
#include <string>
#include <string_view>
#include <utility>

#include "diagnostics/debug.hpp"
#include "diagnostics/error.hpp"
#include "strings/compact_bytes.hpp"

namespace brevantis::model::properties {

struct PropertyText {
  strings::CompactBytes bytes;

  PropertyText() = default;
  explicit PropertyText(const std::string& b) : bytes(std::string_view(b)) {}
  explicit PropertyText(std::string_view b) : bytes(b) {}
  explicit PropertyText(const char* b) : bytes(b) {}

  std::string_view view() const { return bytes.view(); }
  size_t size() const { return bytes.size(); }
  bool empty() const { return bytes.empty(); }

  friend bool operator==(const PropertyText&, const PropertyText&) = default;
  friend std::strong_ordering operator<=>(const PropertyText& a, const PropertyText& b) {
    return a.view() <=> b.view();
  }
  friend bool operator==(const PropertyText& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const PropertyText& a, std::string_view b) {
    return a.view() <=> b;
  }
};

// PropertyText([82, 83]): the bytes in decimal, never the characters.
void debug_fmt(DebugWriter& w, const PropertyText& t);
// The bytes as they are.
inline void display(std::string& out, const PropertyText& t) { out += t.view(); }
inline FieldValue to_field(const PropertyText& t) { return {FieldValue::Bytes{std::string(t.view())}}; }

}  // namespace brevantis::model::properties
