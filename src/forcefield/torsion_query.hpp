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

// The entry of the matched bond j-k in j's adjacency row; a pair that is
// no bond fails.
inline std::expected<const AdjacencyEntry*, TorsionBondQueryError> central_bond_entry(
    const model::TopologyBlock& topology, size_t j, size_t k) {
  for (const AdjacencyEntry& e : topology.adjacency().neighbors(j)) {
    if (e.neighbor.value == k) return &e;
  }
  return std::unexpected(TorsionBondQueryError::MissingMatchedBond{j, k});
}

// Calls `visit(i, l)` for each torsion i-j-k-l about the central bond j-k,
// in adjacency order: i a neighbour of j and l one of k through other bonds
// than the central one, and i and l apart. Stops at the first failure.
template <class Visit>
auto for_each_torsion_about(const model::TopologyBlock& topology, const AdjacencyEntry& central, size_t j,
                            size_t k, Visit&& visit) -> decltype(visit(size_t{}, size_t{})) {
  for (const AdjacencyEntry& ej : topology.adjacency().neighbors(j)) {
    if (ej.bond == central.bond) continue;
    const size_t i = ej.neighbor.value;
    for (const AdjacencyEntry& ek : topology.adjacency().neighbors(k)) {
      if (ek.bond == central.bond || ek.bond == ej.bond) continue;
      const size_t l = ek.neighbor.value;
      if (l == i) continue;
      if (auto r = visit(i, l); !r) return r;
    }
  }
  return {};
}

}  // namespace brevantis::forcefield
