#pragma once

// Records the legacy stereo assignment hands back to its callers.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "diagnostics/debug.hpp"
#include "ids/ids.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::stereo {

// The valences of one atom as a stereo step recomputed them; the caller
// decides whether to apply them.
struct ValenceFactUpdate {
  AtomId atom;
  int8_t explicit_valence = -1;
  int8_t implicit_hydrogens = -1;
  bool operator==(const ValenceFactUpdate&) const = default;
};

inline void debug_fmt(DebugWriter& w, const ValenceFactUpdate& u) {
  debug_record(w, "ValenceFactUpdate", "atom", u.atom, "explicit_valence", u.explicit_valence,
               "implicit_hydrogens", u.implicit_hydrogens);
}

// One conformer of the molecule, borrowed from the caller for the run.
using ConformerRef = std::variant<const model::Conformer2D*, const model::Conformer3D*>;

namespace legacy_stereo {

// What a run returns: the ring information it computed (none when it used
// the caller's), the changed topology and the recomputed valences.
struct StereoAssignment {
  std::optional<rings::RingInfo> ring_info;
  model::TopologyBlock topology;
  std::vector<ValenceFactUpdate> valence_updates;
};

}  // namespace legacy_stereo
}  // namespace brevantis::stereo
