/*
 * Reports success at once without using any argument: the topology stays as it was passed in, and
 * the valences, rings and conformer have no influence on the result.
 */
#include "smiles/finalize_stereo_assignment.hpp"

namespace brevantis::smiles::finalize_stereo::detail {

std::expected<void, SmilesStereoError> assign_stereochemistry_cleaning(model::TopologyBlock&,
                                                                       const core::ValenceCache&,
                                                                       const core::RingInfo&,
                                                                       const model::Conformer3D*) {
  return {};
}

}  // namespace brevantis::smiles::finalize_stereo::detail
