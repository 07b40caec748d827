#include "operations/conformers/ops_conformers.hpp"

#include <string>

#include "alignment/align_points.hpp"

namespace brevantis::operations::ops::conformers {

std::vector<std::vector<uint64_t>> pruning_atom_lists(const model::TopologyBlock& topology,
                                                      const EmbedParams& params) {
  std::vector<uint64_t> atoms;
  for (const auto& atom : topology.atoms()) {
    if (!params.only_heavy_atoms_for_rms || atom.element != 1) atoms.push_back(atom.id.value);
  }
  return {std::move(atoms)};
}

std::expected<bool, ConformerGenerationError> prune_candidate(
    const std::vector<std::vector<double>>& kept, const std::vector<double>& candidate,
    const std::vector<std::vector<uint64_t>>& matches, double threshold) {
  using E = ConformerGenerationError;
  if (matches.empty()) return std::unexpected(E{E::Input{"self matches must not be empty"}});
  const size_t n = matches[0].size();
  auto rows = [](const std::vector<double>& coords,
                 const std::vector<uint64_t>& atoms) -> std::expected<std::vector<model::Point3D>, E> {
    std::vector<model::Point3D> out;
    out.reserve(atoms.size());
    for (uint64_t a : atoms) {
      if (a >= coords.size() / 3) return std::unexpected(E{E::Input{"atom index out of range"}});
      out.push_back({coords[a * 3], coords[a * 3 + 1], coords[a * 3 + 2]});
    }
    return out;
  };
  auto reference = rows(candidate, matches[0]);
  if (!reference) return std::unexpected(reference.error());
  const double limit = static_cast<double>(n) * threshold * threshold;
  for (const auto& m : matches) {
    if (m.size() != n) return std::unexpected(E{E::Input{"bad pts size"}});
    for (const auto& c : kept) {
      auto probe = rows(c, m);
      if (!probe) return std::unexpected(probe.error());
      auto fit = alignment::align_points(*reference, *probe, std::nullopt, false, 50);
      if (!fit) return std::unexpected(E{E::Input{std::string(fit.error())}});
      if (fit->ssr < limit) return true;
    }
  }
  return false;
}

std::expected<brevantis::conformers::generation::EmbedOutcome, ConformerGenerationError> embed_and_prune(
    const model::TopologyBlock& topology, uint32_t count, EmbedParams& params,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table,
    std::vector<std::vector<double>> existing) {
  auto outcome =
      brevantis::conformers::generation::embed_multiple_confs(topology, count, params, std::move(uff_table));
  if (!outcome || !(params.prune_rms_thresh > 0.0)) return outcome;
  const auto matches = pruning_atom_lists(topology, params);
  std::vector<std::vector<double>> kept = std::move(existing);
  for (auto& c : outcome->conformers) {
    if (!c.embedded) continue;
    auto drop = prune_candidate(kept, c.coords, matches, params.prune_rms_thresh);
    if (!drop) return std::unexpected(std::move(drop).error());
    if (*drop) {
      c.embedded = false;
      c.coords.clear();
    } else {
      kept.push_back(c.coords);
    }
  }
  return outcome;
}

}  // namespace brevantis::operations::ops::conformers
