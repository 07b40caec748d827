#pragma once

// A mutex that remembers a holder which left it through an escaping
// exception: the state it guards may be half-updated, so later users are
// told instead of reading it. An error value returned normally leaves the
// mutex as it was.

#include <exception>
#include <mutex>

namespace brevantis {

struct PoisonableMutex {
  std::mutex mutex;
  bool poisoned = false;
};

class PoisonGuard {
 public:
  explicit PoisonGuard(PoisonableMutex& m) : m_(m), lock_(m.mutex), unwinding_(std::uncaught_exceptions()) {}
  PoisonGuard(const PoisonGuard&) = delete;
  PoisonGuard& operator=(const PoisonGuard&) = delete;
  ~PoisonGuard() {
    if (std::uncaught_exceptions() > unwinding_) m_.poisoned = true;
  }
  bool poisoned() const { return m_.poisoned; }

 private:
  PoisonableMutex& m_;
  std::lock_guard<std::mutex> lock_;
  int unwinding_;
};

}  // namespace brevantis
