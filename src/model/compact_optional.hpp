#pragma once

// An optional integer for record fields: the interface of std::optional,
// stored as the value's bytes and one presence byte with no alignment of its
// own. Side by side in a record, optional 32-bit fields then take five bytes
// each where std::optional pads each to eight. The value is handed out by
// copy, never by reference (its bytes need not be aligned).

#include <compare>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "diagnostics/debug.hpp"

namespace brevantis::model {

template <class T>
class CompactOptional {
  static_assert(std::is_integral_v<T>);

  template <class U>
  static constexpr bool kAcceptsValue =
      std::is_convertible_v<U, T> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
      !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>;

 public:
  using value_type = T;

  CompactOptional() = default;
  CompactOptional(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  template <class U>
    requires kAcceptsValue<U>
  CompactOptional(U&& value) noexcept {  // NOLINT(google-explicit-constructor)
    store(static_cast<T>(std::forward<U>(value)));
  }
  template <class U>
    requires std::is_convertible_v<const U&, T>
  CompactOptional(const std::optional<U>& other) noexcept {  // NOLINT(google-explicit-constructor)
    if (other) store(static_cast<T>(*other));
  }

  CompactOptional& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  template <class U>
    requires kAcceptsValue<U>
  CompactOptional& operator=(U&& value) noexcept {
    store(static_cast<T>(std::forward<U>(value)));
    return *this;
  }
  template <class U>
    requires std::is_convertible_v<const U&, T>
  CompactOptional& operator=(const std::optional<U>& other) noexcept {
    if (other) {
      store(static_cast<T>(*other));
    } else {
      reset();
    }
    return *this;
  }

  operator std::optional<T>() const {  // NOLINT(google-explicit-constructor)
    return present_ ? std::optional<T>(load()) : std::nullopt;
  }

  bool has_value() const { return present_; }
  explicit operator bool() const { return present_; }
  // The value; reading an empty one is a fault, as for std::optional.
  T operator*() const { return load(); }
  T value() const {
    if (!present_) throw std::bad_optional_access();
    return load();
  }
  template <class U>
  T value_or(U&& fallback) const {
    return present_ ? load() : static_cast<T>(std::forward<U>(fallback));
  }
  T emplace(T value) {
    store(value);
    return value;
  }
  // The bytes of an empty value are zero, so that equal values are equal
  // bytes.
  void reset() noexcept {
    std::memset(bytes_, 0, sizeof(T));
    present_ = false;
  }

  friend bool operator==(const CompactOptional& a, const CompactOptional& b) {
    return a.present_ == b.present_ && (!a.present_ || a.load() == b.load());
  }
  friend std::strong_ordering operator<=>(const CompactOptional& a, const CompactOptional& b) {
    if (a.present_ && b.present_) return a.load() <=> b.load();
    return a.present_ <=> b.present_;
  }
  friend bool operator==(const CompactOptional& a, std::nullopt_t) { return !a.present_; }
  template <class U>
    requires std::is_convertible_v<const U&, T>
  friend bool operator==(const CompactOptional& a, const std::optional<U>& b) {
    return a.present_ == b.has_value() && (!a.present_ || a.load() == *b);
  }
  template <class U>
    requires(std::is_arithmetic_v<U>)
  friend bool operator==(const CompactOptional& a, const U& b) {
    return a.present_ && a.load() == b;
  }

 private:
  void store(T value) noexcept {
    std::memcpy(bytes_, &value, sizeof(T));
    present_ = true;
  }
  T load() const noexcept {
    T value;
    std::memcpy(&value, bytes_, sizeof(T));
    return value;
  }

  unsigned char bytes_[sizeof(T)] = {};
  bool present_ = false;
};

// Some(value) or None, as an optional prints.
template <class T>
void debug_fmt(DebugWriter& w, const CompactOptional<T>& o) {
  if (o) {
    debug_tuple(w, "Some", *o);
  } else {
    w.write("None");
  }
}

}  // namespace brevantis::model
