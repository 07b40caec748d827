#pragma once

// The classes each stereo group's members are in, kept in step with the
// classes while a refinement runs. Two members of different groups of one
// kind order as their groups' ascending sets of distinct classes do; a
// refinement that sorts classes holding members of large groups compares
// such sets at nearly every class change, and building them anew each time
// made its time grow with the square of the groups' size. Here each group
// counts its members by class, and a class change updates the counts of the
// atoms it moved.

#include <compare>
#include <cstdint>
#include <map>
#include <vector>

namespace brevantis::canon {

struct CanonGraph;

class StereoGroupClasses {
 public:
  // From now on every atom whose class changes is reported to `note_moved`
  // (or every class to `forget`) until `stop_following`. The counts are
  // taken anew at the first comparison.
  void follow();
  void stop_following();
  bool following() const { return following_; }
  // The atoms whose class may have changed since the last comparison; atoms
  // in no group are passed over.
  void note_moved(const uint32_t* atoms, uint32_t count);
  // Every atom's class may have changed.
  void forget();

  // The ascending distinct classes of group `ordinal_a`'s members against
  // those of group `ordinal_b` (both 1-based), element by element, a proper
  // prefix first. Only while following.
  std::strong_ordering compare(const CanonGraph& graph, uint32_t ordinal_a, uint32_t ordinal_b);

 private:
  void count_anew(const CanonGraph& graph);
  void bring_up_to_date(const CanonGraph& graph);

  bool following_ = false;
  bool counted_ = false;
  // By group, its members' count in each class they are in.
  std::vector<std::map<int32_t, uint32_t>> members_by_class_;
  // By atom, the class it is counted in, or kNotInGroup.
  std::vector<int32_t> counted_class_;
  uint32_t group_members_ = 0;
  std::vector<uint32_t> moved_;
};

}  // namespace brevantis::canon
