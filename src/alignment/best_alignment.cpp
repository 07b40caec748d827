/*
 * Searches many pairings of probe atoms with reference atoms for the one with the smallest RMSD.
 * Candidate maps are borrowed from the caller or built from substructure matches, checked against
 * the coordinate rows, and then scored one by one. Scans over maps or conformer pairs can be
 * spread over workers, each writing only to slots of its own that are read after all have run, so
 * timing does not change the answer. The check has to come before the fit, because the fitting
 * step indexes rows without testing them.
 */
#include "alignment/best_alignment.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "alignment/matching.hpp"
#include "alignment/symmetrize.hpp"
#include "alignment/workers.hpp"

namespace brevantis::alignment {
namespace {

// A first fit must come below this bound, so an infinite deviation is never accepted. A search
// that accepts nothing reports its square root, about 1.34e154.
constexpr double kNoDeviation = std::numeric_limits<double>::max();

// The best map seen so far by one scan: strictly smaller deviations
// replace it, so among equals the earliest stays; NaN never replaces.
struct RunningBest {
  size_t index = 0;
  bool found = false;
  Superposition fit;

  void offer(size_t i, const Superposition& s) {
    // Offered 0.5, 0.2, 0.2 and NaN at indices 0 to 3, this keeps index 1: the second 0.2 is not
    // smaller, and a comparison with NaN is false.
    if (s.mean_squared_deviation < (found ? fit.mean_squared_deviation : kNoDeviation)) {
      index = i;
      found = true;
      fit = s;
    }
  }
  // The better of two scans, the earlier map among equals.
  void merge(const RunningBest& other) {
    if (!other.found) return;
    // Workers stride through the list, so a later worker can hold an earlier map. If worker 0 kept
    // map 4 and worker 1 kept map 3 with the same deviation, the index test picks map 3, as a
    // single scan would.
    if (!found || other.fit.mean_squared_deviation < fit.mean_squared_deviation ||
        (other.fit.mean_squared_deviation == fit.mean_squared_deviation && other.index < index)) {
      *this = other;
    }
  }
};

// Requires a non-empty list, since the fallback reads its first map; check_maps has refused an
// empty one before a search starts.
AlignmentResult result_of(const RunningBest& best, std::span<const AtomMap> maps) {
  if (!best.found) {
    // No map gave a finite deviation: the first map, with the largest RMSD
    // a finite deviation could have.
    return AlignmentResult{std::sqrt(kNoDeviation), kIdentityTransform, maps.front()};
  }
  return AlignmentResult{best.fit.rmsd, best.fit.transform, maps[best.index]};
}

std::expected<AlignmentResult, AlignmentError> search_maps(std::span<const model::Point3D> probe,
                                                           std::span<const model::Point3D> reference,
                                                           std::span<const AtomMap> maps,
                                                           std::optional<std::span<const double>> weights,
                                                           bool reflect, uint32_t max_iterations,
                                                           size_t workers) {
  std::vector<RunningBest> bests(workers);
  auto scanned = run_workers(workers, [&](size_t k, size_t stride) {
    // Worker k takes every stride-th map starting at k: with k = 1 and stride 3 that is 1, 4, 7.
    // It writes only to bests[k], so the scans need no lock.
    for (size_t i = k; i < maps.size(); i += stride) {
      bests[k].offer(i, superpose_checked(probe, reference, maps[i], weights, reflect, max_iterations));
    }
  });
  if (!scanned) return std::unexpected(std::move(scanned).error());
  RunningBest best;
  for (const RunningBest& b : bests) best.merge(b);
  return result_of(best, maps);
}

// One weight list serves every map, so when weights are given all maps must have that same length.
// An empty list of maps is reported as a missing match.
std::expected<void, AlignmentError> check_maps(std::span<const AtomMap> maps, size_t probe_rows,
                                               size_t reference_rows,
                                               std::optional<std::span<const double>> weights) {
  if (maps.empty()) return std::unexpected(AlignmentError::NoSubstructureMatch{});
  for (const AtomMap& map : maps) {
    if (auto checked = check_atom_map(map, probe_rows, reference_rows); !checked) return checked;
    if (weights) {
      if (auto checked = check_weights(map.size(), *weights); !checked) return checked;
    }
  }
  return {};
}

// The span points into the caller's vector, which must outlive every use of it.
std::optional<std::span<const double>> weights_of(const std::optional<std::vector<double>>& weights) {
  if (!weights) return std::nullopt;
  return std::span<const double>(*weights);
}

}  // namespace

std::expected<CandidateMaps, AlignmentError> candidate_atom_maps(const MoleculeView& probe,
                                                                 const MoleculeView& reference,
                                                                 std::span<const AtomMap> explicit_maps,
                                                                 int32_t max_matches, bool symmetrize,
                                                                 bool ignore_hydrogens) {
  CandidateMaps out;
  if (!explicit_maps.empty()) {
    // Borrowed, not copied: the caller's list must stay alive as long as the result is used.
    out.maps = explicit_maps;
    return out;
  }
  auto query = query_from_topology(*probe.topology);
  if (!query) return std::unexpected(std::move(query).error());
  if (symmetrize) {
    query = symmetrize_terminal_groups(std::move(*query), probe);
    if (!query) return std::unexpected(std::move(query).error());
  }
  search::SubstructMatchParams params;
  params.max_matches = max_matches <= 0 ? 0 : static_cast<uint32_t>(max_matches);
  params.max_recursive_matches = 1000;
  // Matches that cover the same reference atoms in a different order are kept, since each order is
  // a separate pairing to fit and the smallest RMSD may come from any of them.
  params.uniquify = false;
  params.recursion_possible = true;
  auto matches = find_matches(reference, *query, params);
  if (!matches) return std::unexpected(std::move(matches).error());
  if (matches->empty()) return std::unexpected(AlignmentError::NoSubstructureMatch{});

  const auto& atoms = probe.topology->atoms();
  out.found.reserve(matches->size());
  for (const search::MatchResult& match : *matches) {
    AtomMap map;
    map.reserve(match.atom_mapping.size());
    for (size_t k = 0; k < match.atom_mapping.size(); ++k) {
      // Query atom k is probe atom k, so k is both the index for the element test and the probe
      // side of the pair. Skipped hydrogens shorten the map: ethanol with all nine atoms stored
      // leaves three pairs, and a weight list must then hold three values. A probe made only of
      // hydrogens yields empty maps, which the later map check rejects.
      if (ignore_hydrogens && atoms[k].element == 1) continue;
      map.push_back({k, static_cast<uint64_t>(match.atom_mapping[k])});
    }
    out.found.push_back(std::move(map));
  }
  // The span views the vector's heap buffer. Moving the result hands that buffer over and keeps
  // the span valid, but copying a CandidateMaps would leave the copy's span on the original's
  // storage.
  out.maps = out.found;
  return out;
}

std::expected<AlignmentResult, AlignmentError> best_alignment_over_maps(
    std::span<const model::Point3D> probe, std::span<const model::Point3D> reference,
    std::span<const AtomMap> maps, std::optional<std::span<const double>> weights, bool reflect,
    uint32_t max_iterations, int32_t num_threads) {
  if (auto checked = check_maps(maps, probe.size(), reference.size(), weights); !checked)
    return std::unexpected(std::move(checked).error());
  auto workers = resolve_workers(num_threads, maps.size());
  if (!workers) return std::unexpected(std::move(workers).error());
  return search_maps(probe, reference, maps, weights, reflect, max_iterations, *workers);
}

std::expected<AlignmentResult, AlignmentError> best_rmsd_to(const MoleculeView& probe,
                                                            const MoleculeView& reference,
                                                            const BestAlignmentParameters& params) {
  auto candidates =
      candidate_atom_maps(probe, reference, params.atom_maps, params.max_matches,
                          params.symmetrize_conjugated_terminal_groups, params.ignore_hydrogens);
  if (!candidates) return std::unexpected(std::move(candidates).error());
  auto probe_conformer = select_conformer(probe, params.probe_conformer_id);
  if (!probe_conformer) return std::unexpected(std::move(probe_conformer).error());
  auto reference_conformer = select_conformer(reference, params.reference_conformer_id);
  if (!reference_conformer) return std::unexpected(std::move(reference_conformer).error());
  return best_alignment_over_maps((*probe_conformer)->coordinates, (*reference_conformer)->coordinates,
                                  candidates->maps, weights_of(params.weights), params.reflect,
                                  params.max_iterations, params.num_threads);
}

std::expected<double, AlignmentError> coordinate_rmsd_to(const MoleculeView& probe,
                                                         const MoleculeView& reference,
                                                         const CoordinateRmsdParameters& params) {
  // Hydrogens stay in the maps found here, so a weight list needs an entry for each of them as
  // well.
  auto candidates = candidate_atom_maps(probe, reference, params.atom_maps, params.max_matches,
                                        params.symmetrize_conjugated_terminal_groups, false);
  if (!candidates) return std::unexpected(std::move(candidates).error());
  auto probe_conformer = select_conformer(probe, params.probe_conformer_id);
  if (!probe_conformer) return std::unexpected(std::move(probe_conformer).error());
  auto reference_conformer = select_conformer(reference, params.reference_conformer_id);
  if (!reference_conformer) return std::unexpected(std::move(reference_conformer).error());
  const auto& p = (*probe_conformer)->coordinates;
  const auto& r = (*reference_conformer)->coordinates;

  double best = kNoDeviation;
  for (const AtomMap& map : candidates->maps) {
    if (auto checked = check_atom_map(map, p.size(), r.size()); !checked)
      return std::unexpected(std::move(checked).error());
    // Only the count is tested here: the weights scale the squared
    // distances as given.
    if (params.weights && params.weights->size() != map.size())
      return std::unexpected(AlignmentError::WeightCountMismatch{map.size(), params.weights->size()});
    double sum = 0;
    for (size_t i = 0; i < map.size(); ++i) {
      const model::Point3D& a = p[map[i].probe_atom];
      const model::Point3D& b = r[map[i].reference_atom];
      const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
      const double d2 = dx * dx + dy * dy + dz * dz;
      sum += params.weights ? (*params.weights)[i] * d2 : d2;
    }
    // The sum is divided by the pair count, not by the total weight: squared distances 1 and 3
    // give 4 / 2 = 2, and with weights 2 and 1 they give 5 / 2 = 2.5. The map check above has
    // already refused an empty map, so the count is not zero.
    const double msd = sum / static_cast<double>(map.size());
    if (msd < best) best = msd;
  }
  // If no map came below the starting bound, the result is the root of that bound.
  return std::sqrt(best);
}

std::expected<std::vector<ConformerRmsd>, AlignmentError> all_conformer_best_rmsds(
    const MoleculeView& molecule, const AllConformerRmsdParameters& params) {
  // Only the first explicit map is compared here, ahead of any conformer work, so a wrong count is
  // reported even for a molecule with fewer than two conformers, where no pair would reach
  // check_maps.
  if (!params.atom_maps.empty() && params.weights &&
      params.weights->size() != params.atom_maps.front().size()) {
    return std::unexpected(
        AlignmentError::WeightCountMismatch{params.atom_maps.front().size(), params.weights->size()});
  }
  auto candidates =
      candidate_atom_maps(molecule, molecule, params.atom_maps, params.max_matches,
                          params.symmetrize_conjugated_terminal_groups, params.ignore_hydrogens);
  if (!candidates) return std::unexpected(std::move(candidates).error());

  const auto& conformers = molecule.coordinates->conformers_3d;
  const size_t n = conformers.size();
  std::vector<std::pair<size_t, size_t>> pairs;
  if (n >= 2) pairs.reserve(n * (n - 1) / 2);
  // Pair (i, j) lands at position i * (i - 1) / 2 + j: four conformers give six pairs, with (3, 1)
  // at 3 + 1 = 4.
  for (size_t i = 1; i < n; ++i) {
    for (size_t j = 0; j < i; ++j) pairs.emplace_back(i, j);
  }
  auto workers = resolve_workers(params.num_threads, pairs.size());
  if (!workers) return std::unexpected(std::move(workers).error());

  const auto weights = weights_of(params.weights);
  auto pair_rmsd = [&](size_t p) -> std::expected<ConformerRmsd, AlignmentError> {
    const auto& probe = conformers[pairs[p].first];
    const auto& reference = conformers[pairs[p].second];
    // One worker per pair: the workers are spent on pairs.
    if (auto checked =
            check_maps(candidates->maps, probe.coordinates.size(), reference.coordinates.size(), weights);
        !checked)
      return std::unexpected(std::move(checked).error());
    auto best =
        search_maps(probe.coordinates, reference.coordinates, candidates->maps, weights, false, 50, 1);
    if (!best) return std::unexpected(std::move(best).error());
    return ConformerRmsd{probe.id, reference.id, best->rmsd};
  };

  std::vector<ConformerRmsd> out;
  out.reserve(pairs.size());
  // With one worker the loop stops at the first failing pair. The parallel branch carries on past
  // a failure and picks the earliest one afterwards, so both report the same failing pair.
  if (*workers == 1) {
    for (size_t p = 0; p < pairs.size(); ++p) {
      auto r = pair_rmsd(p);
      if (!r) return std::unexpected(std::move(r).error());
      out.push_back(*r);
    }
    return out;
  }
  // One slot per pair, read in pair order, so the first failure in pair
  // order is the one reported whatever the timing.
  std::vector<std::optional<std::expected<ConformerRmsd, AlignmentError>>> slots(pairs.size());
  auto ran = run_workers(*workers, [&](size_t k, size_t stride) {
    for (size_t p = k; p < pairs.size(); p += stride) slots[p] = pair_rmsd(p);
  });
  if (!ran) return std::unexpected(std::move(ran).error());
  for (auto& slot : slots) {
    // A slot still empty belongs to a pair for which no worker stored a result, so it becomes an
    // error instead of being read.
    if (!slot) return std::unexpected(AlignmentError::WorkerTerminated{});
    auto& result = *slot;
    if (!result) return std::unexpected(std::move(result).error());
    out.push_back(*result);
  }
  return out;
}

}  // namespace brevantis::alignment
