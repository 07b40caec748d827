#pragma once

// The smoothed bounds of one fragment for conformer generation, and the
// torsion and geometry lists of its details record that the bounds decide.

#include <array>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "conformers/bounds_matrix.hpp"
#include "conformers/embed_notes.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/errors_fwd.hpp"
#include "conformers/etkdg_details.hpp"
#include "forcefield/uff/params.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence.hpp"

namespace brevantis::conformers::graph_bounds {

// True: go on embedding. False: the bounds did not smooth and a note says
// so. `matrix` must be created and reset by the caller; `uff_table` absent
// means the built-in UFF rest lengths.
std::expected<bool, ConformerGenerationError> embedding_bounds_matrix(
    BoundsMatrix& matrix, const model::TopologyBlock& topology, const rings::RingInfo& rings,
    const valence::ValenceCache& valences, std::span<const model::Hybridization> hybridization,
    const std::vector<bool>& conjugated, const std::map<int32_t, std::array<double, 3>>* coord_map,
    const EmbedParams& params, EtkdgDetails& details, std::vector<EmbedNote>& notes,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table = nullptr);

// Every bond as its two atoms, and every pair of bonds that meet as an
// angle, each pair in bond order; both lists are emptied first.
void details_bonds_and_angles(const model::TopologyBlock& topology,
                              std::vector<std::array<int32_t, 2>>& bonds, std::vector<DetailsAngle>& angles);

}  // namespace brevantis::conformers::graph_bounds
