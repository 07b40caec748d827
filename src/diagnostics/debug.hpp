#pragma once

// Text forms shared by every value the system prints: the Display form
// (`display`) used by messages, and the Debug form (`debug_fmt`) naming
// variants and fields, in a plain one-line and a pretty indented layout.

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "diagnostics/box.hpp"
#include "ids/ids.hpp"

namespace brevantis {

class DebugWriter {
 public:
  DebugWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}
  bool pretty() const { return pretty_; }
  void write(std::string_view s) { out_.append(s); }
  void write(char c) { out_.push_back(c); }
  std::string& out() { return out_; }

  // Builders for compound values; call `begin_*`, then items, then `end`.
  // The item callback writes one value at the current nesting depth.
  void begin(std::string_view name, char open);
  void field_name(std::string_view name);  // starts a named item (records, map keys)
  void item_start();                       // starts an unnamed item
  void item_end();                         // ends the current item
  void end(char close);

 private:
  void newline();

  std::string& out_;
  bool pretty_;
  int depth_ = 0;
  // One entry per open compound value: how many items it holds so far.
  std::vector<int> items_;
};

// ---- Display ----

inline void display(std::string& out, std::string_view s) { out.append(s); }
inline void display(std::string& out, const std::string& s) { out.append(s); }
inline void display(std::string& out, const char* s) { out.append(s); }
inline void display(std::string& out, bool b) { out.append(b ? "true" : "false"); }
inline void display(std::string& out, char c) { out.push_back(c); }
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
void display(std::string& out, T v) {
  out.append(std::to_string(v));
}
void display(std::string& out, double v);
inline void display(std::string& out, float v) { display(out, static_cast<double>(v)); }
template <class Tag>
void display(std::string& out, Id<Tag> id) {
  out.append(std::to_string(id.value));
}
template <class Tag>
void display(std::string& out, GivenId<Tag> id) {
  out.append(std::to_string(id.value));
}

// Shortest digits that read back to `v`, never in exponent form.
std::string format_float_display(double v);
// Shortest digits with at least one fractional digit; exponent form at or
// above 1e16 and below 1e-4.
std::string format_float_debug(double v);
// Fixed notation with `precision` fractional digits.
std::string format_float_fixed(double v, int precision);

// ---- Debug ----

void debug_fmt(DebugWriter& w, std::string_view s);
inline void debug_fmt(DebugWriter& w, const std::string& s) { debug_fmt(w, std::string_view(s)); }
inline void debug_fmt(DebugWriter& w, const char* s) { debug_fmt(w, std::string_view(s)); }
inline void debug_fmt(DebugWriter& w, bool b) { w.write(b ? "true" : "false"); }
void debug_fmt(DebugWriter& w, char c);
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
void debug_fmt(DebugWriter& w, T v) {
  w.write(std::to_string(v));
}
inline void debug_fmt(DebugWriter& w, double v) { w.write(format_float_debug(v)); }
inline void debug_fmt(DebugWriter& w, float v) { w.write(format_float_debug(static_cast<double>(v))); }

// Text escaping of the Debug form, without the surrounding quotes.
void escape_debug(std::string& out, std::string_view s, char quote);
// A file path's bytes, quoted and escaped as a text, with each byte that is
// not part of valid UTF-8 written as \x and two upper-case hex digits.
void debug_path(DebugWriter& w, std::string_view bytes);
// The bytes as UTF-8 text, each longest start of a sequence that is not
// UTF-8 replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// Enumerations print by name: give the enum an ADL-visible `enum_name`.
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
  { enum_name(e) } -> std::convertible_to<std::string_view>;
};
template <NamedEnum E>
void debug_fmt(DebugWriter& w, E e) {
  w.write(enum_name(e));
}
template <NamedEnum E>
void display(std::string& out, E e) {
  out.append(enum_name(e));
}

template <class T>
void debug_fmt(DebugWriter& w, const Box<T>& b) {
  debug_fmt(w, *b);
}
template <class T>
void display(std::string& out, const Box<T>& b) {
  display(out, *b);
}

template <class T>
void debug_fmt(DebugWriter& w, const std::optional<T>& o);
template <class T>
void debug_fmt(DebugWriter& w, const std::vector<T>& v);
template <class T>
void debug_fmt(DebugWriter& w, std::span<const T> v);
template <class T, size_t N>
void debug_fmt(DebugWriter& w, const std::array<T, N>& a);
template <class A, class B>
void debug_fmt(DebugWriter& w, const std::pair<A, B>& p);
template <class K, class V, class C>
void debug_fmt(DebugWriter& w, const std::map<K, V, C>& m);
template <class K, class C>
void debug_fmt(DebugWriter& w, const std::set<K, C>& s);

// A list: [a, b]; the one printer of every list type.
template <class Items>
void debug_list(DebugWriter& w, const Items& items) {
  w.begin("", '[');
  for (const auto& item : items) {
    w.item_start();
    debug_fmt(w, item);
    w.item_end();
  }
  w.end(']');
}

// A one-field wrapper or tuple variant: Name(a, b).
template <class... Ts>
void debug_tuple(DebugWriter& w, std::string_view name, const Ts&... items) {
  w.begin(name, '(');
  ((w.item_start(), debug_fmt(w, items), w.item_end()), ...);
  w.end(')');
}

// A record: Name { a: 1, b: 2 }; arguments alternate field names and values.
inline void debug_record_fields(DebugWriter&) {}
template <class T, class... Rest>
void debug_record_fields(DebugWriter& w, std::string_view name, const T& value, const Rest&... rest) {
  w.field_name(name);
  debug_fmt(w, value);
  w.item_end();
  debug_record_fields(w, rest...);
}
template <class... Args>
void debug_record(DebugWriter& w, std::string_view name, const Args&... fields) {
  if constexpr (sizeof...(Args) == 0) {
    w.write(name);
  } else {
    w.begin(name, '{');
    debug_record_fields(w, fields...);
    w.end('}');
  }
}

template <class Tag>
void debug_fmt(DebugWriter& w, Id<Tag> id) {
  debug_tuple(w, Tag::name, id.value);
}
template <class Tag>
void debug_fmt(DebugWriter& w, GivenId<Tag> id) {
  debug_tuple(w, Tag::name, id.value);
}

template <class T>
void debug_fmt(DebugWriter& w, const std::optional<T>& o) {
  if (o.has_value()) {
    debug_tuple(w, "Some", *o);
  } else {
    w.write("None");
  }
}
template <class T>
void debug_fmt(DebugWriter& w, const std::vector<T>& v) {
  debug_list(w, v);
}
// A view of a list prints as the list.
template <class T>
void debug_fmt(DebugWriter& w, std::span<const T> v) {
  debug_list(w, v);
}
// A fixed-size array (a point) prints as a list.
template <class T, size_t N>
void debug_fmt(DebugWriter& w, const std::array<T, N>& a) {
  debug_list(w, a);
}
template <class A, class B>
void debug_fmt(DebugWriter& w, const std::pair<A, B>& p) {
  debug_tuple(w, "", p.first, p.second);
}
template <class K, class V, class C>
void debug_fmt(DebugWriter& w, const std::map<K, V, C>& m) {
  w.begin("", '{');
  for (const auto& [k, v] : m) {
    w.item_start();
    debug_fmt(w, k);
    w.write(": ");
    debug_fmt(w, v);
    w.item_end();
  }
  w.end('}');
}
template <class K, class C>
void debug_fmt(DebugWriter& w, const std::set<K, C>& s) {
  w.begin("", '{');
  for (const auto& k : s) {
    w.item_start();
    debug_fmt(w, k);
    w.item_end();
  }
  w.end('}');
}

// The Debug text of any printable value.
template <class T>
std::string debug_string(const T& value, bool pretty = false) {
  std::string out;
  DebugWriter w(out, pretty);
  debug_fmt(w, value);
  return out;
}

template <class T>
std::string display_string(const T& value) {
  std::string out;
  display(out, value);
  return out;
}

}  // namespace brevantis

namespace brevantis {
// Lowercase hexadecimal, zero-padded to `width` digits, optionally with 0x.
void append_hex(std::string& out, uint64_t v, int width, bool prefix);
}  // namespace brevantis
