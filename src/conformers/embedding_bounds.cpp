/*
 * Builds the distance bounds for embedding from the topology and an optional map of fixed
 * coordinates, and records the bonds, angles and forced torsions that refinement needs. The matrix
 * is filled and smoothed in up to three passes, each looser than the last: with the 1-5 bounds,
 * without them, and, if smoothing failures are ignored, with guarded rules and no smoothing. Each
 * pass applies the topology rules first and the fixed distances second. True means the matrix is
 * ready to use, false that smoothing failed, and an error that a rule or an input was refused.
 */
#include "conformers/embedding_bounds.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "conformers/conformers_errors.hpp"
#include "conformers/graph_bounds.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::conformers::graph_bounds {

namespace {

using E = ConformerGenerationError;

E topology_failure(TopologyBoundsError e) {
  return E{E::GenerationFailed{GenerationFailure{GenerationFailure::TopologyBounds{std::move(e)}}}};
}

// One pass of the topology rules over the reset matrix.
std::expected<std::vector<Path14Record>, E> fill_bounds(BoundsMatrix& matrix,
                                                        const model::TopologyBlock& topology,
                                                        const TopologyBoundsInputs& inputs,
                                                        const EmbedParams& params, bool set15) {
  return BV_TRY_MAP(set_topol_bounds(topology, inputs, matrix,
                                     {set15, params.use_macrocycle14config, params.force_trans_amides}),
                    topology_failure);
}

// The distances a coordinate map fixes, when there is one.
std::expected<void, E> apply_coordinate_map(BoundsMatrix& matrix, const bounds::CoordinateMap* map) {
  // No map counts as success and leaves the matrix alone, so callers need no test of their own.
  if (map == nullptr) return {};
  BV_TRY_MAP(bounds::set_coordinate_map_distances(matrix, *map),
             [](BoundsMatrixError e) { return E{E::Bounds{std::move(e)}}; });
  return {};
}

// Every classified path with the torsion the bounds forced on it, if any.
void record_forced_torsions(const std::vector<Path14Record>& paths, EtkdgDetails& details) {
  details.forced_amide_ester_torsions.clear();
  details.forced_amide_ester_torsions.reserve(paths.size());
  for (const auto& p : paths) {
    ForcedAmideEsterTorsion t{p.atoms, std::nullopt};
    // The flag has three states: empty when the bounds forced nothing, true for a forced Trans,
    // and false for a forced torsion of another type.
    if (p.forced) t.trans = p.torsion_type == TorsionType::Trans;
    details.forced_amide_ester_torsions.push_back(t);
  }
}

}  // namespace

std::expected<bool, ConformerGenerationError> embedding_bounds_matrix(
    BoundsMatrix& matrix, const model::TopologyBlock& topology, const rings::RingInfo& rings,
    const valence::ValenceCache& valences, std::span<const model::Hybridization> hybridization,
    const std::vector<bool>& conjugated, const std::map<int32_t, std::array<double, 3>>* coord_map,
    const EmbedParams& params, EtkdgDetails& details, std::vector<EmbedNote>& notes,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table) {
  BV_TRY_MAP(check_bounds_size(topology), topology_failure);
  const TopologyBoundsInputs inputs{rings, valences, hybridization, conjugated, std::move(uff_table)};
  // A negative key becomes an index no matrix has, and fails as out of range.
  std::optional<bounds::CoordinateMap> map;
  if (coord_map != nullptr) {
    map.emplace();
    for (const auto& [atom, xyz] : *coord_map) map->emplace(static_cast<uint64_t>(atom), xyz);
  }
  // Points into the local map, which outlives the three passes, or is null when no coordinates
  // were given.
  const bounds::CoordinateMap* fixed = map ? &*map : nullptr;
  // Fixed distances may disagree slightly with the topology's bounds.
  const double tolerance = fixed != nullptr ? 0.05 : 0.0;

  const auto paths = BV_TRY(fill_bounds(matrix, topology, inputs, params, true));
  // Taken from the first pass and not updated later, so the forced torsions stay as recorded here
  // even if a later pass supplies the final bounds.
  if (params.use_exp_torsion_angle_prefs || params.use_basic_knowledge) {
    record_forced_torsions(paths, details);
    details_bonds_and_angles(topology, details.bonds, details.angles);
  }
  BV_TRY(apply_coordinate_map(matrix, fixed));
  if (bounds::triangle_smooth_bounds(matrix, tolerance)) return true;

  // The 1-5 bounds are the likeliest to conflict: try once without them.
  matrix.reset();
  BV_TRY_MAP(check_bounds_size(topology), topology_failure);
  BV_TRY(fill_bounds(matrix, topology, inputs, params, false));
  BV_TRY(apply_coordinate_map(matrix, fixed));
  if (bounds::triangle_smooth_bounds(matrix, tolerance)) return true;

  // The last resort accepts bounds that were not smoothed, so true from this branch does not
  // promise a consistent matrix.
  if (params.ignore_smoothing_failures) {
    matrix.reset();
    BV_TRY_MAP(set_topol_bounds_guarded(topology, inputs, matrix, params.use_macrocycle14config,
                                        params.force_trans_amides),
               topology_failure);
    BV_TRY(apply_coordinate_map(matrix, fixed));
    return true;
  }
  // Reported as a note with a false result, not as an error, so the caller can tell conflicting
  // bounds from bad input.
  notes.push_back(EmbedNote::SmoothingFailed);
  return false;
}

// Lists each bond, and one angle for each pair of bonds that share an atom, as outer atom, shared
// atom, outer atom and a linear flag. Bonds 0-1 and 1-2 give the angle 0, 1, 2 with flag 0, or
// flag 1 if either bond is triple. Both output vectors are cleared first.
void details_bonds_and_angles(const model::TopologyBlock& topology,
                              std::vector<std::array<int32_t, 2>>& bonds, std::vector<DetailsAngle>& angles) {
  bonds.clear();
  angles.clear();
  const auto& all = topology.bonds();
  const auto& adjacency = topology.adjacency();
  auto order = [&](uint64_t b) { return all[b].order; };
  // The later bonds meeting p, found through its two atoms' neighbours
  // rather than by a scan of every bond.
  std::vector<std::pair<uint64_t, uint64_t>> later;  // (bond q, shared atom)
  for (uint64_t p = 0; p < all.size(); ++p) {
    const uint64_t begin = all[p].begin.value, end = all[p].end.value;
    bonds.push_back({static_cast<int32_t>(begin), static_cast<int32_t>(end)});
    later.clear();
    for (uint64_t shared : {begin, end}) {
      for (const auto& e : adjacency.neighbors(shared)) {
        // Taking just the bonds after p visits each pair once and keeps p from being paired with
        // itself.
        if (e.bond.value > p && e.bond.value < all.size()) later.emplace_back(e.bond.value, shared);
      }
    }
    // Sorting makes the order of the angles follow bond indices, whatever order the neighbours are
    // stored in.
    std::sort(later.begin(), later.end());
    for (const auto& [q, shared] : later) {
      const uint64_t outer_p = shared == begin ? end : begin;
      const uint64_t outer_q = all[q].begin.value == shared ? all[q].end.value : all[q].begin.value;
      const bool triple = order(p) == model::BondOrder::Triple || order(q) == model::BondOrder::Triple;
      // Two double bonds make a linear angle when the shared atom has no other neighbour, as in
      // the middle of C=C=C. A sulfone sulfur also has two double bonds, but its four neighbours
      // keep the flag at 0.
      const bool cumulated = order(p) == model::BondOrder::Double && order(q) == model::BondOrder::Double &&
                             adjacency.neighbors(shared).size() == 2;
      angles.push_back({static_cast<int32_t>(outer_p), static_cast<int32_t>(shared),
                        static_cast<int32_t>(outer_q), triple || cumulated ? 1 : 0});
    }
  }
}

}  // namespace brevantis::conformers::graph_bounds
