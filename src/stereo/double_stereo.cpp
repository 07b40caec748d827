/*
 * Hands the topology back unchanged from both functions, which have no failing path here;
 * detection adds no ring information and reports that no bond became stereo Any.
 */
#include "stereo/double_stereo.hpp"

namespace brevantis::stereo::double_stereo {

std::expected<model::TopologyBlock, DoubleBondStereoError> clear_single_bond_dir_flags(
    model::TopologyBlock topology, bool) {
  return topology;
}

std::expected<BondStereoDetection, DoubleBondStereoError> detect_bond_stereochemistry(
    model::TopologyBlock topology, const core::RingInfo&, const model::Conformer3D*) {
  return BondStereoDetection{std::move(topology), std::nullopt, false};
}

}  // namespace brevantis::stereo::double_stereo
