#include "sanitize/sanitize_valence_reuse.hpp"

#include <algorithm>

namespace brevantis::sanitize {

bool ValenceInputs::recheck_hydrogens(const model::TopologyBlock& topology,
                                      FlagRow& flags) const {
  return reuse_detail::recheck_hydrogens(topology, atoms_, kHydrogenShift, flags);
}

bool AromaticInputs::recheck_hydrogens(const model::TopologyBlock& topology,
                                       FlagRow& flags) const {
  return reuse_detail::recheck_hydrogens(topology, atoms_, kHydrogenShift, flags);
}

}  // namespace brevantis::sanitize
