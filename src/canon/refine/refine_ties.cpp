// Tie breaking after refinement.

#include <span>
#include <utility>

#include "canon/refine/class_counts.hpp"
#include "canon/refine/refiner.hpp"

namespace brevantis::canon::refining {

std::expected<void, CanonicalRankError> Refiner::break_all_ties() {
  // The tracker keeps its own order within a class, which a preference
  // would have to keep in step with.
  if (tracking_ && (!settings_.tie_preference.empty() || !any_count_above(count_, n_, 2))) stop_tracking();
  separates_by_groups_ = stereo_groups_read_at_ties();
  if (separates_by_groups_) {
    if (auto r = break_ties_by_stereo_groups(); !r) return r;
  }
  return break_ties_in_turn();
}

std::expected<void, CanonicalRankError> Refiner::break_ties_in_turn() {
  for (uint32_t f = 0; f < n_;) {
    f = first_tied_position(order_.data(), count_, f, n_);
    if (f == n_) break;
    // In sequence the class's first member stays first in its class as the
    // class loses its last ones; the refinement between may mix the class.
    uint32_t p = tied_class_head(order_[f]);
    const int32_t old = class_start(p);
    while (count_[tied_class_head(p)] > 1) {
      if (separates_by_groups_) {
        const auto separated = separate_by_stereo_groups();
        if (!separated) return std::unexpected(separated.error());
        if (*separated) continue;
      }
      const uint32_t pos = static_cast<uint32_t>(class_start(p)) + count_[p] - 1;
      if (!settings_.tie_preference.empty()) p = put_preferred_last(p);
      const uint32_t q = order_[pos];
      index(q) = static_cast<int32_t>(pos);
      classes_changed();
      if (groups_compare_by_sets_) graph_.stereo_group_classes.note_moved(&q, 1);
      count_[p] -= 1;
      count_[q] = 1;
      if (tracking_) {
        split_off_tied(p);
        if (atoms_[q].degree == 0) continue;
      } else {
        if (atoms_[q].degree == 0) continue;
        mark_split_off(q);
      }
      if (auto r = refine(ComparisonMode::AtomInvariants); !r) return r;
    }
    if (class_start(p) == old) {
      ++f;
    } else if (f > 0) {
      --f;
    }
  }
  return {};
}

uint32_t Refiner::put_preferred_last(uint32_t head) {
  const auto offset = static_cast<uint32_t>(class_start(head));
  const uint32_t last = offset + count_[head] - 1;
  const std::span<const uint64_t> preference = settings_.tie_preference;
  uint32_t best = last;
  for (uint32_t k = offset; k < last; ++k) {
    if (preference[order_[k]] > preference[order_[best]]) best = k;
  }
  if (best == last) return head;
  std::swap(order_[best], order_[last]);
  if (best != offset) return head;
  // The head moved last: the member now first heads the class.
  const uint32_t now_first = order_[offset];
  count_[now_first] = count_[head];
  count_[head] = 0;
  return now_first;
}

}  // namespace brevantis::canon::refining
