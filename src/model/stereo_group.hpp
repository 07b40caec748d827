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

// Folds every Absolute group into one, appended after the other groups.
std::expected<std::vector<StereoGroup>, StereoGroupError> merge_absolute_stereo_groups(
    std::vector<StereoGroup> groups);

}  // namespace sgroup

}  // namespace brevantis::model
