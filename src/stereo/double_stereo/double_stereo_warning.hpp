#pragma once

// Warnings of the choice of the highest-ranked neighbour at a stereo end.

#include <string>
#include <variant>

#include "diagnostics/debug.hpp"
#include "ids/ids.hpp"

namespace brevantis::stereo::double_stereo {

struct StereoAtomWarning {
  struct DuplicateCipRanks {
    AtomId atom;
    bool operator==(const DuplicateCipRanks&) const = default;
  };
  struct UnassignedStereoAtoms {
    BondId bond;
    bool operator==(const UnassignedStereoAtoms&) const = default;
  };
  std::variant<DuplicateCipRanks, UnassignedStereoAtoms> value;

  std::string text() const;
  bool operator==(const StereoAtomWarning&) const = default;
};

void debug_fmt(DebugWriter& w, const StereoAtomWarning& warning);

}  // namespace brevantis::stereo::double_stereo
