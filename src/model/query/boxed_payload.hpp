#pragma once

// The payload of a rare query leaf, kept on the heap: a leaf is as wide as
// its widest alternative, and every query atom and bond holds one, so the
// few wide payloads (sub-queries, ranges, texts) live behind one pointer.
// It reads as the value it holds; copies are deep.

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

#include "diagnostics/debug.hpp"

namespace brevantis::model::query {

template <class T>
class BoxedPayload {
 public:
  BoxedPayload(T value)
      : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
  // From what makes a T: a text from a literal, an aggregate from its fields.
  template <class U>
  requires(!std::same_as<std::remove_cvref_t<U>, T> && !std::same_as<std::remove_cvref_t<U>, BoxedPayload> &&
           std::convertible_to<U&&, T>) BoxedPayload(U&& value)
      : ptr_(std::make_unique<T>(std::forward<U>(value))) {}  // NOLINT(google-explicit-constructor)
  template <class A, class B, class... Rest>
  BoxedPayload(A&& a, B&& b, Rest&&... rest)
      : ptr_(std::make_unique<T>(T{std::forward<A>(a), std::forward<B>(b), std::forward<Rest>(rest)...})) {}
  BoxedPayload(const BoxedPayload& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  BoxedPayload(BoxedPayload&&) noexcept = default;
  BoxedPayload& operator=(const BoxedPayload& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    return *this;
  }
  BoxedPayload& operator=(BoxedPayload&&) noexcept = default;

  // A payload moved from holds nothing and must not be read.
  const T& operator*() const { return *ptr_; }
  T& operator*() { return *ptr_; }
  const T* operator->() const { return ptr_.get(); }
  T* operator->() { return ptr_.get(); }
  operator const T&() const { return *ptr_; }  // NOLINT(google-explicit-constructor)

  friend bool operator==(const BoxedPayload& a, const BoxedPayload& b) {
    if (!a.ptr_ || !b.ptr_) return a.ptr_ == b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }

 private:
  std::unique_ptr<T> ptr_;
};

// Prints as the value it holds.
template <class T>
void debug_fmt(DebugWriter& w, const BoxedPayload<T>& b) {
  debug_fmt(w, *b);
}

}  // namespace brevantis::model::query
