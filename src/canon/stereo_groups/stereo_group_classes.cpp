/*
 * Keeps, for each group, a map from class to member count, and orders two groups by the keys of
 * their maps. Reported moves are only queued; a comparison first applies the queue, or counts
 * everything anew after a forget. The graph's atom indices must therefore be current when a
 * comparison runs, not when a move is reported.
 */
#include "canon/stereo_groups/stereo_group_classes.hpp"

#include <algorithm>

#include "canon/canon_atom.hpp"

namespace brevantis::canon {

namespace {

constexpr int32_t kNotInGroup = INT32_MIN;

}  // namespace

void StereoGroupClasses::follow() {
  following_ = true;
  forget();
}

void StereoGroupClasses::stop_following() {
  following_ = false;
  forget();
  members_by_class_ = {};
  counted_class_ = {};
}

void StereoGroupClasses::forget() {
  counted_ = false;
  moved_.clear();
}

void StereoGroupClasses::note_moved(const uint32_t* atoms, uint32_t count) {
  // Without counts there is nothing to correct, as the next comparison reads every member.
  if (!counted_) return;
  for (uint32_t k = 0; k < count; ++k) {
    if (counted_class_[atoms[k]] != kNotInGroup) moved_.push_back(atoms[k]);
  }
  // Past this many, counting anew costs no more than following the moves.
  if (moved_.size() > group_members_) forget();
}

void StereoGroupClasses::count_anew(const CanonGraph& graph) {
  const auto& groups = graph.stereo_group_members;
  members_by_class_.assign(groups.size(), {});
  counted_class_.assign(graph.atoms.size(), kNotInGroup);
  group_members_ = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    for (uint32_t atom : groups[g]) {
      counted_class_[atom] = graph.atoms[atom].index;
      ++members_by_class_[g][counted_class_[atom]];
      ++group_members_;
    }
  }
  moved_.clear();
  counted_ = true;
}

void StereoGroupClasses::bring_up_to_date(const CanonGraph& graph) {
  if (!counted_) {
    count_anew(graph);
    return;
  }
  for (uint32_t atom : moved_) {
    const int32_t was = counted_class_[atom];
    const int32_t now = graph.atoms[atom].index;
    // An atom queued twice is settled at its first entry and skipped here at the second.
    if (was == now) continue;
    std::map<int32_t, uint32_t>& counts = members_by_class_[graph.stereo_group(atom) - 1];
    const auto old = counts.find(was);
    // A class left empty must go, since compare reads keys and not counts. With {4:1, 9:2}, moving
    // an atom from 4 to 9 leaves {9:3}.
    if (--old->second == 0) counts.erase(old);
    ++counts[now];
    counted_class_[atom] = now;
  }
  moved_.clear();
}

std::strong_ordering StereoGroupClasses::compare(const CanonGraph& graph, uint32_t ordinal_a,
                                                 uint32_t ordinal_b) {
  bring_up_to_date(graph);
  const std::map<int32_t, uint32_t>& a = members_by_class_[ordinal_a - 1];
  const std::map<int32_t, uint32_t>& b = members_by_class_[ordinal_b - 1];
  auto x = a.begin();
  auto y = b.begin();
  for (; x != a.end() && y != b.end(); ++x, ++y) {
    if (auto c = x->first <=> y->first; c != 0) return c;
  }
  // At least one map has ended here. {3, 7} against {3, 7, 9} compares false with true and orders
  // first; two ended maps are equal, whatever their counts.
  return (x != a.end()) <=> (y != b.end());
}

}  // namespace brevantis::canon
