#pragma once

// The substructure screen of a molecule's topology, counted on the first
// search and kept with the derived cache. A derived cache may outlive the
// topology it was counted from or be shared with a molecule whose topology
// an edit replaced, so the screen remembers which block it counts and is
// used only with that very block.
//
// The slot is filled once and never replaced, so that a search reads the
// kept screen through one pointer load, with no reference counting, and no
// reader can see it freed while the cache lives. A search of another
// topology counts its screen for itself. Copies of a cache start with an
// empty slot: a copy is made for an edit, which mostly makes a new topology
// block, and a copy that keeps the block counts it again once.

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
  ScreenSlot(const ScreenSlot&) {}
  ScreenSlot(ScreenSlot&& other) noexcept : entry_(other.entry_.exchange(nullptr, std::memory_order_acq_rel)) {}
  ScreenSlot& operator=(const ScreenSlot& other);
  ScreenSlot& operator=(ScreenSlot&& other) noexcept;
  ~ScreenSlot();

  // The screen of `topology`: the one kept when it counts that block, else
  // counted now, kept (with its atoms by kind) when the slot is still empty
  // and otherwise placed in `own` (counts alone; boxed, as the caller's
  // record is made on every search and seldom filled). Threads sharing the
  // molecule may count it at once; the first kept stays and each result is
  // the same.
  const search::screen::TargetScreen& screen_of(const std::shared_ptr<const model::TopologyBlock>& topology,
                                                std::unique_ptr<search::screen::TargetScreen>& own) const;

 private:
  struct Entry;
  void clear();
  mutable std::atomic<const Entry*> entry_{nullptr};
};

}  // namespace brevantis::operations
