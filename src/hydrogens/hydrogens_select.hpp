#pragma once
// The choice of the hydrogens one removal pass takes out.

#include <cstdint>
#include <span>
#include <vector>

#include "hydrogens/hydrogens_remove_params.hpp"
#include "model/topology.hpp"

namespace brevantis::hydrogens {

struct RemovalSelection {
  // Ascending atom ids.
  std::vector<AtomId> candidates;
  // Only collected with `show_warnings`, in the order the atoms were examined.
  std::vector<HydrogenWarning> warnings;
};

// Visits every atom in id order and marks the hydrogens that pass every test
// of `params`; with `remove_in_sgroups`, a substance group made only of marked
// atoms keeps all of them. `explicit_query_atoms`, when the molecule carries a
// query, holds one flag per atom: the query row states a predicate of its own.
RemovalSelection select_removal_candidates(const model::TopologyBlock& topology, const RemoveHsParams& params,
                                           std::span<const uint8_t> explicit_query_atoms = {});

}  // namespace brevantis::hydrogens
