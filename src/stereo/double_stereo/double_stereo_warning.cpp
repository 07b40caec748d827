/*
 * Renders the two kinds of stereo atom warning as message text and as a debug record.
 */
#include "stereo/double_stereo/double_stereo_warning.hpp"

namespace brevantis::stereo::double_stereo {

std::string StereoAtomWarning::text() const {
  // This message leaves out the atom, which only the debug record shows; the other kind puts its
  // bond index in the text, for example "bond 4".
  if (std::holds_alternative<DuplicateCipRanks>(value)) {
    return "Warning: duplicate CIP ranks found in findHighestCIPNeighbor()";
  }
  return "Unable to assign stereo atoms for bond " +
         std::to_string(std::get<UnassignedStereoAtoms>(value).bond.value);
}

void debug_fmt(DebugWriter& w, const StereoAtomWarning& warning) {
  if (const auto* d = std::get_if<StereoAtomWarning::DuplicateCipRanks>(&warning.value)) {
    debug_record(w, "DuplicateCipRanks", "atom", d->atom);
  } else {
    debug_record(w, "UnassignedStereoAtoms", "bond",
                 std::get<StereoAtomWarning::UnassignedStereoAtoms>(warning.value).bond);
  }
}

}  // namespace brevantis::stereo::double_stereo
