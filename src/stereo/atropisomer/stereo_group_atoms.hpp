#pragma once
// The atoms a stereo group stands for when it is written as atoms (V3000
// collections, CX stereo-group fields): its own atoms plus the axis atoms of
// its atropisomer bonds that carry a wedge; and the two ends of axis bonds,
// for the writers' wedge marks and for embedding.

#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/stereo_group.hpp"
#include "model/topology.hpp"
#include "stereo/atropisomer/wedge_state.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "stereo/stereo_errors.hpp"

namespace brevantis::stereo::atropisomer {

// One list per group, in group order. An axis atom counts when one of its
// other bonds is a wedge or hash, or is marked for an atropisomer in
// `wedges`; marks recorded for chiral centres do not count.
std::expected<std::vector<std::vector<AtomId>>, AtropisomerError> stereo_group_atom_ids(
    const model::TopologyBlock& topology, std::span<const model::StereoGroup> groups,
    const WedgeMap* wedges = nullptr);

// The ends of each bond in `bonds`, in order; none for a bond that is no
// axis.
std::expected<std::vector<std::pair<BondId, std::optional<AxisEnds>>>, AtropisomerError>
collect_atropisomer_atoms_and_bonds(const model::TopologyBlock& topology, std::span<const BondId> bonds);

}  // namespace brevantis::stereo::atropisomer
