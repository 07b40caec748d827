#pragma once

// Whole-molecule counts, weights and the molecular formula, and the hydrogen
// state they share.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "descriptors/descriptor_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_member_rows.hpp"
#include "search/target.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::descriptors {

// The valence rows a descriptor reads: the caller's, or computed leniently
// (then owned here).
struct HydrogenState {
  std::optional<valence::ValenceCache> owned;
  const valence::ValenceCache* rows = nullptr;
  HydrogenState() = default;
  HydrogenState(const HydrogenState&) = delete;
  HydrogenState& operator=(const HydrogenState&) = delete;
};

std::expected<void, DescriptorError> hydrogen_state(const model::TopologyBlock& topology,
                                                    const valence::ValenceCache* prepared,
                                                    std::string_view function, HydrogenState& out);

// Both row lists must have one entry per atom; explicit valence is checked
// first.
std::expected<void, DescriptorError> check_valence_rows(const valence::ValenceCache& rows, size_t atom_count,
                                                        std::string_view function);

// Explicit plus implicit hydrogens of atom `index` (the implicit part is 0
// for an atom that takes none). A missing or negative implicit count, or an
// index outside the rows, fails with `Valence`.
std::expected<uint32_t, DescriptorError> atom_hydrogens(const model::Atom& atom, size_t index,
                                                        const valence::ValenceCache& rows,
                                                        std::string_view function);

// Graph atoms plus their explicit and implicit hydrogens, from the
// molecule's valence rows; a count past the unsigned 32-bit range fails with
// `Unsupported`.
std::expected<uint32_t, DescriptorError> total_atom_count(const model::TopologyBlock& topology,
                                                          const valence::ValenceCache& rows);

std::expected<double, DescriptorError> molecular_weight(const model::TopologyBlock& topology, bool only_heavy,
                                                        const valence::ValenceCache* prepared);
std::expected<double, DescriptorError> exact_molecular_weight(const model::TopologyBlock& topology,
                                                              bool only_heavy,
                                                              const valence::ValenceCache* prepared);
std::expected<std::string, DescriptorError> molecular_formula(const model::TopologyBlock& topology,
                                                              bool separate_isotopes,
                                                              bool abbreviate_h_isotopes,
                                                              const valence::ValenceCache* prepared);

// Matches of the donor pattern on the topology with the given rows.
std::expected<uint32_t, DescriptorError> num_hbd(const model::TopologyBlock& topology,
                                                 const rings::RingInfo* rings,
                                                 const valence::ValenceCache& rows);

// Atoms that are the only atom shared by some pair of rings (appended to
// `atoms` once each).
std::expected<uint32_t, DescriptorError> num_spiro_atoms(std::span<const rings::RingRow> rings,
                                                         std::vector<size_t>& atoms);
// Atoms that end exactly one of the bonds shared by a pair of rings sharing
// at least two bonds.
std::expected<uint32_t, DescriptorError> num_bridgehead_atoms(std::span<const rings::RingRow> rings,
                                                              std::span<const model::Bond> bonds,
                                                              size_t atom_count, std::vector<size_t>& atoms);

}  // namespace brevantis::descriptors
