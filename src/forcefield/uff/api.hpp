#pragma once

// Small services around UFF that other parts of the system call directly:
// rest lengths for distance bounds, whether every atom has parameters, and
// minimising one set of coordinates.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "forcefield/uff/atom_typer.hpp"
#include "forcefield/uff/builder.hpp"

namespace brevantis::forcefield::uff::api {

// One optional rest length (angstroms) per bond, in bond order. Typing
// uses the caller's hybridization (one per atom) and conjugation (one per
// bond) in place of the stored ones. Here and below, `table` absent means
// the built-in table.
std::expected<std::vector<std::optional<double>>, UffBoundsError> uff_bounds_params(
    const model::TopologyBlock& topology, const UffMoleculeValence& valence,
    std::span<const model::Hybridization> hybridization, const std::vector<bool>& conjugated,
    std::shared_ptr<const UffParamTable> table = nullptr);

// False, not an error, when some atom's label has no row.
std::expected<bool, UffParameterError> uff_has_all_molecule_params(
    const model::TopologyBlock& topology, const UffMoleculeValence& valence,
    std::shared_ptr<const UffParamTable> table = nullptr);

struct UffOptimizeOptions {
  double vdw_threshold = 10.0;
  uint32_t max_iterations = 200;
  bool ignore_interfragment_interactions = true;
  std::shared_ptr<const UffParamTable> table;  // the built-in table when absent
};

struct UffOptimizeOutcome {
  uint32_t needs_more = 0;
  double energy = 0.0;
};

// Minimises `rows` in place (only when the minimiser succeeds) and returns
// the energy there.
std::expected<UffOptimizeOutcome, UffRunError> uff_optimize_molecule(const model::TopologyBlock& topology,
                                                                     const rings::RingInfo& rings,
                                                                     const UffMoleculeValence& valence,
                                                                     std::span<model::Point3D> rows,
                                                                     const UffOptimizeOptions& options);

}  // namespace brevantis::forcefield::uff::api
