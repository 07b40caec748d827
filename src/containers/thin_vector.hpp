#pragma once

// A growable list of plain values behind one pointer, for a record field
// that nearly every record leaves empty (an atom's tracked hydrogens, a
// bond's stereo references): the record pays one word for it rather than
// the standard list's three, so it is narrower to make, copy and drop. It
// reads and writes as the standard list does for the operations records
// use, and converts to and from it. Size and room sit in a header ahead of
// the values, in the same allocation; an empty list without room holds no
// storage.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "diagnostics/debug.hpp"

namespace brevantis::containers {

template <class T>
class ThinVector {
  // Values are copied as bytes, never by a constructor.
  static_assert(std::is_trivially_copyable_v<T>);

  struct Header {
    size_t size;
    size_t capacity;
  };
  static_assert(alignof(T) <= alignof(Header) && sizeof(Header) % alignof(T) == 0);

 public:
  using value_type = T;
  using size_type = size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  ThinVector() = default;
  ThinVector(std::initializer_list<T> items) { assign(items.begin(), items.size()); }
  ThinVector(const std::vector<T>& items) { assign(items.data(), items.size()); }  // NOLINT(google-explicit-constructor)
  ThinVector(const ThinVector& other) { assign(other.data(), other.size()); }
  ThinVector(ThinVector&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}
  ThinVector& operator=(const ThinVector& other) {
    if (this != &other) assign(other.data(), other.size());
    return *this;
  }
  ThinVector& operator=(ThinVector&& other) noexcept {
    if (this != &other) {
      if (head_ != nullptr) release();
      head_ = std::exchange(other.head_, nullptr);
    }
    return *this;
  }
  ThinVector& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.size());
    return *this;
  }
  ThinVector& operator=(const std::vector<T>& items) {
    assign(items.data(), items.size());
    return *this;
  }
  // One test inline: the list dropped is nearly always without storage.
  ~ThinVector() {
    if (head_ != nullptr) release();
  }

  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }  // NOLINT(google-explicit-constructor)

  size_t size() const { return head_ == nullptr ? 0 : head_->size; }
  bool empty() const { return size() == 0; }
  size_t capacity() const { return head_ == nullptr ? 0 : head_->capacity; }
  T* data() { return head_ == nullptr ? nullptr : values(); }
  const T* data() const { return head_ == nullptr ? nullptr : values(); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](size_t i) { return values()[i]; }
  const T& operator[](size_t i) const { return values()[i]; }
  T& front() { return values()[0]; }
  const T& front() const { return values()[0]; }
  T& back() { return values()[head_->size - 1]; }
  const T& back() const { return values()[head_->size - 1]; }

  // Keeps the room, as the standard list does.
  void clear() {
    if (head_ != nullptr) head_->size = 0;
  }
  void reserve(size_t n) {
    if (n > capacity()) regrow(n);
  }
  void push_back(const T& value) {
    if (size() == capacity()) {
      const T copy = value;  // `value` may sit in the storage about to move
      regrow(std::max<size_t>(2, 2 * capacity()));
      values()[head_->size++] = copy;
    } else {
      values()[head_->size++] = value;
    }
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
    return back();
  }
  void pop_back() { --head_->size; }
  void resize(size_t n) {
    reserve(n);
    if (n == 0 && head_ == nullptr) return;
    // Each new value is what `T{}` makes: a zero for the integers and ids
    // held today (the compiler makes that one fill), a type's own default
    // members otherwise.
    T* row = values();
    for (size_t i = head_->size; i < n; ++i) row[i] = T{};
    head_->size = n;
  }

  friend bool operator==(const ThinVector& a, const ThinVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ThinVector& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  T* values() const { return reinterpret_cast<T*>(head_ + 1); }

  // Makes the list hold `n` values copied from `items`; storage is taken
  // only when there is a value to hold or too little room.
  void assign(const T* items, size_t n) {
    if (n > capacity()) {
      if (head_ != nullptr) release();
      head_ = allocate(n);
    }
    if (head_ == nullptr) return;
    if (n != 0) std::memmove(static_cast<void*>(values()), items, n * sizeof(T));
    head_->size = n;
  }
  void regrow(size_t n) {
    Header* grown = allocate(n);
    if (head_ != nullptr) {
      std::memcpy(static_cast<void*>(grown + 1), values(), head_->size * sizeof(T));
      grown->size = head_->size;
      release();
    }
    head_ = grown;
  }
  static Header* allocate(size_t n) {
    auto* head = static_cast<Header*>(::operator new(sizeof(Header) + n * sizeof(T)));
    head->size = 0;
    head->capacity = n;
    return head;
  }
  void release() noexcept {
    ::operator delete(static_cast<void*>(head_));
    head_ = nullptr;
  }

  Header* head_ = nullptr;
};

template <class T>
void debug_fmt(DebugWriter& w, const ThinVector<T>& v) {
  debug_list(w, v);
}

}  // namespace brevantis::containers
