#pragma once

// An object that a value owns alone but that most values never use (a
// molecule's cache cell): made by the first `get`, so the values that never
// ask make and drop none. Values shared between threads may ask at once;
// one object wins and the others made meanwhile are dropped.

#include <atomic>
#include <memory>

namespace brevantis::scratch {

template <class T>
class OnFirstUse {
 public:
  OnFirstUse() noexcept = default;
  OnFirstUse(OnFirstUse&& other) noexcept : object_(other.object_.exchange(nullptr, std::memory_order_relaxed)) {}
  OnFirstUse& operator=(OnFirstUse&& other) noexcept {
    if (this != &other)
      delete object_.exchange(other.object_.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  OnFirstUse(const OnFirstUse&) = delete;
  OnFirstUse& operator=(const OnFirstUse&) = delete;
  ~OnFirstUse() { delete object_.load(std::memory_order_relaxed); }

  // The object, made now when none was.
  T& get() const {
    T* object = object_.load(std::memory_order_acquire);
    return object != nullptr ? *object : make();
  }
  // The object when one was made, else null; makes none.
  T* made() const { return object_.load(std::memory_order_acquire); }

 private:
  T& make() const {
    auto fresh = std::make_unique<T>();
    T* current = nullptr;
    if (object_.compare_exchange_strong(current, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
      return *fresh.release();
    return *current;
  }

  mutable std::atomic<T*> object_{nullptr};
};

}  // namespace brevantis::scratch
