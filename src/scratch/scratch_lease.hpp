#pragma once

// Working buffers a hot algorithm keeps per thread between molecules, so
// that a molecule costs no heap allocation once the buffers have grown to
// its size.

#include <algorithm>
#include <cstddef>
#include <memory>

namespace brevantis {

// Lends the thread's `Scratch`. A second lease on the same thread while the
// first is held (a nested run) gets buffers of its own; buffers grown for a
// very large molecule (`size` past kKeptSize, or, for a `Scratch` that counts
// them with `held_bytes()`, buffers past kKeptBytes) are let go on return so
// that memory stays flat. `Scratch` must leave every flag it sets clear again
// before the lease ends.
template <class Scratch>
class ScratchLease {
 public:
  explicit ScratchLease(size_t size) : slot_(thread_slot()), size_(size) {
    if (slot_.busy) {
      own_ = std::make_unique<Scratch>();
      scratch_ = own_.get();
    } else {
      slot_.busy = true;
      scratch_ = &slot_.scratch;
    }
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  ~ScratchLease() {
    if (own_) return;
    if (size_ > kKeptSize || too_large(slot_.scratch)) slot_.scratch = Scratch{};
    slot_.busy = false;
  }
  Scratch& get() { return *scratch_; }

  static constexpr size_t kKeptSize = size_t{1} << 16;
  static constexpr size_t kKeptBytes = size_t{1} << 20;

 private:
  static bool too_large(const Scratch& scratch) {
    if constexpr (requires { scratch.held_bytes(); }) {
      return scratch.held_bytes() > kKeptBytes;
    } else {
      return false;
    }
  }
  struct Slot {
    Scratch scratch;
    bool busy = false;
  };
  static Slot& thread_slot() {
    thread_local Slot slot;
    return slot;
  }
  Slot& slot_;
  size_t size_;
  Scratch* scratch_ = nullptr;
  std::unique_ptr<Scratch> own_;
};

}  // namespace brevantis
