/*
 * Builds the named parameter presets and compares two records. Each preset is the default record
 * with six fields set, so a changed default of any other field reaches the presets too.
 */
#include "conformers/embed_params.hpp"

#include <tuple>

namespace brevantis::conformers {

namespace {
// All six fields are written even when an argument is left out; `kdg` therefore carries version 1,
// not the struct's default of 2.
EmbedParams preset(uint32_t et_version, bool exp_torsions, bool basic_knowledge, bool small_rings = false,
                   bool macrocycle_torsions = false, bool macrocycle14 = false) {
  EmbedParams p;
  p.et_version = et_version;
  p.use_exp_torsion_angle_prefs = exp_torsions;
  p.use_basic_knowledge = basic_knowledge;
  p.use_small_ring_torsions = small_rings;
  p.use_macrocycle_torsions = macrocycle_torsions;
  p.use_macrocycle14config = macrocycle14;
  return p;
}
}  // namespace

EmbedParams EmbedParams::kdg() { return preset(1, false, true); }
EmbedParams EmbedParams::etdg() { return preset(1, true, false); }
EmbedParams EmbedParams::etdg_v2() { return preset(2, true, false); }
EmbedParams EmbedParams::etkdg() { return preset(1, true, true); }
EmbedParams EmbedParams::etkdg_v2() { return preset(2, true, true); }
EmbedParams EmbedParams::etkdg_v3() { return preset(2, true, true, false, true, true); }
EmbedParams EmbedParams::sr_etkdg_v3() { return preset(2, true, true, true, false, false); }

// The tie lists the fields by hand, so a new value field left out of it would not be compared. The
// bounds matrix is compared as a pointer: two separate matrices with equal numbers count as
// different. A NaN in a double field makes a record unequal even to itself.
bool same_values(const EmbedParams& a, const EmbedParams& b) {
  auto tie = [](const EmbedParams& p) {
    return std::tie(
        p.max_iterations, p.num_threads, p.random_seed, p.clear_conformers, p.use_random_coords,
        p.box_size_mult, p.rand_neg_eig, p.num_zero_fail, p.coord_map, p.optimizer_force_tol,
        p.ignore_smoothing_failures, p.enforce_chirality, p.use_exp_torsion_angle_prefs,
        p.use_basic_knowledge, p.verbose, p.basin_thresh, p.prune_rms_thresh, p.only_heavy_atoms_for_rms,
        p.et_version, p.embed_fragments_separately, p.use_small_ring_torsions, p.use_macrocycle_torsions,
        p.use_macrocycle14config, p.timeout, p.cpci, p.force_trans_amides, p.use_symmetry_for_pruning,
        p.bounds_mat_force_scaling, p.track_failures, p.failures, p.enable_sequential_random_seeds,
        p.symmetrize_conjugated_terminal_groups_for_pruning, p.use_legacy_implementation, p.bounds_matrix);
  };
  return tie(a) == tie(b);
}

}  // namespace brevantis::conformers
