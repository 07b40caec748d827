#pragma once

// The atom-level quantities of the Kier-Hall topological indices: the
// Hall-Kier alpha correction, the heavy-atom count, the two chi weight
// vectors and the path sum that turns weights into a chi index.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "descriptors/descriptor_errors.hpp"
#include "descriptors/query_cache.hpp"
#include "model/topology.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::descriptors {

namespace connectivity {
// The alpha sum; with a sink, each atom's value is written to its row (rows
// of dummy atoms are left alone). A sink shorter than the atom list fails
// before anything is written.
std::expected<double, DescriptorError> hall_kier_alpha(std::span<const model::Atom> atoms,
                                                       std::optional<std::span<double>> sink = std::nullopt);
}  // namespace connectivity

// Atoms with atomic number above 1.
std::expected<uint32_t, DescriptorError> num_heavy_atoms(std::span<const model::Atom> atoms,
                                                         std::string_view function);

namespace chi {
// The per-atom weights, from the cache unless `force`; stored in the cache.
std::expected<std::vector<double>, DescriptorError> chi_n_atom_weights(const model::TopologyBlock& topology,
                                                                       const valence::ValenceCache& valences,
                                                                       bool force,
                                                                       DescriptorQueryCache& cache,
                                                                       std::string_view function);
std::expected<std::vector<double>, DescriptorError> chi_v_atom_weights(const model::TopologyBlock& topology,
                                                                       const valence::ValenceCache& valences,
                                                                       bool force,
                                                                       DescriptorQueryCache& cache,
                                                                       std::string_view function);
// The sum over the paths of `order` bonds of the products of their atoms'
// weights (an atom that closes a ring counted once).
std::expected<double, DescriptorError> chi_order_from_weights(const model::TopologyBlock& topology,
                                                              std::span<const double> weights,
                                                              uint32_t order);
// Order 0 and 1 from the weights directly.
double chi_0_from_weights(std::span<const double> weights);
double chi_1_from_weights(const model::TopologyBlock& topology, std::span<const double> weights);
}  // namespace chi

}  // namespace brevantis::descriptors
