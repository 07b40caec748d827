/*
 * Wraps typing, building and minimising in three calls that need no lasting evaluator. Each first
 * checks that the valence rows fit the topology, and wraps any failure in an error that names the
 * stage. The two parameter queries type the atoms directly against the given or built-in table,
 * while the optimiser builds a force field, initialises it, minimises and then evaluates the
 * energy, in that order.
 */
#include "forcefield/uff/api.hpp"

#include "forcefield/optimizer.hpp"
#include "forcefield/uff/evaluation.hpp"
#include "matrices/distance_matrix.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::forcefield::uff::api {

namespace {

std::expected<std::shared_ptr<const UffParamTable>, UffParameterTableError> table_or_builtin(
    std::shared_ptr<const UffParamTable> given) {
  // A table from the caller is used as it is, so only loading the built-in one can fail.
  if (given) return given;
  return load_parameter_table();
}

UffParameterError parameter_error(UffParameterCause cause) { return UffParameterError(std::move(cause)); }

}  // namespace

std::expected<std::vector<std::optional<double>>, UffBoundsError> uff_bounds_params(
    const model::TopologyBlock& topology, const UffMoleculeValence& valence,
    std::span<const model::Hybridization> hybridization, const std::vector<bool>& conjugated,
    std::shared_ptr<const UffParamTable> given) {
  auto fail = [](UffBoundsCause cause) { return std::unexpected(UffBoundsError(std::move(cause))); };
  auto table = table_or_builtin(std::move(given));
  if (!table)
    return fail(UffBoundsCause::Parameter{parameter_error(UffParameterCause::ParameterTable{table.error()})});
  if (auto ok = check_valence_rows(topology, valence); !ok) {
    return fail(
        UffBoundsCause::Parameter{parameter_error(UffParameterCause::Preparation{std::move(ok.error())})});
  }
  // The typer refuses only lists that are too short. Here the lengths must match exactly, so a
  // list with extra entries fails as well.
  if (hybridization.size() != topology.atom_count()) {
    return fail(
        UffBoundsCause::AssignmentLength{"hybridization", hybridization.size(), topology.atom_count()});
  }
  if (conjugated.size() != topology.bond_count()) {
    return fail(UffBoundsCause::AssignmentLength{"conjugation", conjugated.size(), topology.bond_count()});
  }
  // The conjugation pointer is set, so typing reads conjugated bonds from the caller's list and
  // not from the flags stored on the bonds.
  const UffHybridizationOverride override_{hybridization, &conjugated};
  // Required by the typer but not handed on; an atom without a row shows up below as a null
  // parameter pointer instead.
  std::vector<UffDiagnostic> diagnostics;
  auto typed = atom_typer::uff_atom_label(topology, valence, &override_, **table, diagnostics);
  if (!typed)
    return fail(
        UffBoundsCause::Parameter{parameter_error(UffParameterCause::Typing{std::move(typed.error())})});
  std::vector<std::optional<double>> out;
  out.reserve(topology.bond_count());
  for (const model::Bond& bond : topology.bonds()) {
    const auto bo = matrices::bond_order_number(bond.order);
    // A bond order with no numeric value fails the whole call, unlike an order of zero, which only
    // leaves that bond without a length.
    if (!bo) return fail(UffBoundsCause::BondOrder{valence::ValenceError::BadBondType{bond.id, bond.order}});
    // Both pointers lead into the parameter table, which the local shared pointer keeps alive
    // until the return.
    const UffAtomParams* a = typed->params[bond.begin.value];
    const UffAtomParams* b = typed->params[bond.end.value];
    if (*bo > 0.0 && a && b) {
      out.emplace_back(rest_length(*a, *b, *bo));
    } else {
      // The empty entry keeps the result aligned with the bonds: if the second of three bonds has
      // an untyped end, the result still has three entries and only the second is empty.
      out.emplace_back(std::nullopt);
    }
  }
  return out;
}

std::expected<bool, UffParameterError> uff_has_all_molecule_params(
    const model::TopologyBlock& topology, const UffMoleculeValence& valence,
    std::shared_ptr<const UffParamTable> given) {
  auto table = table_or_builtin(std::move(given));
  if (!table) return std::unexpected(parameter_error(UffParameterCause::ParameterTable{table.error()}));
  if (auto ok = check_valence_rows(topology, valence); !ok) {
    return std::unexpected(parameter_error(UffParameterCause::Preparation{std::move(ok.error())}));
  }
  std::vector<UffDiagnostic> diagnostics;
  // With no override, typing uses the hybridization and conjugation stored in the topology.
  auto typed = atom_typer::uff_atom_label(topology, valence, nullptr, **table, diagnostics);
  if (!typed) return std::unexpected(parameter_error(UffParameterCause::Typing{std::move(typed.error())}));
  return typed->all_found;
}

std::expected<UffOptimizeOutcome, UffRunError> uff_optimize_molecule(const model::TopologyBlock& topology,
                                                                     const rings::RingInfo& rings,
                                                                     const UffMoleculeValence& valence,
                                                                     std::span<model::Point3D> rows,
                                                                     const UffOptimizeOptions& options) {
  if (auto ok = check_valence_rows(topology, valence); !ok) {
    return std::unexpected(
        UffRunError::Preparation{parameter_error(UffParameterCause::Preparation{std::move(ok.error())})});
  }
  // Wraps failures of the building, initialising, minimising and final energy steps; a bad valence
  // row is reported above as a preparation error instead.
  auto stage = [](SingleStageError e) { return std::unexpected(UffRunError::Single{std::move(e)}); };
  std::vector<UffDiagnostic> diagnostics;
  auto ff = builder::construct_uff_force_field_for_conformer(
      topology, rows, 0, valence, std::nullopt, rings,
      UffBuildOptions{options.vdw_threshold, options.ignore_interfragment_interactions, options.table},
      diagnostics);
  if (!ff) return stage(SingleStageError::Construction{std::move(ff.error())});
  // Has to succeed before the minimiser runs, and its failure is reported apart from the
  // minimiser's own.
  if (auto ok = ff->initialize_in_place(); !ok) {
    return stage(SingleStageError::Optimization{MinimizeError::Initialize{std::move(ok.error())}});
  }
  auto outcome = optimizer::bfgs_minimize(*ff, options.max_iterations, 1e-4);
  if (!outcome)
    return stage(SingleStageError::Optimization{MinimizeError::Minimize{std::move(outcome.error())}});
  // Evaluated after minimisation, so the energy belongs to the final coordinates. The minimiser's
  // needs_more value is passed on in the outcome and is not treated as an error here.
  auto energy = ff->calc_energy();
  if (!energy)
    return stage(SingleStageError::Optimization{MinimizeError::FinalEnergy{std::move(energy.error())}});
  return UffOptimizeOutcome{outcome->needs_more, *energy};
}

}  // namespace brevantis::forcefield::uff::api
