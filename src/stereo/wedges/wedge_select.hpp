#pragma once
// Choosing the bond that carries the wedge or hash of each tetrahedral centre
// not yet marked, then the marks of atropisomer axes. Whether a chosen bond
// is drawn as wedge or hash is decided per bond when it is written
// (wedge_state.hpp).

#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/wedge_state.hpp"
#include "stereo/wedges/wedge_errors.hpp"

namespace brevantis::stereo::wedges {

using atropisomer::ConformerChoice;
using atropisomer::WedgeInfo;
using atropisomer::WedgeMap;
using atropisomer::WedgeSkipReason;

struct WedgeResult {
  // Atropisomer axes left without a mark, in the order met.
  std::vector<std::pair<BondId, WedgeSkipReason>> atropisomers;
  WedgeMap wedges;
  bool operator==(const WedgeResult&) const = default;
};

// The selection on `topology`, whose bonds take the atropisomer marks. Ring
// information with fewer than the smallest rings is perceived into `rings`
// when a centre needs it.
std::expected<WedgeResult, WedgeError> pick_bonds_to_wedge(model::TopologyBlock& topology,
                                                           const ConformerChoice& conformer,
                                                           rings::RingInfo& rings);

// The same, first creating empty ring information when none is given; the
// ring information used comes back for reuse.
std::expected<std::pair<WedgeResult, rings::RingInfo>, WedgeError> wedge_bonds(
    model::TopologyBlock& topology, const ConformerChoice& conformer, std::optional<rings::RingInfo> rings);

}  // namespace brevantis::stereo::wedges
