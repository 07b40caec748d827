/*
 * Narrows reuse flags after hydrogen counts have changed, for valence and aromaticity inputs
 * alike. A flag is cleared when the atom's count differs from the recorded one and is never set,
 * and the result is true only if there is one flag per atom and all stay set.
 */
#include "core/sanitize_valence_reuse.hpp"

#include <algorithm>

namespace brevantis::core::sanitize {

bool ValenceInputs::recheck_hydrogens(const model::TopologyBlock& topology,
                                      std::vector<uint8_t>& flags) const {
  const auto& atoms = topology.atoms();
  const size_t n = std::min(flags.size(), atoms.size());
  bool all = true;
  for (size_t i = 0; i < n; ++i) {
    // The cast drops the higher fields: 0x1030006 shifted by 16 is 0x103, which leaves 3
    // hydrogens.
    if (flags[i] &&
        atoms[i].properties.explicit_hydrogens != static_cast<uint8_t>(atoms_[i] >> kHydrogenShift))
      flags[i] = 0;
    all &= flags[i] != 0;
  }
  return all && flags.size() == atoms.size();
}

bool AromaticInputs::recheck_hydrogens(const model::TopologyBlock& topology,
                                       std::vector<uint8_t>& flags) const {
  const auto& atoms = topology.atoms();
  const size_t n = std::min(flags.size(), atoms.size());
  bool all = true;
  for (size_t i = 0; i < n; ++i) {
    if (flags[i] && atoms[i].properties.explicit_hydrogens != static_cast<uint8_t>(atoms_[i] >> 8))
      flags[i] = 0;
    all &= flags[i] != 0;
  }
  return all && flags.size() == atoms.size();
}

}  // namespace brevantis::core::sanitize
