#pragma once

// Labute's approximate accessible surface area, per atom and in total, and
// the surface-area bins by Crippen logP (SlogP_VSA) and molar refractivity
// (SMR_VSA).

#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "descriptors/descriptor_errors.hpp"
#include "descriptors/query_cache.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::descriptors {

struct LabuteAsaContributions {
  double asa = 0.0;
  std::vector<double> atom_contributions;
  double hydrogen_contribution = 0.0;
  bool operator==(const LabuteAsaContributions&) const = default;
};

namespace labute {

inline constexpr double kSlogpEdges[] = {-0.4, -0.2, 0.0, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6};
inline constexpr double kSmrEdges[] = {1.29, 1.82, 2.24, 2.45, 2.75, 3.05, 3.63, 3.8, 4.0};

// (per-atom vector, hydrogen term); the cached values are returned unless
// `force`, whatever `include_hydrogens` says.
std::expected<std::pair<std::vector<double>, double>, DescriptorError> labute_contributions(
    const model::TopologyBlock& topology, bool include_hydrogens, bool force, DescriptorQueryCache& cache);
std::expected<double, DescriptorError> labute_asa(const model::TopologyBlock& topology,
                                                  bool include_hydrogens, bool force,
                                                  DescriptorQueryCache& cache);
std::expected<LabuteAsaContributions, DescriptorError> labute_asa_contributions(
    const model::TopologyBlock& topology, bool include_hydrogens, bool force, DescriptorQueryCache& cache);

// Sums each atom's contribution into the bin of its property: the number of
// edges at or below the property (a NaN property goes to the last bin).
std::expected<std::vector<double>, DescriptorError> vsa_bins(std::span<const double> contributions,
                                                             std::span<const double> bin_property,
                                                             std::span<const double> edges);

std::expected<std::vector<double>, DescriptorError> slogp_vsa(const model::TopologyBlock& topology,
                                                              const valence::ValenceCache& valences,
                                                              const rings::RingInfo& rings,
                                                              const std::optional<std::vector<double>>& bins,
                                                              bool force, DescriptorQueryCache& cache);
std::expected<std::vector<double>, DescriptorError> smr_vsa(const model::TopologyBlock& topology,
                                                            const valence::ValenceCache& valences,
                                                            const rings::RingInfo& rings,
                                                            const std::optional<std::vector<double>>& bins,
                                                            bool force, DescriptorQueryCache& cache);

}  // namespace labute
}  // namespace brevantis::descriptors
