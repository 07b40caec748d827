/*
 * Holds the settings of an embedding run in one record, with functions that create presets,
 * compare records and carry them through JSON. A caller starts from a preset or the defaults,
 * changes fields directly, and may overlay JSON on the result. The plain scalar fields all have a
 * JSON key; of the optional and shared data only part is carried.
 */
#pragma once

// The parameters of distance-geometry embedding: a plain value record that
// accepts any values when built; a generation run checks them.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conformers/bounds_matrix.hpp"
#include "conformers/conformers_errors.hpp"

namespace brevantis::conformers {

struct EmbedParams {
  uint32_t max_iterations = 0;
  int32_t num_threads = 1;
  int32_t random_seed = -1;
  bool clear_conformers = true;
  bool use_random_coords = false;
  double box_size_mult = 2.0;
  bool rand_neg_eig = true;
  uint32_t num_zero_fail = 1;
  // Unset and empty differ: an empty map is still written to JSON, an unset one leaves no entry.
  std::optional<std::map<int32_t, std::array<double, 3>>> coord_map;
  double optimizer_force_tol = 1e-3;
  bool ignore_smoothing_failures = false;
  bool enforce_chirality = true;
  bool use_exp_torsion_angle_prefs = false;
  bool use_basic_knowledge = false;
  bool verbose = false;
  double basin_thresh = 5.0;
  double prune_rms_thresh = -1.0;
  bool only_heavy_atoms_for_rms = true;
  uint32_t et_version = 2;
  bool embed_fragments_separately = true;
  bool use_small_ring_torsions = false;
  bool use_macrocycle_torsions = false;
  bool use_macrocycle14config = false;
  uint32_t timeout = 0;
  // The key is an ordered pair, so (1, 2) and (2, 1) are separate entries. Neither this map nor
  // `failures` is written to JSON.
  std::optional<std::map<std::pair<uint32_t, uint32_t>, double>> cpci;
  bool force_trans_amides = true;
  bool use_symmetry_for_pruning = true;
  double bounds_mat_force_scaling = 1.0;
  bool track_failures = false;
  std::vector<uint32_t> failures;
  bool enable_sequential_random_seeds = false;
  bool symmetrize_conjugated_terminal_groups_for_pruning = true;
  bool use_legacy_implementation = true;
  // Null unless set. JSON output includes the matrix, but reading JSON leaves the base record's
  // pointer in place.
  std::shared_ptr<const BoundsMatrix> bounds_matrix;
  std::function<void(uint32_t)> attempt_callback;

  static EmbedParams default_() { return {}; }
  static EmbedParams dg() { return {}; }
  static EmbedParams kdg();
  static EmbedParams etdg();
  static EmbedParams etdg_v2();
  static EmbedParams etkdg();
  static EmbedParams etkdg_v2();
  static EmbedParams etkdg_v3();
  static EmbedParams sr_etkdg_v3();

  // Copies share the bounds matrix, which is immutable.
  EmbedParams clone() const { return *this; }
};

// Field-by-field equality of the value fields (the callback is not compared).
bool same_values(const EmbedParams& a, const EmbedParams& b);

namespace params {

std::string embed_params_to_json(const EmbedParams& params);
// Starts from a copy of `base`, so keys absent from the text keep its values; on an error no
// partly filled record is returned.
std::expected<EmbedParams, EmbedNumericError> embed_params_with_json(const EmbedParams& base,
                                                                     std::string_view json);

}  // namespace params
}  // namespace brevantis::conformers
