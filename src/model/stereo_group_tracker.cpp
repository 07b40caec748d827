/*
 * Adds atoms to numbered stereo groups, using one map for a group's position and one set for the
 * atoms held. Both describe the caller's list by index, so its groups must keep their positions
 * between calls.
 */
#include "model/stereo_group_tracker.hpp"

namespace brevantis::model::sgroup {

std::expected<bool, StereoGroupMergeError> StereoGroupTracker::add_atoms(
    std::vector<StereoGroup>& groups, std::optional<PropertyValueKind> tracker_kind, StereoGroupKind kind,
    uint32_t group_number, std::span<const AtomId> atoms) {
  if (atoms.empty()) return false;
  if (tracker_kind) return std::unexpected(StereoGroupMergeError::TrackerPropertyType{*tracker_kind});
  // A differing size shows that the list holds groups this tracker did not add, or lost some, and
  // stored positions could point at the wrong group.
  if (groups.size() != positions_.size()) {
    return std::unexpected(StereoGroupMergeError::TrackerCount{groups.size(), positions_.size()});
  }
  const auto found = positions_.find(group_key(kind, group_number));
  // A new group's position is the current size, exactly where push_back puts it below.
  const size_t position = found != positions_.end() ? found->second : groups.size();
  // An atom the group holds already, or one given twice, is refused before
  // anything changes.
  for (size_t i = 0; i < atoms.size(); ++i) {
    // For atoms 4, 7, 4 the third insert fails and the keys of 4 and 7 are erased again. If the
    // group already held the refused atom, its older key stays.
    if (members_.insert(member_key(position, atoms[i])).second) continue;
    for (size_t j = 0; j < i; ++j) members_.erase(member_key(position, atoms[j]));
    return std::unexpected(StereoGroupMergeError::StereoGroup{StereoGroupError::DuplicateAtom{}});
  }
  if (found != positions_.end()) {
    std::vector<AtomId>& held = groups[position].atoms;
    held.insert(held.end(), atoms.begin(), atoms.end());
  } else {
    StereoGroup added;
    added.id = group_number;
    added.kind = kind;
    added.atoms.assign(atoms.begin(), atoms.end());
    groups.push_back(std::move(added));
    positions_.emplace(group_key(kind, group_number), position);
  }
  return true;
}

}  // namespace brevantis::model::sgroup
