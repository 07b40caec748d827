#pragma once

// Valence tables as the aromaticity models read them.

#include <cstddef>
#include <expected>

#include "core/aromaticity_errors.hpp"
#include "core/valence.hpp"

namespace brevantis::core::aromaticity {

// The strict property cache, its failure reported as the aromaticity error.
std::expected<ValenceCache, AromaticityError> strict_valences(valence::TopologyRef topology);

// A given valence cache must hold one non-negative row per atom.
std::expected<void, AromaticityError> check_valence_rows(const ValenceCache& v, size_t atom_count);

}  // namespace brevantis::core::aromaticity
