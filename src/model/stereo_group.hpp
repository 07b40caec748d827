#pragma once

// Enhanced-stereochemistry groups and the list operations that assemble them.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ids/ids.hpp"
#include "model/codes.hpp"
#include "model/errors.hpp"

namespace brevantis::model {

struct StereoGroup {
  std::optional<uint32_t> id;  // the group number the source gave
  uint32_t write_id = 0;
  StereoGroupKind kind = StereoGroupKind::Absolute;
  std::vector<AtomId> atoms;
  std::vector<BondId> bonds;

  // Rejects a repeated atom, then a repeated bond.
  static std::expected<StereoGroup, StereoGroupError> new_(StereoGroupKind kind, std::vector<AtomId> atoms,
                                                           std::vector<BondId> bonds);

  bool operator==(const StereoGroup&) const = default;
};

void debug_fmt(DebugWriter& w, const StereoGroup& g);

namespace sgroup {

// The first repeated atom, then the first repeated bond, of one group.
std::optional<StereoGroupError> find_stereo_group_duplicate(std::span<const AtomId> atoms,
                                                            std::span<const BondId> bonds);

// What `add_atoms_to_stereo_group` did.
struct StereoGroupAddition {
  bool changed = false;             // false: nothing to add, the groups stand
  std::vector<StereoGroup> groups;  // the new list when changed
};

// Gathers the atoms of a numbered and/or mark into one group per (kind,
// number). `tracker` holds one key per group (kind code + 10 x number) and is
// extended when a group is added; `tracker_kind` is the kind of the stored
// tracker property when it is not the unsigned list it must be.
std::expected<StereoGroupAddition, StereoGroupMergeError> add_atoms_to_stereo_group(
    std::span<const StereoGroup> groups, std::vector<uint32_t>& tracker,
    std::optional<PropertyValueKind> tracker_kind, StereoGroupKind kind, uint32_t group_number,
    std::span<const AtomId> atoms);

// Folds every Absolute group into one, appended after the other groups.
std::expected<std::vector<StereoGroup>, StereoGroupError> merge_absolute_stereo_groups(
    std::vector<StereoGroup> groups);

}  // namespace sgroup

}  // namespace brevantis::model
