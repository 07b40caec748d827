#pragma once

// The per-molecule memo of the expensive descriptors (TPSA, Labute ASA,
// Crippen logP and molar refractivity, chi weights). Each field is empty
// until a query fills it; a filled list has one entry per atom. Nothing here
// empties a field: a query with `force` recomputes and overwrites it.

#include <optional>
#include <vector>

namespace brevantis::descriptors {

struct TpsaCachePair {
  std::optional<double> total;
  std::optional<std::vector<double>> atom_contributions;
  bool operator==(const TpsaCachePair&) const = default;
};

struct DescriptorQueryCache {
  // Selected by the query's include_sulfur_phosphorus flag.
  TpsaCachePair tpsa_without_sp;
  TpsaCachePair tpsa_with_sp;
  std::optional<double> labute_hydrogen_contribution;
  std::optional<double> labute_asa_total;
  std::optional<std::vector<double>> labute_atom_contributions;
  std::optional<double> crippen_logp_total;
  std::optional<double> crippen_mr_total;
  std::optional<std::vector<double>> crippen_logp_contributions;
  std::optional<std::vector<double>> crippen_mr_contributions;
  std::optional<std::vector<double>> chi_v_weights;
  std::optional<std::vector<double>> chi_n_weights;

  TpsaCachePair& tpsa(bool include_sulfur_phosphorus) {
    return include_sulfur_phosphorus ? tpsa_with_sp : tpsa_without_sp;
  }
  bool empty() const { return *this == DescriptorQueryCache{}; }
  bool operator==(const DescriptorQueryCache&) const = default;
};

}  // namespace brevantis::descriptors
