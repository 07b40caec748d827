#pragma once

// Ordering and refreshing of the per-bond neighbour records of the canonical
// ranking.

#include <compare>
#include <optional>
#include <span>
#include <string>

#include "canon/canon_atom.hpp"

namespace brevantis::canon {

// Records of `graph` (which holds their controlling atoms and symbols).
// `ranks` holds the current class of every atom (read for the cis/trans
// configuration); null when the settings give none.
std::strong_ordering compare_bond_holders(const BondHolder& a, const BondHolder& b, const CanonGraph& graph,
                                          const CanonAtom* ranks,
                                          std::optional<std::span<const std::string>> bond_symbols);

// The stereo code relative to the higher-ranked neighbour at each end.
model::BondStereo bond_holder_configuration(model::BondStereo code, const BondHolder& holder,
                                            const CanonGraph& graph, const CanonAtom* ranks);

// Sorts one atom's freshly built records, greatest first.
void sort_bond_holders(CanonGraph& graph, uint32_t atom);

// Sorts the freshly built records of every atom taking part, as
// `sort_bond_holders` does; those of an atom without stereo records, in a
// graph without symbols, by their order keys in line.
void sort_all_bond_holders(CanonGraph& graph);

// Builds the sorted records of a graph whose bonds have neither stereo codes
// nor symbols from its slots, as the atoms' records would have been built
// with them (each neighbour in class 0); nothing when they are built.
void ensure_bond_holders(CanonGraph& graph);

// `update_neighbor_classes` for an atom whose records have neither stereo
// codes nor symbols: their order keys alone order them.
void update_neighbor_classes_without_stereo(CanonGraph& graph, uint32_t atom);

// Copies the neighbours' current classes into the atom's records and
// re-sorts them, greatest first.
void update_neighbor_classes(CanonGraph& graph, uint32_t atom,
                             std::optional<std::span<const std::string>> bond_symbols);

}  // namespace brevantis::canon
