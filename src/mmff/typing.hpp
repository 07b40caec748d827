#pragma once

// MMFF atom typing of one heavy atom from its element, charge, hydrogen
// count, neighbours, bond orders, ring membership and aromatic flags, on a
// topology that was kekulized and given MMFF94 aromaticity.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "mmff/mmff_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::mmff::mol_properties {

// The MMFF type (1-99) of a heavy atom, or 0 when no rule gives one. Fails
// only when the valence lists do not cover the atoms examined.
std::expected<uint8_t, MmffMolPropertiesError> assign_mmff_atom_types(const model::TopologyBlock& topology,
                                                                      const rings::RingInfo& rings,
                                                                      std::span<const int32_t> explicit_valence,
                                                                      std::span<const int32_t> implicit_hydrogens,
                                                                      size_t atom);

// Explicit neighbours plus stored and implicit hydrogens.
std::expected<int32_t, MmffMolPropertiesError> total_degree(const model::TopologyBlock& topology,
                                                            std::span<const int32_t> implicit_hydrogens,
                                                            size_t atom);
// Explicit valence plus implicit hydrogens.
std::expected<int32_t, MmffMolPropertiesError> total_valence(std::span<const int32_t> explicit_valence,
                                                             std::span<const int32_t> implicit_hydrogens,
                                                             size_t atom);
// A nitrogen with total degree 3 or more and a terminal oxygen.
std::expected<bool, MmffMolPropertiesError> is_n_oxide(const model::TopologyBlock& topology,
                                                       std::span<const int32_t> implicit_hydrogens, size_t atom);
// The atom lies in a six-membered ring all of whose bonds are aromatic.
std::expected<bool, MmffMolPropertiesError> in_aromatic_ring_of_size_six(const model::TopologyBlock& topology,
                                                                         const rings::RingInfo& rings, size_t atom);

}  // namespace brevantis::mmff::mol_properties
