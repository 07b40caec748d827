/*
 * Formats a potential stereo centre and a potential stereo info record for debug output, each
 * through one debug_record call that pairs a field name with its value; the info's centre is
 * handed on as a nested value.
 */
#include "stereo/potential_stereo/potential_stereo_info.hpp"

namespace brevantis::stereo::potential_stereo {

void debug_fmt(DebugWriter& w, const PotentialStereoCenter& c) {
  debug_record(w, "PotentialStereoCenter", "kind", c.kind, "index", c.index);
}

void debug_fmt(DebugWriter& w, const PotentialStereoInfo& info) {
  debug_record(w, "PotentialStereoInfo", "stereo_type", info.stereo_type, "specified", info.specified,
               "centered_on", info.centered_on, "descriptor", info.descriptor, "permutation",
               info.permutation, "controlling_atoms", info.controlling_atoms);
}

}  // namespace brevantis::stereo::potential_stereo
