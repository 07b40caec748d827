#pragma once

// Gathering the numbered and/or marks a source lists into stereo groups.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ids/ids.hpp"
#include "model/codes.hpp"
#include "model/errors.hpp"
#include "model/stereo_group.hpp"

namespace brevantis::model::sgroup {

// The groups gathered from numbered and/or marks, one per (kind, number),
// with the index that finds a group by its number and the atoms each holds,
// so that a mark costs its own atoms whatever the number of groups. It
// stands for the tracker a source keeps (one key per group) and describes
// only the groups it added itself, in the list it added them to.
class StereoGroupTracker {
 public:
  // Adds `atoms` to the group of (`kind`, `group_number`) in `groups`,
  // appending the group if there is none. `tracker_kind` is the kind of the
  // stored tracker property when it is not the unsigned list it must be.
  // Returns whether `groups` changed; on a failure it is left as it was.
  std::expected<bool, StereoGroupMergeError> add_atoms(std::vector<StereoGroup>& groups,
                                                       std::optional<PropertyValueKind> tracker_kind,
                                                       StereoGroupKind kind, uint32_t group_number,
                                                       std::span<const AtomId> atoms);

  size_t size() const { return positions_.size(); }

 private:
  static uint64_t group_key(StereoGroupKind kind, uint32_t number) {
    return (uint64_t{static_cast<uint8_t>(kind)} << 32) | number;
  }
  static uint64_t member_key(size_t group, AtomId atom) {
    return (static_cast<uint64_t>(group) << 32) | atom.value;
  }

  std::unordered_map<uint64_t, size_t> positions_;  // (kind, number) -> position in the list
  std::unordered_set<uint64_t> members_;            // (position, atom) of every atom held
};

}  // namespace brevantis::model::sgroup
