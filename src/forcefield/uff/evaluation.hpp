#pragma once

// UFF energy and Cartesian gradient of one stored 3D conformer, evaluated
// once on a force field built for the purpose and dropped afterwards. The
// molecule is not changed. The molecule-level entry (which finds the
// prepared valence and ring state) calls this with them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "forcefield/persistent.hpp"
#include "forcefield/uff/builder.hpp"

namespace brevantis::forcefield::uff {

struct UffForceFieldParams {
  // The stored conformer's identifier, not its position; the first stored
  // 3D conformer when absent.
  std::optional<uint64_t> conformer_id;
  double vdw_threshold = 10.0;
  bool ignore_interfragment_interactions = true;
};

struct ForceFieldEnergyGradient {
  double energy = 0.0;                          // kcal/mol
  std::vector<std::array<double, 3>> gradient;  // kcal/(mol angstrom), atom order
};

// The conformer a selector names: the first with that id, or the first of
// all when none is named; none when there is no such conformer.
const model::Conformer3D* select_conformer(std::span<const model::Conformer3D> conformers,
                                           std::optional<uint64_t> conformer_id);

// One explicit and one implicit valence per atom, each in 0..127 (the
// implicit one only where the atom allows implicit hydrogens).
std::expected<void, UffPreparationError> check_valence_rows(const model::TopologyBlock& topology,
                                                            const UffMoleculeValence& valence);

// `table` absent means the built-in table.
std::expected<ForceFieldEnergyGradient, UffEvaluationError> uff_energy_gradient(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const UffMoleculeValence& valence, const rings::RingInfo& rings, const UffForceFieldParams& params,
    std::shared_ptr<const UffParamTable> table = nullptr);

// The evaluator's failure for a selector that names no stored conformer;
// the requested identifier travels as the actual value.
ForceFieldError missing_conformer_error(std::optional<uint64_t> conformer_id);

// A persistent UFF evaluator over a copy of the chosen conformer. The
// molecule-level entry finds the prepared valence and ring state and
// passes them; errors carry the kind the binding reports.
std::expected<MolecularForceField, ForceFieldError> uff_force_field_with_params(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const UffMoleculeValence& valence, const rings::RingInfo& rings, const UffForceFieldParams& params,
    std::shared_ptr<const UffParamTable> table = nullptr);

}  // namespace brevantis::forcefield::uff
