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
};

namespace {

template <class A, class B>
bool same_owner(const A& a, const B& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

std::shared_ptr<const search::screen::TargetScreen> ScreenSlot::screen_of(
    const std::shared_ptr<const model::TopologyBlock>& topology) const {
  std::shared_ptr<const Entry> kept = entry_.load(std::memory_order_acquire);
  if (kept && kept->block == topology.get() && same_owner(kept->owner, topology)) {
    const search::screen::TargetScreen* screen = &kept->screen;
    return {std::move(kept), screen};
  }
  auto fresh = std::make_shared<Entry>();
  fresh->owner = topology;
  fresh->block = topology.get();
  fresh->screen = search::screen::TargetScreen::of(*topology);
  std::shared_ptr<const Entry> made = std::move(fresh);
  entry_.store(made, std::memory_order_release);
  const search::screen::TargetScreen* screen = &made->screen;
  return {std::move(made), screen};
}

}  // namespace brevantis::operations
