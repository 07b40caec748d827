#pragma once

// Small services the writer drivers and the traversal share: connected
// components, the "in a ring" flags that bias the walk, chiral permutation
// numbers, and the checked lookup of caller bond texts.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/ring_info.hpp"
#include "model/atom.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/writer_rows.hpp"

namespace brevantis::smiles::writer {

// Each component lists its atoms ascending; components are ordered by their
// lowest atom. Every bond joins, whatever its order.
using Components = std::vector<std::vector<size_t>>;
Components connected_components(const model::Adjacency& adjacency, size_t atom_count);

// One byte per bond: 1 when the bond is not a bridge of the graph of bonds
// that are real edges (hydrogen, dative and zero-order bonds are not).
std::vector<uint8_t> cycle_bond_flags(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                                      size_t atom_count);

// The ring membership of the caller's ring families when the molecule is one
// component and has them; the bridge search otherwise.
std::vector<uint8_t> ring_bond_flags(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                                     size_t atom_count, const core::RingInfo* ring_info,
                                     size_t component_count);

// The stored non-tetrahedral permutation: the "_chiralPermutation" property,
// else the atom's field, else 0.
std::expected<int32_t, SmilesError> atom_chiral_permutation(const model::Atom& atom);

std::expected<const std::string*, SmilesError> bond_symbol_at(std::span<const std::string> symbols,
                                                              size_t bond);

// Whether the atoms marked in `in_fragment` carry stereo tags, stereo bonds,
// substance groups or stereo-group members.
bool fragment_has_stereo_or_groups(const WriterRows& rows, std::span<const size_t> fragment,
                                   std::span<const uint8_t> in_fragment);

}  // namespace brevantis::smiles::writer
