#pragma once

// Mapping a whole seed into a target, and the test every complete mapping
// must pass: ring fusion kept, tetrahedral centres and double-bond stereo
// reproduced, as the options ask.

#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "mcs/mcs_errors.hpp"
#include "mcs/params.hpp"
#include "mcs/seed.hpp"
#include "mcs/tables.hpp"

namespace brevantis::mcs {

// (seed node position, target atom), in node order.
using MappingPairs = std::vector<std::pair<size_t, size_t>>;
// Per seed node: (other node, query bond) for each incident seed edge.
using SeedAdjacency = std::vector<std::vector<std::pair<size_t, size_t>>>;

// The first complete assignment (nodes in seed order, target atoms
// ascending) that the final check accepts. Without parameters every
// complete assignment is accepted.
std::expected<std::optional<MappingPairs>, McsError> search_seed_mapping(
    const McsSeed& seed, const McsInputView& query, const McsInputView& target, const McsMatchTables& tables,
    const SeedAdjacency& adjacency, const McsParameters* check);

std::expected<bool, McsError> final_mapping_check(const McsSeed& seed, const McsInputView& query,
                                                  const McsInputView& target, const McsParameters& params,
                                                  const MappingPairs& pairs);

}  // namespace brevantis::mcs
