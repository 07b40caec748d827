#pragma once

// UFF and MMFF minimisation and evaluation of a molecule's stored 3D
// conformers as operations: the copy forms return a new molecule with the
// minimised coordinates; the source stays as it is.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forcefield/uff/evaluation.hpp"
#include "mmff/optimization.hpp"
#include "mmff/persistent.hpp"
#include "operations/context.hpp"

namespace brevantis::operations {

struct MmffEvaluationParams {
  std::optional<uint64_t> conformer_id;
  std::string mmff_variant = "MMFF94";
  double non_bonded_threshold = 100.0;
  bool ignore_interfragment_interactions = true;
};

struct MmffEnergyGradient {
  double energy = 0.0;           // kcal/mol
  std::vector<double> gradient;  // x, y, z per atom, kcal/(mol Å)
};

// `setup_error` says why nothing was minimised where the status is -1.
struct MmffOptimizeMoleculeResult {
  Molecule molecule;
  int32_t status_code = 0;
  std::optional<mmff::MmffMolPropertiesError> setup_error;
};

struct MmffOptimizeMoleculeConfsResult {
  Molecule molecule;
  std::vector<mmff::optimization::MmffConformerOutcome> conformer_results;
  std::optional<mmff::MmffMolPropertiesError> setup_error;
};

std::expected<MmffOptimizeMoleculeResult, OperationError> with_mmff_optimized_with_params(
    const Molecule& source, const mmff::optimization::MmffOptimizationParams& params);

std::expected<MmffOptimizeMoleculeConfsResult, OperationError> with_mmff_optimized_conformers_with_params(
    const Molecule& source, const mmff::optimization::MmffConformerOptimizationParams& params);

// Energy and gradient at a stored conformer's coordinates; the molecule is
// only read. An atom without an MMFF type fails with the typing reported as
// incomplete.
std::expected<MmffEnergyGradient, OperationError> mmff_energy_gradient_with_params(
    const Molecule& source, const MmffEvaluationParams& params);

struct UffOptimizationParams {
  std::optional<uint64_t> conformer_id;
  double vdw_threshold = 10.0;
  uint32_t max_iterations = 1000;
  bool ignore_interfragment_interactions = true;
};

struct UffOptimizationResult {
  double energy = 0.0;  // kcal/mol, at the minimised coordinates
  Molecule molecule;
  int32_t status_code = 0;
};

// The UFF energy and gradient of a stored conformer; needs the molecule's
// prepared valence state, and perceives rings when none are kept.
std::expected<forcefield::uff::ForceFieldEnergyGradient, OperationError> uff_energy_gradient_with_params(
    const Molecule& source, const forcefield::uff::UffForceFieldParams& params);

std::expected<UffOptimizationResult, OperationError> with_uff_optimized_with_params(
    const Molecule& source, const UffOptimizationParams& params);

struct UffConformerOptimizationParams {
  double vdw_threshold = 10.0;
  int32_t num_threads = 1;
  uint32_t max_iterations = 1000;
  bool ignore_interfragment_interactions = true;
};

struct UffConformerResult {
  uint64_t conformer_id = 0;
  int32_t status_code = 0;
  double energy = 0.0;
};

struct UffConformerOptimizationResult {
  Molecule molecule;
  std::vector<UffConformerResult> conformer_results;
};

// Every stored 3D conformer, with one template of the bonded terms built on
// the first and copied to each worker; each conformer's van der Waals pairs
// are chosen from its own coordinates, and its energy is that of its
// minimised geometry.
std::expected<UffConformerOptimizationResult, OperationError> with_uff_optimized_conformers_with_params(
    const Molecule& source, const UffConformerOptimizationParams& params);

// Persistent evaluators over a copy of one stored conformer; later edits of
// the evaluator never reach the molecule.
std::expected<forcefield::MolecularForceField, mmff::MmffEvaluatorError> mmff_force_field_with_params(
    const Molecule& source, const mmff::persistent::MmffForceFieldParams& params);
// Without a kept valence cache the UFF evaluator fails at preparation.
std::expected<forcefield::MolecularForceField, forcefield::ForceFieldError> uff_force_field_with_params(
    const Molecule& source, const forcefield::uff::UffForceFieldParams& params);

}  // namespace brevantis::operations
