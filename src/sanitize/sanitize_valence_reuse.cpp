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

size_t AromaticInputs::forget_rehydrogenated(const model::TopologyBlock& topology,
                                             valence::ValenceCache& table) const {
  const auto& atoms = topology.atoms();
  const size_t n = std::min({atoms.size(), static_cast<size_t>(atoms_.size()), table.explicit_valence.size(),
                             table.implicit_hydrogens.size()});
  size_t forgotten = 0;
  for (size_t i = 0; i < n; ++i) {
    if (atoms[i].properties.explicit_hydrogens == static_cast<uint8_t>(atoms_[i] >> kHydrogenShift)) continue;
    if (table.explicit_valence[i] < 0) continue;
    table.explicit_valence[i] = -1;
    table.implicit_hydrogens[i] = -1;
    ++forgotten;
  }
  return forgotten;
}

}  // namespace brevantis::sanitize
