#pragma once

// Which query atoms and bonds a path or pattern fingerprint can describe by
// element and bond order alone. A path through anything else would promise
// bits that a matching molecule need not have, so such paths set no bits.

#include <cstdint>
#include <vector>

#include "model/query/query_graph.hpp"
#include "model/topology.hpp"

namespace brevantis::fingerprints::topological::path_queries {

// Bits of the per-bond flags.
inline constexpr uint8_t kComplexBond = 1;
inline constexpr uint8_t kComplexBegin = 2;
inline constexpr uint8_t kComplexEnd = 4;

// An order, or single-or-aromatic, is simple; everything else is complex.
bool is_complex_bond(const model::query::BondQuery& tree);
// Any, an element, or an And of simple leaves naming an element is simple.
// `any_is_simple` false makes a bare Any complex (the pattern screen).
bool is_complex_atom(const model::query::AtomQuery& tree, bool any_is_simple);
bool is_complex_query_atom(const model::query::QueryAtom& atom, bool any_is_simple);

// Molecule bonds only get `kComplexBond`, from an attached bond query.
std::vector<uint8_t> molecule_bond_flags(const model::TopologyBlock& topology);
std::vector<uint8_t> query_bond_flags(const model::query::QueryGraph& graph);

}  // namespace brevantis::fingerprints::topological::path_queries
