// Minimal forms of three stages of conformer generation that are built
// elsewhere: the bounds of a fragment (topology rules and smoothing, with the
// retry and the coordinate map), the torsion knowledge (none) and the 3D
// refinement (the points as embedded).

#include "conformers/construction/refinement.hpp"
#include "conformers/embedding_bounds.hpp"
#include "conformers/graph_bounds.hpp"
#include "conformers/torsion_preferences/torsion_terms.hpp"
#include "support/try.hpp"

namespace brevantis::conformers {

namespace {

using E = ConformerGenerationError;
// Upper limit on the bonds topology_pass accepts; a molecule with exactly this many still goes
// through.
constexpr uint64_t kMaxBonds = 2642244;

// Wraps a topology rule error in the two outer layers the callers report, so that each early
// return in topology_pass has the same shape. The error is taken by value and moved in.
std::unexpected<E> topology_failure(TopologyBoundsError e) {
  return std::unexpected(
      E{E::GenerationFailed{GenerationFailure{GenerationFailure::TopologyBounds{std::move(e)}}}});
}

// One pass of the topology rules over a cleared matrix, then the distances
// the coordinate map fixes.
std::expected<std::vector<Path14Record>, E> topology_pass(const model::TopologyBlock& topology,
                                                          const TopologyBoundsInputs& inputs,
                                                          const EmbedParams& params,
                                                          const bounds::CoordinateMap& map, bool set15,
                                                          BoundsMatrix& matrix) {
  // embedding_bounds_matrix may call this again on a matrix that an earlier pass and a smoothing
  // attempt have worked on. Without the reset the stricter bounds of the first pass would leak
  // into the retry.
  matrix.reset();
  if (topology.atom_count() == 0)
    return topology_failure(TopologyBoundsError{TopologyBoundsError::Input{"molecule has no atoms"}});
  if (topology.bond_count() > kMaxBonds) {
    return topology_failure(TopologyBoundsError{
        TopologyBoundsError::Input{"Too many bonds in the molecule, cannot compute 1-4 bounds"}});
  }
  auto paths = graph_bounds::set_topol_bounds(
      topology, inputs, matrix, {set15, params.use_macrocycle14config, params.force_trans_amides});
  if (!paths) return topology_failure(std::move(paths).error());
  if (auto s = bounds::set_coordinate_map_distances(matrix, map); !s) {
    return std::unexpected(E{E::Bounds{std::move(s).error()}});
  }
  return std::move(*paths);
}

// Derives angles from pairs of bonds that share an atom. Because q starts at p + 1, a pair is met
// once and its angle is stored once: bonds 0-1 and 1-2 give the angle (0, 1, 2) and no mirrored
// (2, 1, 0). The work grows with the square of the bond count.
void bonds_and_angles(const model::TopologyBlock& topology, EtkdgDetails& details) {
  details.bonds.clear();
  details.angles.clear();
  const auto& bonds = topology.bonds();
  for (size_t p = 0; p < bonds.size(); ++p) {
    const auto& a = bonds[p];
    details.bonds.push_back({static_cast<int32_t>(a.begin.value), static_cast<int32_t>(a.end.value)});
    for (size_t q = p + 1; q < bonds.size(); ++q) {
      const auto& b = bonds[q];
      uint64_t shared, outer_a, outer_b;
      if (a.begin == b.begin || a.begin == b.end) {
        shared = a.begin.value;
        outer_a = a.end.value;
      } else if (a.end == b.begin || a.end == b.end) {
        shared = a.end.value;
        outer_a = a.begin.value;
      } else {
        continue;
      }
      // Whichever end of b is not the shared atom is the outer one; b may be stored in either
      // direction.
      outer_b = b.begin.value == shared ? b.end.value : b.begin.value;
      const bool triple = a.order == model::BondOrder::Triple || b.order == model::BondOrder::Triple;
      // Two double bonds make an angle linear only when the shared atom has no other neighbour, as
      // in the middle of an allene. A sulfone sulfur also has two double bonds, but four
      // neighbours, so its angles get flag 0.
      const bool cumulated = a.order == model::BondOrder::Double && b.order == model::BondOrder::Double &&
                             topology.adjacency().neighbors(shared).size() == 2;
      details.angles.push_back({static_cast<int32_t>(outer_a), static_cast<int32_t>(shared),
                                static_cast<int32_t>(outer_b), triple || cumulated ? 1 : 0});
    }
  }
}

}  // namespace

namespace graph_bounds {

// Builds the bounds in up to three passes: with the 1-5 rules, without them, and once more without
// them to hand out unsmoothed bounds. True means that the matrix may be used, false that smoothing
// failed and a note was left; broken rules or a bad map come back as errors instead.
std::expected<bool, ConformerGenerationError> embedding_bounds_matrix(
    BoundsMatrix& matrix, const model::TopologyBlock& topology, const rings::RingInfo& rings,
    const valence::ValenceCache& valences, std::span<const model::Hybridization> hybridization,
    const std::vector<bool>& conjugated, const std::map<int32_t, std::array<double, 3>>* coord_map,
    const EmbedParams& params, EtkdgDetails& details, std::vector<EmbedNote>& notes,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table) {
  const TopologyBoundsInputs inputs{rings, valences, hybridization, conjugated, std::move(uff_table)};
  bounds::CoordinateMap map;
  if (coord_map) {
    for (const auto& [k, xyz] : *coord_map) map[static_cast<uint64_t>(k)] = xyz;
  }
  // Distances taken from given coordinates need not agree exactly with the rule bounds, so
  // smoothing gets some slack when there is a map and none otherwise.
  const double tolerance = map.empty() ? 0.0 : 0.05;
  // These paths are the ones kept for the torsion details; the paths of the later passes are
  // dropped.
  auto paths = BV_TRY(topology_pass(topology, inputs, params, map, true, matrix));
  if (params.use_exp_torsion_angle_prefs || params.use_basic_knowledge) {
    details.forced_amide_ester_torsions.clear();
    for (const auto& path : paths) {
      std::optional<bool> trans;
      // Three states: no value for a path that is not forced, true for forced trans, false for any
      // other forced type. add_forced_amide_ester_terms skips the entries without a value.
      if (path.forced) trans = path.torsion_type == TorsionType::Trans;
      details.forced_amide_ester_torsions.push_back({path.atoms, trans});
    }
    bonds_and_angles(topology, details);
  }
  if (bounds::triangle_smooth_bounds(matrix, tolerance)) return true;
  BV_TRY(topology_pass(topology, inputs, params, map, false, matrix));
  if (bounds::triangle_smooth_bounds(matrix, tolerance)) return true;
  if (params.ignore_smoothing_failures) {
    // Builds the matrix afresh, so the caller gets the plain rule bounds and not what the failed
    // smoothing left behind. Here true does not mean smoothed.
    BV_TRY(topology_pass(topology, inputs, params, map, false, matrix));
    return true;
  }
  notes.push_back(EmbedNote::SmoothingFailed);
  return false;
}

}  // namespace graph_bounds

namespace torsion_preferences {

std::expected<void, TorsionPreferencesError> experimental_torsion_terms(const model::TopologyBlock&,
                                                                        const rings::RingInfo&,
                                                                        std::span<const int32_t>,
                                                                        std::span<const int32_t>,
                                                                        const EmbedParams&, EtkdgDetails&) {
  // Success with nothing appended: the details keep whatever embedding_bounds_matrix put there.
  return {};
}

}  // namespace torsion_preferences

namespace construction {

std::expected<bool, ConformerGenerationError> refine_3d_coordinates(numeric::Points&, const BoundsMatrix&,
                                                                    const EtkdgDetails*, const EmbedParams&) {
  return true;
}

}  // namespace construction
}  // namespace brevantis::conformers
