/*
 * Selects conformers, checks atom maps and weights, and fits one set of points onto another
 * through a map. Aligning two molecules takes the caller's map or the first substructure match,
 * and reports the transform without applying it. Aligning one molecule's conformers instead
 * rewrites their coordinates, with the first selected one as the fixed reference. Index and weight
 * tests come before the fit on both paths, because the loops that gather points index rows by atom
 * number without testing.
 */
#include "alignment/alignment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "alignment/matching.hpp"
#include "model/coordinate_errors.hpp"
#include "search/search_errors.hpp"

namespace brevantis::alignment {
namespace {

// Clamps an unsigned id into the signed range: 2^63 would otherwise turn negative, and here
// becomes 2^63 - 1. It serves the error value only, not the lookup.
int64_t conformer_id_field(uint64_t id) {
  return id > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                         : static_cast<int64_t>(id);
}

// Rows carry no atom number of their own: row i belongs to atom i, so a conformer with more or
// fewer rows than atoms is refused.
std::expected<void, AlignmentError> check_rows(const model::Conformer3D& conformer, size_t atom_count) {
  if (conformer.coordinates.size() == atom_count) return {};
  return std::unexpected(AlignmentError::InvalidCoordinates{model::CoordinateError::RowCount{
      "3D", static_cast<size_t>(conformer.id), conformer.coordinates.size(), atom_count}});
}

}  // namespace

std::expected<const model::Conformer3D*, AlignmentError> select_conformer(const MoleculeView& molecule,
                                                                          int32_t id) {
  const auto& conformers = molecule.coordinates->conformers_3d;
  if (conformers.empty()) return std::unexpected(AlignmentError::NoConformers{});
  // The pointer refers into the molecule's own conformer list, so it is valid only while that list
  // is neither changed nor destroyed.
  const model::Conformer3D* chosen = &conformers.front();
  if (id >= 0) {
    // Ids are searched for, not used as positions: id 5 may be the first stored conformer. If an
    // id occurs twice, the earlier one is taken.
    auto it = std::ranges::find(conformers, static_cast<uint64_t>(id), &model::Conformer3D::id);
    if (it == conformers.end()) return std::unexpected(AlignmentError::ConformerNotFound{id});
    chosen = &*it;
  }
  if (auto rows = check_rows(*chosen, molecule.topology->atom_count()); !rows)
    return std::unexpected(std::move(rows).error());
  return chosen;
}

std::expected<void, AlignmentError> check_atom_map(const AtomMap& map, size_t probe_rows,
                                                   size_t reference_rows) {
  if (map.empty()) return std::unexpected(AlignmentError::EmptyAtomMap{});
  // Indices count from zero, so five rows accept 0 to 4. The first bad pair in map order is
  // reported, and repeated atoms pass, as nothing here asks for a one-to-one map.
  for (const AtomPair& pair : map) {
    if (pair.probe_atom >= probe_rows)
      return std::unexpected(AlignmentError::ProbeAtomOutOfRange{pair.probe_atom, probe_rows});
    if (pair.reference_atom >= reference_rows)
      return std::unexpected(AlignmentError::ReferenceAtomOutOfRange{pair.reference_atom, reference_rows});
  }
  return {};
}

std::expected<void, AlignmentError> check_weights(size_t pairs, std::span<const double> weights) {
  if (weights.size() != pairs)
    return std::unexpected(AlignmentError::WeightCountMismatch{pairs, weights.size()});
  for (size_t i = 0; i < weights.size(); ++i) {
    // Negated so that NaN fails too: NaN <= 0 is false and would let it through.
    if (!(weights[i] > 0)) return std::unexpected(AlignmentError::NonPositiveWeight{i});
  }
  return {};
}

// Expects check_atom_map and, with weights, check_weights to have passed; an empty map would make
// the mean divide by zero.
Superposition superpose_checked(std::span<const model::Point3D> probe,
                                std::span<const model::Point3D> reference, const AtomMap& map,
                                std::optional<std::span<const double>> weights, bool reflect,
                                uint32_t max_iterations) {
  // The sums are taken straight from the rows the map names, so a search
  // over many maps gathers no point lists.
  PairSums sums;
  for (size_t i = 0; i < map.size(); ++i) {
    // The reference point comes first, the order align_conformers also uses for align_points; the
    // resulting transform moves the second set, the probe, onto the first.
    sums.add(reference[map[i].reference_atom], probe[map[i].probe_atom], weights ? (*weights)[i] : 1.0);
  }
  if (!weights) sums.total_weight = static_cast<double>(map.size());
  const PointAlignment fit = fit_pair_sums(sums, reflect, max_iterations);
  Superposition out;
  // The residual is divided by the pair count, weighted or not.
  out.mean_squared_deviation = fit.ssr / static_cast<double>(map.size());
  // A weighted residual of 8 over two pairs gives a mean of 4 and an RMSD of 2, whatever the
  // weights add up to.
  out.rmsd = std::sqrt(out.mean_squared_deviation);
  out.transform = fit.transform;
  return out;
}

std::expected<Superposition, AlignmentError> weighted_superposition(
    std::span<const model::Point3D> probe, std::span<const model::Point3D> reference, const AtomMap& map,
    std::optional<std::span<const double>> weights, bool reflect, uint32_t max_iterations) {
  if (auto checked = check_atom_map(map, probe.size(), reference.size()); !checked)
    return std::unexpected(std::move(checked).error());
  if (weights) {
    if (auto checked = check_weights(map.size(), *weights); !checked)
      return std::unexpected(std::move(checked).error());
  }
  return superpose_checked(probe, reference, map, weights, reflect, max_iterations);
}

std::expected<model::query::QueryGraph, AlignmentError> query_from_topology(
    const model::TopologyBlock& topology) {
  auto graph = model::query::QueryGraph::from_molecule_parts(
      topology.atoms(), topology.bonds(), model::properties::PropertyStore{}, {}, {}, std::nullopt,
      topology.stereo_groups(), model::SourceRingInfo{}, {});
  if (!graph) return std::unexpected(AlignmentError::QueryGraph{std::move(graph).error()});
  return std::move(*graph);
}

std::expected<AlignmentResult, AlignmentError> alignment_transform(const MoleculeView& probe,
                                                                   const MoleculeView& reference,
                                                                   const AlignmentParameters& params) {
  auto probe_conformer = select_conformer(probe, params.probe_conformer_id);
  if (!probe_conformer) return std::unexpected(std::move(probe_conformer).error());
  auto reference_conformer = select_conformer(reference, params.reference_conformer_id);
  if (!reference_conformer) return std::unexpected(std::move(reference_conformer).error());

  AtomMap map;
  if (params.atom_map) {
    // A map that is present but empty is used as given and fails as an empty map; only an absent
    // one starts the search.
    map = *params.atom_map;
  } else {
    auto query = query_from_topology(*probe.topology);
    if (!query) return std::unexpected(std::move(query).error());
    search::SubstructMatchParams match;
    // One match is enough, as nothing here compares alternatives; a symmetric probe may therefore
    // get a larger RMSD than best_rmsd_to would find.
    match.max_matches = 1;
    match.max_recursive_matches = 1000;
    match.uniquify = true;
    match.use_query_query_matches = true;
    match.recursion_possible = true;
    auto matches = find_matches(reference, *query, match);
    if (!matches) return std::unexpected(std::move(matches).error());
    if (matches->empty()) return std::unexpected(AlignmentError::NoSubstructureMatch{});
    const auto& mapping = matches->front().atom_mapping;
    map.reserve(mapping.size());
    // Query atom k is probe atom k and mapping[k] its reference atom, so a mapping of 4, 2, 7
    // becomes the pairs (0, 4), (1, 2), (2, 7).
    for (size_t k = 0; k < mapping.size(); ++k) map.push_back({k, static_cast<uint64_t>(mapping[k])});
  }

  std::optional<std::span<const double>> weights;
  if (params.weights) weights = *params.weights;
  auto fit = weighted_superposition((*probe_conformer)->coordinates, (*reference_conformer)->coordinates, map,
                                    weights, params.reflect, params.max_iterations);
  if (!fit) return std::unexpected(std::move(fit).error());
  return AlignmentResult{fit->rmsd, fit->transform, std::move(map)};
}

std::expected<ConformerAlignmentReport, AlignmentError> align_conformers(
    const model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
    const ConformerAlignmentParameters& params) {
  ConformerAlignmentReport report;
  auto& conformers = coordinates.conformers_3d;
  if (conformers.empty()) return report;

  const size_t atom_count = topology.atom_count();
  std::vector<size_t> atoms;
  if (params.atom_indices && !params.atom_indices->empty()) {
    atoms.reserve(params.atom_indices->size());
    for (uint64_t index : *params.atom_indices) {
      if (index >= atom_count) return std::unexpected(AlignmentError::ProbeAtomOutOfRange{index, atom_count});
      atoms.push_back(static_cast<size_t>(index));
    }
  } else {
    // With no atoms there would be nothing to fit, and the RMSD below would divide by zero.
    if (atom_count == 0) return std::unexpected(AlignmentError::EmptyAtomMap{});
    atoms.resize(atom_count);
    for (size_t i = 0; i < atom_count; ++i) atoms[i] = i;
  }

  std::vector<size_t> selected;
  if (params.conformer_ids && !params.conformer_ids->empty()) {
    selected.reserve(params.conformer_ids->size());
    // The order of the ids matters: for 7, 3, 5 conformer 7 is the reference, and the report holds
    // the RMSD of 3 and then of 5.
    for (uint64_t id : *params.conformer_ids) {
      auto it = std::ranges::find(conformers, id, &model::Conformer3D::id);
      if (it == conformers.end())
        return std::unexpected(AlignmentError::ConformerNotFound{conformer_id_field(id)});
      selected.push_back(static_cast<size_t>(it - conformers.begin()));
    }
  } else {
    selected.resize(conformers.size());
    for (size_t i = 0; i < conformers.size(); ++i) selected[i] = i;
  }
  // Rows are read by atom index below, so every selected conformer must
  // have one per atom.
  for (size_t c : selected) {
    if (auto rows = check_rows(conformers[c], atom_count); !rows)
      return std::unexpected(std::move(rows).error());
  }
  // A lone conformer has nothing to be aligned with, so this succeeds with an empty report before
  // the weights are looked at.
  if (selected.size() < 2) return report;

  std::optional<std::span<const double>> weights;
  if (params.weights) {
    if (auto checked = check_weights(atoms.size(), *params.weights); !checked)
      return std::unexpected(std::move(checked).error());
    weights = *params.weights;
  }

  // The reference points are copied first: a selection may name the
  // reference conformer again.
  std::vector<model::Point3D> reference(atoms.size());
  std::vector<model::Point3D> probe(atoms.size());
  for (size_t i = 0; i < atoms.size(); ++i) reference[i] = conformers[selected[0]].coordinates[atoms[i]];
  report.rmsds.reserve(selected.size() - 1);
  // The tests on atoms, conformers and weights are done before this loop, so from here a failing
  // fit is the one error that can return with some conformers already moved.
  for (size_t k = 1; k < selected.size(); ++k) {
    auto& rows = conformers[selected[k]].coordinates;
    for (size_t i = 0; i < atoms.size(); ++i) probe[i] = rows[atoms[i]];
    auto fit = align_points(reference, probe, weights, params.reflect, params.max_iterations);
    if (!fit) return std::unexpected(AlignmentError::NumericalPrecondition{std::string(fit.error())});
    report.rmsds.push_back(std::sqrt(fit->ssr / static_cast<double>(atoms.size())));
    // The fit uses only the selected atoms, but every row is moved, so the unselected atoms keep
    // their distances to the selected ones.
    for (model::Point3D& row : rows) row = apply_transform(fit->transform, row);
  }
  return report;
}

}  // namespace brevantis::alignment
