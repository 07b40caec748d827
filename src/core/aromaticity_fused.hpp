#pragma once

// The 4n+2 search over candidate rings: grouping rings that share a bond into
// fused systems, testing connected subsets of each system, and marking the
// atoms and bonds of the subsets that pass.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "core/aromaticity_donors.hpp"
#include "core/aromaticity_errors.hpp"
#include "core/ring_info.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"

namespace brevantis::core::aromaticity {

// Rings of more bonds than this have no fused neighbours.
inline constexpr size_t kMaxFusedRingBonds = 24;
// Most rings one subset may hold.
inline constexpr size_t kMaxSubsetRings = 6;
// Systems of more rings than this are only tried one and two rings at a time.
inline constexpr size_t kLargeSystemRings = 300;

// Per ring, the ascending rings sharing exactly one bond with it.
IndexTable fused_ring_neighbors(const IndexTable& ring_bonds);

// The rings reachable from `start`, in depth-first pre-order; marks them done.
std::expected<std::vector<size_t>, AromaticityError> collect_fused_system(size_t start,
                                                                          const IndexTable& neighbors,
                                                                          std::vector<uint8_t>& done);

// Advances a k-combination of 0..n-1 in lexicographic order; false after the last.
bool next_ring_combination(std::span<size_t> positions, size_t n);

std::expected<bool, AromaticityError> passes_huckel_rule(std::span<const size_t> atoms,
                                                         std::span<const PiDonorClass> donors,
                                                         size_t min_atoms);

// The atoms held by one or two rings of the subset, ascending; atoms shared
// by three or more rings stay out of the electron count.
std::expected<std::vector<size_t>, AromaticityError> subset_system_atoms(size_t atom_count,
                                                                         const IndexTable& ring_atoms,
                                                                         std::span<const size_t> subset);

// Marks the bonds held by exactly one ring of the subset (and their atoms),
// recording the marked bonds in `done_bonds`.
std::expected<void, AromaticityError> mark_subset_aromatic(std::span<model::Atom> atoms,
                                                           std::span<model::Bond> bonds,
                                                           const IndexTable& ring_bonds,
                                                           std::span<const size_t> subset,
                                                           std::vector<size_t>& done_bonds);

void record_aromatic_rings(std::span<const size_t> subset, std::vector<size_t>& aromatic_rings);

// Searches one system; marks the atoms and bonds and returns the system's
// aromatic ring count. Empty `neighbors` tests the rings without
// connectivity checks.
std::expected<size_t, AromaticityError> huckel_fused_system(
    std::span<model::Atom> atoms, std::span<model::Bond> bonds, const IndexTable& ring_atoms,
    const IndexTable& ring_bonds, std::span<const size_t> system, std::span<const PiDonorClass> donors,
    const IndexTable& neighbors, size_t min_atoms);

}  // namespace brevantis::core::aromaticity
