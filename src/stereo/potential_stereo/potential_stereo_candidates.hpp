#pragma once

// The local rules that say whether an atom can be a stereo centre or a bond
// a stereo bond, and the description of one candidate. Whether a candidate
// survives is decided later, with atom ranks.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "rings/ring_info.hpp"
#include "valence/valence.hpp"
#include "valence/valence_cache.hpp"
#include "model/topology.hpp"
#include "stereo/potential_stereo/potential_stereo_errors.hpp"
#include "stereo/potential_stereo/potential_stereo_info.hpp"

namespace brevantis::stereo::potential_stereo {

// Bonds of order 1 to 20 at the atom, not counting a dative bond the atom
// begins. A row entry whose bond does not touch the atom is an error.
// The atom tests read rows through a view, so that a block and rows being
// edited in place (a writer's working copy) are asked the same way.
using valence::TopologyRef;

std::expected<size_t, PotentialStereoError> counted_degree(const TopologyRef& topology, size_t atom);

// Explicit hydrogens plus, unless the atom takes none, its implicit entry.
std::expected<uint32_t, PotentialStereoError> hydrogen_count(const TopologyRef& topology,
                                                             std::span<const int32_t> implicit_hydrogens,
                                                             size_t atom);

// `hydrogen_count` plus the hydrogen atoms bonded to the atom.
std::expected<uint32_t, PotentialStereoError> total_hydrogen_count(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens, size_t atom);

// A neighbour that is a hydrogen atom without isotope.
bool has_plain_hydrogen_neighbor(const TopologyRef& topology, size_t atom);
// A conjugated bond at the atom.
bool has_conjugated_bond(const TopologyRef& topology, size_t atom);

// The ring information is initialised, fits the topology (or extends to it
// by appended hydrogens) and names only atoms and bonds that exist.
std::expected<void, PotentialStereoError> validate_ring_info(const model::TopologyBlock& topology,
                                                             const rings::RingInfo& rings);

// `validated` records that `rings` has passed `validate_ring_info`, so that a
// scan over all atoms validates it at most once.
std::expected<bool, PotentialStereoError> is_potential_tetrahedral_center(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo* rings,
    bool& validated, size_t atom);

// The same test on `rows`, a copy of `topology`'s rows with edited fields
// (same atoms, bonds and adjacency): the atom's facts come from `rows`, the
// ring information is checked against `topology`.
std::expected<bool, PotentialStereoError> is_potential_tetrahedral_center(
    const model::TopologyBlock& topology, const TopologyRef& rows, const valence::ValenceCache& valences,
    const rings::RingInfo* rings, bool& validated, size_t atom);

std::expected<bool, PotentialStereoError> is_potential_nontetrahedral_center(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens, size_t atom);

std::expected<PotentialStereoInfo, PotentialStereoError> atom_stereo_info(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens, size_t atom,
    bool allow_nontetrahedral);

// Remembers whether ring information with fewer bond rows than the topology
// extends to it; empty until first asked.
using RingExtensionCache = std::optional<bool>;

// A double bond with two or three substituent positions at each end, at
// most one hydrogen at each end, outside rings of up to 7 atoms. Without a
// cache, uninitialised ring information is no error.
std::expected<bool, PotentialStereoError> is_potential_stereo_bond(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    const rings::RingInfo& rings, size_t bond, RingExtensionCache* cache);

std::expected<PotentialStereoInfo, PotentialStereoError> bond_stereo_info(
    const model::TopologyBlock& topology, size_t bond);

}  // namespace brevantis::stereo::potential_stereo
