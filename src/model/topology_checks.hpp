#pragma once

// The row invariants a topology block is built under, shared by the full
// constructor and the field-edit path.

#include <expected>
#include <vector>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/errors.hpp"
#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"

namespace brevantis::model::detail {

std::expected<void, TopologyError> check_atoms(const std::vector<Atom>& atoms);
std::expected<void, TopologyError> check_bonds(const std::vector<Bond>& bonds, size_t atom_count);
std::expected<void, TopologyError> check_substance_groups(const std::vector<SubstanceGroup>& groups,
                                                          size_t atom_count, size_t bond_count);
std::expected<void, TopologyError> check_stereo_groups(const std::vector<StereoGroup>& groups,
                                                       size_t atom_count, size_t bond_count);

}  // namespace brevantis::model::detail
