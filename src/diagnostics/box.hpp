#pragma once

#include <type_traits>
#include <utility>

namespace brevantis {

// A value-semantic box: owns one T on the heap, copies deeply, compares by
// value. The type-erased operation table lets a Box<T> member live in a type
// declared before T is complete (error types nest into each other across
// areas); only constructing a Box needs the complete T.
template <class T>
class Box {
 public:
  Box(const T& value) : ptr_(new T(value)), ops_(&ops_for) {}
  Box(T&& value) : ptr_(new T(std::move(value))), ops_(&ops_for) {}
  // Builds the boxed value from anything T converts from (a variant of an
  // error type, for example), so that one conversion reaches the box.
  template <class U>
    requires(!std::is_same_v<std::decay_t<U>, Box> && !std::is_same_v<std::decay_t<U>, T> &&
             std::is_constructible_v<T, U &&>)
  Box(U&& value) : ptr_(new T(std::forward<U>(value))), ops_(&ops_for) {}
  Box(const Box& other) : ptr_(other.ops_->clone(other.ptr_)), ops_(other.ops_) {}
  Box(Box&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)), ops_(other.ops_) {}
  Box& operator=(const Box& other) {
    if (this != &other) {
      T* copy = other.ops_->clone(other.ptr_);
      reset();
      ptr_ = copy;
      ops_ = other.ops_;
    }
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
      ops_ = other.ops_;
    }
    return *this;
  }
  ~Box() { reset(); }

  const T& operator*() const { return *ptr_; }
  T& operator*() { return *ptr_; }
  const T* operator->() const { return ptr_; }
  T* operator->() { return ptr_; }
  const T& get() const { return *ptr_; }

  friend bool operator==(const Box& a, const Box& b) { return a.ops_->equal(a.ptr_, b.ptr_); }

 private:
  struct Ops {
    T* (*clone)(const T*);
    void (*destroy)(T*);
    bool (*equal)(const T*, const T*);
  };
  static constexpr Ops ops_for{
      [](const T* p) { return new T(*p); },
      [](T* p) { delete p; },
      [](const T* a, const T* b) { return *a == *b; },
  };

  void reset() {
    if (ptr_ != nullptr) ops_->destroy(ptr_);
    ptr_ = nullptr;
  }

  T* ptr_;
  const Ops* ops_;
};

}  // namespace brevantis
