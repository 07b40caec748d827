/*
 * Keeps one topology screen for many concurrent searches without a lock, using an atomic pointer
 * that goes from null to an entry once. A search takes the kept entry if it counts the same block,
 * tries to publish a new one if the slot is empty, and otherwise works from a screen owned by the
 * caller.
 */
#include "operations/screen_slot.hpp"

#include <utility>

#include "search/screen.hpp"

namespace brevantis::operations {

struct ScreenSlot::Entry {
  // Held weakly: the block's control block stays, so a live block at the
  // same address under the same control block is this one.
  std::weak_ptr<const model::TopologyBlock> owner;
  const model::TopologyBlock* block = nullptr;
  search::screen::TargetScreen screen;

  bool counts(const std::shared_ptr<const model::TopologyBlock>& topology) const {
    // Neither owner ordering before the other means both share one control block.
    return block == topology.get() && !owner.owner_before(topology) && !topology.owner_before(owner);
  }
};

ScreenSlot& ScreenSlot::operator=(const ScreenSlot& other) {
  // Nothing is taken from the other slot; self-assignment keeps the entry.
  if (this != &other) clear();
  return *this;
}

ScreenSlot& ScreenSlot::operator=(ScreenSlot&& other) noexcept {
  if (this != &other) {
    clear();
    entry_.store(other.entry_.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_release);
  }
  return *this;
}

ScreenSlot::~ScreenSlot() { clear(); }

void ScreenSlot::clear() { delete entry_.exchange(nullptr, std::memory_order_acq_rel); }

const search::screen::TargetScreen& ScreenSlot::screen_of(
    const std::shared_ptr<const model::TopologyBlock>& topology,
    std::unique_ptr<search::screen::TargetScreen>& own) const {
  const Entry* kept = entry_.load(std::memory_order_acquire);
  if (kept != nullptr) {
    if (kept->counts(topology)) return kept->screen;
    own = std::make_unique<search::screen::TargetScreen>(search::screen::TargetScreen::of(*topology));
    return *own;
  }
  auto fresh = std::make_unique<Entry>();
  fresh->owner = topology;
  fresh->block = topology.get();
  fresh->screen = search::screen::TargetScreen::indexed(*topology);
  // On failure, kept is reloaded with the winner's entry, so it is not null below.
  if (entry_.compare_exchange_strong(kept, fresh.get(), std::memory_order_acq_rel))
    return fresh.release()->screen;
  if (kept->counts(topology)) return kept->screen;
  own = std::make_unique<search::screen::TargetScreen>(std::move(fresh->screen));
  return *own;
}

}  // namespace brevantis::operations
