#pragma once

// Minimising the 3D conformers of a molecule with MMFF94 / MMFF94s: type the
// molecule, build the force field on a conformer, run BFGS, report a status
// per conformer (0 converged, 1 iteration limit, -1 untyped atom).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "forcefield/force_field.hpp"
#include "mmff/mmff_errors.hpp"
#include "mmff/mol_properties.hpp"
#include "model/coordinates.hpp"
#include "model/properties/property_store.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "threads/threads_errors.hpp"

namespace brevantis::mmff::optimization {

// The property whose presence says the molecule was already prepared for
// MMFF typing (kekulized), so typing skips that step.
inline constexpr std::string_view kMmffSanitizedKey = "_MMFFSanitized";

struct MmffOptimizationParams {
  std::optional<uint64_t> conformer_id;
  std::string mmff_variant = "MMFF94";
  double non_bonded_threshold = 100.0;
  uint32_t max_iterations = 200;
  bool ignore_interfragment_interactions = true;
};

struct MmffConformerOptimizationParams {
  int32_t num_threads = 1;
  uint32_t max_iterations = 1000;
  std::string mmff_variant = "MMFF94";
  double non_bonded_threshold = 10.0;
  bool ignore_interfragment_interactions = true;
};

struct MmffSingleOptimizationOutcome {
  MmffMolProperties properties;
  int32_t status = 0;
};

struct MmffConformerOutcome {
  double energy = 0.0;
  int32_t status = 0;
  bool operator==(const MmffConformerOutcome&) const = default;
};

struct MmffConformerOptimizationOutcome {
  MmffMolProperties properties;
  std::vector<MmffConformerOutcome> outcomes;
};

// The conformer `conformer_id` (the first of that id), or the first one;
// its rows must outlive the force field.
std::expected<forcefield::ForceField, MmffForceFieldError> mmff_force_field_for_conformer(
    const MmffMolProperties& typing, std::span<model::Conformer3D> conformers,
    std::optional<uint64_t> conformer_id, double non_bonded_threshold,
    bool ignore_interfragment_interactions);

// `topology` is replaced by the typed working topology once typing succeeds,
// on every later path too; the caller discards its changes on an error.
std::expected<MmffSingleOptimizationOutcome, MmffOptimizationError> mmff_optimize_molecule(
    model::TopologyBlock& topology, std::span<model::Conformer3D> conformers,
    const model::properties::PropertyStore& properties, const MmffOptimizationParams& params,
    const rings::RingInfo* ring_info = nullptr);

std::expected<MmffConformerOptimizationOutcome, MmffOptimizationError> mmff_optimize_molecule_confs(
    model::TopologyBlock& topology, std::span<model::Conformer3D> conformers,
    const model::properties::PropertyStore& properties, const MmffConformerOptimizationParams& params,
    const rings::RingInfo* ring_info = nullptr);

// The worker count of a signed request: positive as given, otherwise the
// usable CPUs plus the request (0 all, -1 all but one), at least 1.
std::expected<uint32_t, threads::platform_threads::ThreadCountArithmeticError> resolve_thread_count(
    int32_t requested, uint32_t cpus);

}  // namespace brevantis::mmff::optimization
