#pragma once

// The atropisomer clean-up step of sanitization: atropisomer stereo stays
// only on bonds that can hinder rotation.

#include <expected>
#include <optional>
#include <span>
#include <variant>

#include "rings/ring_errors.hpp"
#include "rings/ring_info.hpp"
#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "model/codes.hpp"
#include "model/topology.hpp"

namespace brevantis::stereo::atropisomer {

struct AtropisomerCleanup {
  model::TopologyBlock topology;
  std::optional<rings::RingInfo> ring_info;
};

// Ring perception fails with its own error; everything else is an
// AtropisomerError.
using AtropisomerCleanupError = std::variant<rings::RingFindingError, AtropisomerError>;

// Removes atropisomer stereo from bonds whose ends are not both SP2 and from
// bonds in a ring of at most 7 atoms, then rewrites the stereo groups around
// the remaining atropisomer bonds. `hybridization` holds one value per atom.
// Ring information that is missing or not of a smallest-ring kind is replaced
// by the symmetrized ring set at the first atropisomer bond; without such
// bonds no ring is perceived.
std::expected<AtropisomerCleanup, AtropisomerCleanupError> cleanup_atropisomers(
    model::TopologyBlock topology, std::span<const model::Hybridization> hybridization,
    std::optional<rings::RingInfo> ring_info);

}  // namespace brevantis::stereo::atropisomer
