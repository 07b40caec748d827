#pragma once

// Valence tables as the aromaticity models read them.

#include <cstddef>
#include <expected>

#include "aromaticity/aromaticity_errors.hpp"
#include "valence/valence.hpp"

namespace brevantis::aromaticity {

// The strict property cache, its failure reported as the aromaticity error.
std::expected<valence::ValenceCache, AromaticityError> strict_valences(valence::TopologyRef topology);

// A given valence cache must hold one non-negative row per atom.
std::expected<void, AromaticityError> check_valence_rows(const valence::ValenceCache& v, size_t atom_count);

}  // namespace brevantis::aromaticity
