/*
 * Decides whether a generated conformer is a near-duplicate of the conformers it is compared with.
 * prepare() works out the atom lists for a molecule, and keep() then superposes each candidate on
 * the comparison conformers under those lists, so prepare() has to run first. With symmetry on,
 * the lists come from matching the hydrogen-free molecule against itself, translated to atoms of
 * the whole molecule; otherwise a single list is used.
 */
#include "operations/conformers/ops_conformers.hpp"

#include <string>

#include "alignment/align_points.hpp"
#include "alignment/symmetrize.hpp"
#include "diagnostics/debug.hpp"
#include "hydrogens/hydrogens_remove.hpp"
#include "search/matcher.hpp"
#include "search/target.hpp"

namespace brevantis::operations::ops::conformers {

namespace {

using E = ConformerGenerationError;
using brevantis::conformers::PruningError;

std::unexpected<E> pruning_error(PruningError e) { return std::unexpected(E{E::Pruning{std::move(e)}}); }

// Runs one substructure search. The facts it needs are computed into locals that live until the
// search is over, and a failure in preparation or in the search becomes the same Match pruning
// error.
std::expected<std::vector<search::MatchResult>, E> matches_in(const model::TopologyBlock& target,
                                                              const model::query::QueryGraph& query,
                                                              const search::SubstructMatchParams& params) {
  search::matcher::ComputedFacts computed;
  search::PreparedTarget facts;
  const auto view = search::MatchTarget::of(target, nullptr, nullptr);
  if (auto prepared = search::matcher::prepare_computing_facts(view, computed, facts); !prepared) {
    return pruning_error(PruningError::Match{std::move(prepared).error()});
  }
  auto found = search::matcher::substruct_matches_prepared(facts, query, params);
  if (!found) return pruning_error(PruningError::Match{std::move(found).error()});
  return std::move(*found);
}

// Every mapping of the hydrogen-free molecule onto itself, as atoms of the
// whole molecule through one match of the hydrogen-free query into it.
std::expected<PruningMatches, E> symmetric_lists(const model::TopologyBlock& topology,
                                                 const model::CoordinateBlock& coordinates,
                                                 const model::properties::MoleculeProperties& properties,
                                                 const EmbedParams& params,
                                                 const ProjectionCallback& projection) {
  ::brevantis::hydrogens::RemoveHsParams removal;
  removal.sanitize = false;
  auto stripped = ::brevantis::hydrogens::remove_hs(topology.clone(), coordinates, properties, removal);
  if (!stripped) return pruning_error(PruningError::Hydrogens{std::move(stripped).error()});
  PruningMatches out;
  for (const auto& w : stripped->warnings) {
    std::string text;
    DebugWriter writer(text, false);
    ::brevantis::hydrogens::debug_fmt(writer, w);
    out.warnings.push_back(brevantis::conformers::EmbedWarning::hydrogen_removal(std::move(text)));
  }
  auto query = projection(stripped->topology, stripped->coordinates, stripped->properties);
  if (!query) return pruning_error(PruningError::Projection{std::move(query).error()});
  // Only the query is altered, and before both searches below, so the reference match and the self
  // matches use the same symmetrized query.
  if (params.symmetrize_conjugated_terminal_groups_for_pruning) {
    const alignment::MoleculeView view{&stripped->topology, &stripped->coordinates, nullptr,
                                       &stripped->valences};
    auto symmetric = alignment::symmetrize_terminal_groups(std::move(*query), view);
    if (!symmetric) return pruning_error(PruningError::Terminal{std::move(symmetric).error()});
    query = std::move(*symmetric);
  }
  // One match is enough: r[i] is the atom of the whole molecule that stands for atom i of the
  // query, whose atoms are those of the hydrogen-free molecule in order.
  search::SubstructMatchParams first;
  first.max_matches = 1;
  first.uniquify = true;
  auto reference = matches_in(topology, *query, first);
  if (!reference) return std::unexpected(std::move(reference).error());
  if (reference->empty()) return pruning_error(PruningError::Input{"expected match not found"});
  const auto& r = reference->front().atom_mapping;
  search::SubstructMatchParams all;
  all.max_matches = 1000;
  all.max_recursive_matches = 1000;
  // Mappings that cover the same atoms in another order are the symmetries looked for, and
  // uniquifying would merge them. The cap limits the lists, and with them the superpositions per
  // compared conformer, to 1000.
  all.uniquify = false;
  all.num_threads = 1;
  auto self = matches_in(stripped->topology, *query, all);
  if (!self) return std::unexpected(std::move(self).error());
  for (const auto& match : *self) {
    auto& list = out.lists.emplace_back();
    // Goes from query atom to hydrogen-free atom to whole-molecule atom. With r = [0, 1, 4], the
    // match [2, 1, 0] becomes the list [4, 1, 0].
    for (const auto atom : match.atom_mapping) {
      const auto index = static_cast<size_t>(atom);
      if (index >= r.size()) return pruning_error(PruningError::Input{"stripped match atom out of range"});
      list.push_back(static_cast<uint64_t>(r[index]));
    }
  }
  return out;
}

}  // namespace

std::expected<PruningMatches, ConformerGenerationError> symmetry_matches(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const EmbedParams& params,
    const ProjectionCallback& projection) {
  // Symmetry takes precedence: only_heavy_atoms_for_rms is read here only without it.
  if (params.use_symmetry_for_pruning)
    return symmetric_lists(topology, coordinates, properties, params, projection);
  std::vector<uint64_t> atoms;
  for (const auto& atom : topology.atoms()) {
    // Element 1 is hydrogen. Methanol stored as C, O and four H gives two ids with heavy atoms
    // only and six otherwise.
    if (!params.only_heavy_atoms_for_rms || atom.element != 1) atoms.push_back(atom.id.value);
  }
  PruningMatches out;
  out.lists.push_back(std::move(atoms));
  return out;
}

std::expected<bool, ConformerGenerationError> prune_candidate(
    std::span<const std::vector<model::Point3D>* const> comparison,
    const std::vector<model::Point3D>& candidate, const std::vector<std::vector<uint64_t>>& matches,
    double threshold) {
  if (matches.empty()) return std::unexpected(E{E::Input{"self matches must not be empty"}});
  // List 0 fixes both the candidate's atoms and the length every other list must have, since
  // points are paired by position.
  const size_t n = matches[0].size();
  auto rows = [](const std::vector<model::Point3D>& coords,
                 const std::vector<uint64_t>& atoms) -> std::expected<std::vector<model::Point3D>, E> {
    std::vector<model::Point3D> out;
    out.reserve(atoms.size());
    for (uint64_t a : atoms) {
      if (a >= coords.size()) return std::unexpected(E{E::Input{"atom index out of range"}});
      out.push_back(coords[a]);
    }
    return out;
  };
  auto reference = rows(candidate, matches[0]);
  if (!reference) return std::unexpected(reference.error());
  // Compares sums of squares, which spares the division and root of an RMSD. For 10 atoms and a
  // threshold of 0.5 the limit is 2.5, so a sum of 2.4 drops the candidate and 2.5 does not.
  const double limit = static_cast<double>(n) * threshold * threshold;
  for (const auto& m : matches) {
    if (m.size() != n) return std::unexpected(E{E::Input{"bad pts size"}});
    for (const auto* c : comparison) {
      auto probe = rows(*c, m);
      if (!probe) return std::unexpected(probe.error());
      auto fit = alignment::align_points(*reference, *probe, std::nullopt, false, 50);
      if (!fit) return std::unexpected(E{E::Input{std::string(fit.error())}});
      // The first close fit settles it. With no comparison conformers the loops end without one
      // and the candidate is kept.
      if (fit->ssr < limit) return true;
    }
  }
  return false;
}

std::expected<std::vector<brevantis::conformers::EmbedWarning>, ConformerGenerationError>
SymmetryPruner::prepare(const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
                        const model::properties::MoleculeProperties& properties, const EmbedParams& params) {
  auto matches = symmetry_matches(topology, coordinates, properties, params, projection_);
  if (!matches) return std::unexpected(std::move(matches).error());
  // keep() reads these lists; until a prepare() has succeeded they are empty and prune_candidate
  // reports an error.
  lists_ = std::move(matches->lists);
  return std::move(matches->warnings);
}

std::expected<bool, ConformerGenerationError> SymmetryPruner::keep(
    std::span<const std::vector<model::Point3D>* const> comparison,
    const std::vector<model::Point3D>& candidate, double threshold) {
  auto drop = prune_candidate(comparison, candidate, lists_, threshold);
  if (!drop) return std::unexpected(std::move(drop).error());
  return !*drop;
}

}  // namespace brevantis::operations::ops::conformers
