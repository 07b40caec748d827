#pragma once

// The aromaticity model of the MMFF94 force field: ring-by-ring pi counts on
// a Kekulé structure, repeated so that rings fused to rings found aromatic
// earlier can be settled.

#include <cstddef>
#include <cstdint>
#include <expected>

#include "aromaticity/aromaticity.hpp"

namespace brevantis::aromaticity {

// The count is one more than the number of rings whose atoms all end up
// aromatic. `already_kekulized` skips the kekulization of aromatic input.
std::expected<AromaticityResult, AromaticityError> assign_mmff94_aromaticity(
    const model::TopologyBlock& topology, const rings::RingInfo& rings, QueryBondRows query_bonds,
    bool already_kekulized);

// The implicit hydrogen count of an atom for a given explicit valence.
std::expected<int32_t, AromaticityError> mmff94_implicit_hydrogens(valence::TopologyRef topology, size_t atom,
                                                                   int32_t explicit_valence);

}  // namespace brevantis::aromaticity
