#include "smiles/read/finalize_stereo_assignment.hpp"

#include <utility>
#include <vector>

#include "stereo/legacy_stereo/legacy_stereo.hpp"

namespace brevantis::smiles::finalize_stereo::detail {

std::expected<void, SmilesStereoError> assign_stereochemistry_cleaning(
    model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    std::optional<stereo::ConformerRef> conformer, const rings::RingInfo* families) {
  // The worker edits the topology where it stands: the rings and valences it
  // reports are dropped, and on failure so is the topology with the parts.
  std::optional<rings::RingInfo> ring_slot;
  std::vector<stereo::ValenceFactUpdate> updates;
  auto assigned = stereo::legacy_stereo::assign_stereochemistry_impl(
      topology, valences, rings, std::nullopt, conformer, true, true, ring_slot, updates, families);
  if (!assigned) return std::unexpected(SmilesStereoError::Assignment{std::move(assigned.error())});
  return {};
}

}  // namespace brevantis::smiles::finalize_stereo::detail
