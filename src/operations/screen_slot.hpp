#pragma once

// The substructure screen of a molecule's topology, counted on the first
// search and kept with the derived cache. A derived cache may outlive the
// topology it was counted from or be shared with a molecule whose topology
// an edit replaced, so the screen remembers which block it counts and is
// used only with that very block: an edit, which always makes a new
// topology block, leaves it unused.

#include <atomic>
#include <memory>

#include "model/topology.hpp"

namespace brevantis::search::screen {
struct TargetScreen;
}  // namespace brevantis::search::screen

namespace brevantis::operations {

class ScreenSlot {
 public:
  ScreenSlot() = default;
  ScreenSlot(const ScreenSlot& other) : entry_(other.entry_.load(std::memory_order_acquire)) {}
  ScreenSlot& operator=(const ScreenSlot& other) {
    entry_.store(other.entry_.load(std::memory_order_acquire), std::memory_order_release);
    return *this;
  }

  // The screen of `topology`: the one kept when it counts that block, else
  // counted now and kept in its place. Threads sharing the molecule may
  // count it at once; each result is the same.
  std::shared_ptr<const search::screen::TargetScreen> screen_of(
      const std::shared_ptr<const model::TopologyBlock>& topology) const;

 private:
  struct Entry;
  mutable std::atomic<std::shared_ptr<const Entry>> entry_;
};

}  // namespace brevantis::operations
