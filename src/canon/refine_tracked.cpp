// The sorts of a large plain run while a `ClassTracker` keeps its classes.

#include <algorithm>

#include "canon/class_tracker.hpp"
#include "canon/refiner.hpp"

namespace brevantis::canon::refining {

// The tracker is handed changed_ before the flags are cleared. From then on sort_tracked_class
// sets flags only for pending members and clears them again, so move_differing_members can read an
// unset flag as a member that is not pending.
void Refiner::start_tracking() {
  if (!tracker_) tracker_ = std::make_unique<ClassTracker>();
  tracker_->reset(graph_, order_, count_, changed_);
  std::fill(changed_, changed_ + n_, 0);
  tracking_ = true;
}

// Writes every atom's class start back to its record, because sort_tracked_class leaves the index
// of a largest part stale.
void Refiner::drop_tracker() {
  if (!tracking_) return;
  for (uint32_t a = 0; a < n_; ++a) atoms_[a].index = class_start(a);
  tracking_ = false;
  std::fill(graph_.stale.begin(), graph_.stale.end(), 1);
}

// The total is tested before len is added, so the sort that reaches the limit still gets false and
// the next one gets true.
bool Refiner::tracked_from_here(uint32_t len) {
  if (tracking_ || sorted_members_ >= uint64_t{kTrackAfterSorts} * n_) return true;
  sorted_members_ += len;
  return false;
}

bool Refiner::touch(uint32_t pos) {
  if (touched_[pos]) return false;
  touched_[pos] = 1;
  touched_list_.push_back(pos);
  return true;
}

void Refiner::sort_tracked_class(uint32_t offset, uint32_t len) {
  if (!tracking_) start_tracking();
  uint32_t* const members = order_.data() + offset;
  const uint32_t class_id = tracker_->id(members[0]);
  tracker_->take_pending(class_id, pending_members_);
  if (pending_members_.empty()) return;
  for (uint32_t x : pending_members_) changed_[x] = 1;
  parts_.clear();
  uint32_t moved_from = 0;
  // With more than a quarter pending, the whole class is sorted: of 12 members, 4 pending give 16
  // > 12, while 3 give 12 and take the other path. That path needs a member that is not pending,
  // which this bound guarantees.
  if (pending_members_.size() * 4 > len) {
    sort_wide_plain_class(members, len);
    for (uint32_t k = 0; k < len; ++k) changed_[members[k]] = 0;
    for (uint32_t k = 0; k < len; ++k) {
      // Only the head of a part has a nonzero count.
      if (count_[members[k]] != 0) parts_.push_back({k, count_[members[k]]});
    }
  } else if (!move_differing_members(members, len, offset, moved_from)) {
    return;
  }
  // This comes before the return for a single part, since a full sort may reorder a class that
  // stays whole.
  for (uint32_t k = moved_from; k < len; ++k) tracker_->set_where(members[k], offset + k);
  const uint32_t first = parts_[0].length;
  // The largest part's members read their start from the tracker; the
  // first part's may hold a start from before an earlier split.
  const size_t largest = ClassTracker::largest_part(parts_);
  for (size_t i = 0; i < parts_.size(); ++i) {
    if (i == largest) continue;
    const auto start = static_cast<int32_t>(offset + parts_[i].start);
    for (uint32_t k = parts_[i].start; k < parts_[i].start + parts_[i].length; ++k)
      atoms_[members[k]].index = start;
  }
  // Counts the atoms outside the first part. Parts of 2, 7 and 1 at offset 20 add 8, and the loop
  // above writes indices 20 and 29 but skips the 7 at 22.
  if (first < len) graph_.class_epoch += len - first;
  if (parts_.size() == 1) return;
  tracker_->split(graph_, class_id, offset, members, parts_, [this](uint32_t pos) { return touch(pos); });
  push_touched();
}

bool Refiner::move_differing_members(uint32_t* members, uint32_t len, uint32_t offset, uint32_t& moved_from) {
  uint32_t representative = 0;
  while (changed_[members[representative]]) ++representative;
  // One key stands for all members that are not pending; pending ones with an equal key stay in
  // place.
  const WideKey common = wide_records_key(members[representative]);
  below_.clear();
  above_.clear();
  for (uint32_t x : pending_members_) {
    changed_[x] = 0;
    const WideKey key = wide_records_key(x);
    const uint32_t pos = tracker_->where(x) - offset;
    if (key < common) {
      below_.push_back({key, pos, x});
    } else if (common < key) {
      above_.push_back({key, pos, x});
    }
  }
  if (below_.empty() && above_.empty()) return false;
  const auto before = [](const WideEntry& x, const WideEntry& y) {
    return x.key != y.key ? x.key < y.key : x.position < y.position;
  };
  std::sort(below_.begin(), below_.end(), before);
  std::sort(above_.begin(), above_.end(), before);
  leaving_.clear();
  for (const WideEntry& e : below_) leaving_.push_back(e.position);
  for (const WideEntry& e : above_) leaving_.push_back(e.position);
  std::sort(leaving_.begin(), leaving_.end());
  if (scratch_.size() < len) scratch_.resize(len);
  uint32_t* const out = scratch_.data();
  uint32_t w = 0;
  const auto add_sorted = [&](const std::vector<WideEntry>& side) {
    for (size_t i = 0; i < side.size(); ++i) {
      const bool head = i == 0 || side[i].key != side[i - 1].key;
      if (head) parts_.push_back({w, 0});
      ++parts_.back().length;
      // A former head that leaves must lose its count. One that stays is still first in the common
      // part, and its count is overwritten below.
      count_[side[i].atom] = 0;
      out[w++] = side[i].atom;
    }
  };
  add_sorted(below_);
  const uint32_t common_start = w;
  uint32_t from = 0;
  // Copies the runs between leaving positions, keeping their order. In A to H with C below and F
  // above, positions 2 and 5 leave, giving C, A B D E G H, F and parts of 1, 6 and 1.
  for (uint32_t pos : leaving_) {
    std::copy(members + from, members + pos, out + w);
    w += pos - from;
    from = pos + 1;
  }
  std::copy(members + from, members + len, out + w);
  w += len - from;
  parts_.push_back({common_start, w - common_start});
  add_sorted(above_);
  for (const Part& part : parts_) count_[out[part.start]] = part.length;
  std::copy(out, out + len, members);
  // With nothing below, members ahead of the first leaver keep their positions.
  moved_from = below_.empty() ? leaving_.front() : 0;
  return true;
}

void Refiner::split_off_tied(uint32_t p) {
  const uint32_t class_id = tracker_->id(p);
  tracker_->take_pending(class_id, pending_members_);
  const auto offset = static_cast<uint32_t>(class_start(p));
  // count_[p] must already exclude the member split off, which sits last: a count of 4 at offset
  // 10 puts it alone at 14.
  const Part parts[] = {{0, count_[p]}, {count_[p], 1}};
  tracker_->split(graph_, class_id, offset, order_.data() + offset, parts,
                  [this](uint32_t pos) { return touch(pos); });
  push_touched();
}

}  // namespace brevantis::canon::refining
