#pragma once

// Topological polar surface area: fixed contributions of N and O (and,
// optionally, S and P) atoms chosen by their local bonding pattern.

#include <cstdint>
#include <expected>
#include <span>

#include "descriptors/descriptor_errors.hpp"
#include "descriptors/query_cache.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::descriptors::tpsa {

// The total, kept with the per-atom list in the cache pair of the flag; a
// cached total is returned unless `force`.
std::expected<double, DescriptorError> tpsa_contributions(const model::TopologyBlock& topology,
                                                          const valence::ValenceCache& valences,
                                                          const rings::RingInfo* rings,
                                                          bool include_sulfur_phosphorus, bool force,
                                                          DescriptorQueryCache& cache);

// Fills `out` (one zero per atom) and returns the sum.
std::expected<double, DescriptorError> tpsa_atom_contributions(const model::TopologyBlock& topology,
                                                               std::span<const int32_t> implicit_hydrogens,
                                                               const rings::RingInfo* rings,
                                                               bool include_sulfur_phosphorus,
                                                               std::span<double> out);

}  // namespace brevantis::descriptors::tpsa
