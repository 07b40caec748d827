/*
 * Forwards to the legacy stereo assignment, which works on the caller's topology and valences, and
 * wraps its error as `SmilesStereoError::Assignment`.
 */
#include "smiles/read/finalize_stereo_assignment.hpp"

#include <utility>

#include "stereo/legacy_stereo/legacy_stereo.hpp"

namespace brevantis::smiles::finalize_stereo::detail {

std::expected<void, SmilesStereoError> assign_stereochemistry_cleaning(
    model::TopologyBlock& topology, valence::ValenceCache& valences, const rings::RingInfo& rings,
    std::optional<stereo::ConformerRef> conformer, const rings::RingInfo* families) {
  auto assigned = stereo::legacy_stereo::assign_stereochemistry_cleaning_in_place(
      topology, valences, rings, std::nullopt, conformer, true, families);
  // Only the error is taken out of `assigned`; whatever it holds on success ends with this call.
  if (!assigned) return std::unexpected(SmilesStereoError::Assignment{std::move(assigned.error())});
  return {};
}

}  // namespace brevantis::smiles::finalize_stereo::detail
