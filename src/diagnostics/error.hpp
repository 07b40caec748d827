#pragma once

// The interface every error type of the system shares. Concrete error types
// are generated from declarative tables (see scripts/generrors.py); each is a
// closed set of variants with a message, a cause and a Debug text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <typeindex>
#include <typeinfo>
#include <variant>
#include <vector>

#include "diagnostics/debug.hpp"

namespace brevantis {

class Error;

// A field value as the Python error mapping sees it.
struct FieldValue {
  struct Bytes {
    std::string bytes;
  };
  // An enumeration member: its name, and its type and code so that a
  // binding with a class for the enumeration can give the member itself.
  struct Name {
    std::string name;
    std::type_index type = typeid(void);
    int64_t code = 0;
  };
  std::variant<std::monostate, int64_t, uint64_t, double, bool, std::string, Bytes, Name, const Error*,
               std::vector<FieldValue>>
      value;
};

using FieldList = std::vector<std::pair<std::string_view, FieldValue>>;

class Error {
 public:
  virtual ~Error() = default;

  // The human-readable message (the Python exception's text).
  virtual std::string message() const = 0;
  // The error reported as cause, or nullptr. Points into this value.
  virtual const Error* cause() const = 0;
  virtual void debug_into(DebugWriter& w) const = 0;
  // The name of the held variant (the Python `kind`).
  virtual std::string_view kind() const = 0;
  virtual size_t variant_index() const = 0;
  virtual std::string_view type_name() const = 0;
  // The held variant's fields, by name; tuple items are named "0", "1", ...
  virtual void fields(FieldList& out) const = 0;

  std::string debug_text(bool pretty = false) const {
    std::string out;
    DebugWriter w(out, pretty);
    debug_into(w);
    return out;
  }

 protected:
  Error() = default;
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;
};

inline void debug_fmt(DebugWriter& w, const Error& e) { e.debug_into(w); }
inline void display(std::string& out, const Error& e) { out += e.message(); }

// ---- conversions of field values for the Python mapping ----

inline FieldValue to_field(bool v) { return {v}; }
template <std::integral T>
  requires(!std::same_as<T, bool>)
FieldValue to_field(T v) {
  if constexpr (std::is_signed_v<T>) {
    return {static_cast<int64_t>(v)};
  } else {
    return {static_cast<uint64_t>(v)};
  }
}
inline FieldValue to_field(double v) { return {v}; }
inline FieldValue to_field(float v) { return {static_cast<double>(v)}; }
inline FieldValue to_field(const std::string& v) { return {v}; }
inline FieldValue to_field(const Error& e) { return {&e}; }
template <class Tag>
FieldValue to_field(Id<Tag> id) {
  return {static_cast<uint64_t>(id.value)};
}
template <class Tag>
FieldValue to_field(GivenId<Tag> id) {
  return {id.value};
}
template <NamedEnum E>
FieldValue to_field(E e) {
  return {FieldValue::Name{std::string(enum_name(e)), typeid(E), static_cast<int64_t>(e)}};
}
template <class T>
FieldValue to_field(const Box<T>& b) {
  return to_field(*b);
}
template <class T>
FieldValue to_field(const std::optional<T>& o) {
  if (!o) return {};
  return to_field(*o);
}
template <class T>
FieldValue to_field(const std::vector<T>& v) {
  std::vector<FieldValue> items;
  items.reserve(v.size());
  for (const auto& x : v) items.push_back(to_field(x));
  return {std::move(items)};
}
// A pair is a list of its two items.
template <class A, class B>
FieldValue to_field(const std::pair<A, B>& p) {
  std::vector<FieldValue> items;
  items.push_back(to_field(p.first));
  items.push_back(to_field(p.second));
  return {std::move(items)};
}

}  // namespace brevantis
