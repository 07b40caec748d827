#pragma once

// An optional value kept on the heap: the interface of std::optional for a
// field that is usually absent and large when present, so that the record
// holding it stays small. Copies are deep.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "diagnostics/debug.hpp"

namespace brevantis::model {

template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  OptionalBox(std::nullopt_t) {}
  OptionalBox(const T& value) : ptr_(copy_of(value)) {}
  OptionalBox(T&& value) : ptr_(new T(std::move(value))) {}
  OptionalBox(const OptionalBox& other) : ptr_(other.ptr_ ? copy_of(*other.ptr_) : nullptr) {}
  OptionalBox(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(const OptionalBox& other) {
    if (this != &other) ptr_.reset(other.ptr_ ? copy_of(*other.ptr_) : nullptr);
    return *this;
  }
  OptionalBox& operator=(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(std::nullopt_t) {
    ptr_.reset();
    return *this;
  }

  bool has_value() const { return ptr_ != nullptr; }
  // Zero exactly when the box is empty, for records that test the words of
  // all their owning fields at once.
  uintptr_t storage_word() const { return reinterpret_cast<uintptr_t>(ptr_.get()); }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *ptr_; }
  T& operator*() { return *ptr_; }
  const T* operator->() const { return ptr_.get(); }
  T* operator->() { return ptr_.get(); }
  void reset() { ptr_.reset(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    ptr_.reset(new T(std::forward<Args>(args)...));
    return *ptr_;
  }

  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    if (!a.ptr_ || !b.ptr_) return !a.ptr_ && !b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }
  friend bool operator==(const OptionalBox& a, std::nullopt_t) { return !a.ptr_; }

 private:
  // Copying or dropping an empty box (the usual one, in every record of a
  // copied or dropped row) is a single test.
  static T* copy_of(const T& value) { return new T(value); }
  struct Deleter {
    void operator()(T* value) const noexcept { delete value; }
  };

  std::unique_ptr<T, Deleter> ptr_;
};

// Some(value) or None, as an optional prints.
template <class T>
void debug_fmt(DebugWriter& w, const OptionalBox<T>& o) {
  if (o) {
    debug_tuple(w, "Some", *o);
  } else {
    w.write("None");
  }
}

}  // namespace brevantis::model
