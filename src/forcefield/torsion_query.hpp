#pragma once

// The central bonds of torsions: bonds between two atoms that are neither
// in a triple bond nor terminal, found with one built-in pattern that every
// force field building torsions shares.

#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "forcefield/forcefield_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::forcefield {

inline constexpr std::string_view kTorsionBondSmarts = "[!$(*#*)&!D1]~[!$(*#*)&!D1]";

// The matched (j, k) atom pairs in the matcher's order. The pattern is
// compiled once per process; a failure to compile it is kept and returned
// to every caller. Every match is returned, however many there are.
std::expected<std::vector<std::pair<size_t, size_t>>, TorsionBondQueryError> torsion_bond_matches(
    const model::TopologyBlock& topology, const rings::RingInfo& rings, const valence::ValenceCache& valence);

}  // namespace brevantis::forcefield
