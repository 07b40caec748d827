#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "diagnostics/debug.hpp"
#include "model/topology.hpp"
#include "valence/valence_cache.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::valence {

// One atom's valence facts as the Python surface shows them.
struct AtomMetadata {
  uint64_t degree = 0;  // graph neighbours, hydrogen vertices included
  int32_t explicit_valence = 0;
  int32_t implicit_hydrogens = 0;
  int32_t total_hydrogens = 0;
  int32_t total_valence = 0;

  // One row per atom from the molecule's valence table; the first atom whose
  // values were never computed fails the call.
  static std::expected<std::vector<AtomMetadata>, ValenceError> rows(const model::TopologyBlock& topology,
                                                                     const ValenceCache* valences);

  bool operator==(const AtomMetadata&) const = default;
};

inline void debug_fmt(DebugWriter& w, const AtomMetadata& m) {
  debug_record(w, "AtomMetadata", "degree", m.degree, "explicit_valence", m.explicit_valence,
               "implicit_hydrogens", m.implicit_hydrogens, "total_hydrogens", m.total_hydrogens,
               "total_valence", m.total_valence);
}

}  // namespace brevantis::valence
