#pragma once

// An owned byte string used for property keys and texts. It need not be
// UTF-8; equality and ordering are bytewise (std::string compares its chars
// as unsigned bytes), a proper prefix sorting first.

#include <compare>
#include <string>
#include <string_view>
#include <utility>

#include "support/debug.hpp"
#include "support/error.hpp"

namespace brevantis::model::properties {

struct PropertyText {
  std::string bytes;

  PropertyText() = default;
  explicit PropertyText(std::string b) : bytes(std::move(b)) {}
  explicit PropertyText(std::string_view b) : bytes(b) {}
  explicit PropertyText(const char* b) : bytes(b) {}

  std::string_view view() const { return bytes; }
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
inline void display(std::string& out, const PropertyText& t) { out += t.bytes; }
inline FieldValue to_field(const PropertyText& t) { return {FieldValue::Bytes{t.bytes}}; }

}  // namespace brevantis::model::properties
