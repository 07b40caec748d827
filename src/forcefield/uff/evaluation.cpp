/*
 * Evaluates UFF for one stored conformer, either once for an energy and gradient or through an
 * evaluator that lives on. Both entry points pick the conformer, check the valence rows, build the
 * terms on a copy of the coordinates and then initialise. The force field's points view that copy,
 * so the copy must live as long as the force field: a local vector holds it for the one-off call,
 * while the persistent evaluator takes it over. A step that fails returns at once with its own
 * error cause.
 */
#include "forcefield/uff/evaluation.hpp"

#include <algorithm>

namespace brevantis::forcefield::uff {

namespace {

using Prep = UffPreparationError;

std::unexpected<UffEvaluationError> fail(UffEvaluationCause cause) {
  return std::unexpected(UffEvaluationError(std::move(cause)));
}

// Both entry points evaluate a force field built on a copy of the chosen
// conformer's rows (evaluation writes nothing, but the molecule's rows are
// not lent out), with the parameters' settings.
auto build_for_conformer(const model::TopologyBlock& topology, std::vector<model::Point3D>& rows,
                         const model::Conformer3D& conformer, const UffMoleculeValence& valence,
                         const rings::RingInfo& rings, const UffForceFieldParams& params,
                         std::shared_ptr<const UffParamTable> table,
                         std::vector<UffDiagnostic>& diagnostics) {
  // The copy goes into the caller's vector before the build because the points are views onto it;
  // resizing or reassigning `rows` afterwards would leave them dangling.
  rows = conformer.coordinates;
  return builder::construct_uff_force_field_for_conformer(
      topology, rows, conformer.id, valence, std::nullopt, rings,
      UffBuildOptions{params.vdw_threshold, params.ignore_interfragment_interactions, std::move(table)},
      diagnostics);
}

}  // namespace

const model::Conformer3D* select_conformer(std::span<const model::Conformer3D> conformers,
                                           std::optional<uint64_t> conformer_id) {
  // No id means the first conformer by position, while a given id is matched by value: with ids 7
  // and 3 stored, 3 selects the second and 0 selects nothing. The pointer refers into the caller's
  // span and lasts only as long as that storage.
  if (!conformer_id) return conformers.empty() ? nullptr : &conformers.front();
  const auto it = std::find_if(conformers.begin(), conformers.end(),
                               [&](const model::Conformer3D& c) { return c.id == *conformer_id; });
  return it == conformers.end() ? nullptr : &*it;
}

std::expected<void, UffPreparationError> check_valence_rows(const model::TopologyBlock& topology,
                                                            const UffMoleculeValence& valence) {
  const size_t n = topology.atom_count();
  // Lengths come first since the loop indexes both vectors by atom; a shorter one would be read
  // past its end.
  if (valence.explicit_valence.size() != n) {
    return std::unexpected(
        Prep::ValenceAssignmentLengthMismatch{ValenceField::Explicit, n, valence.explicit_valence.size()});
  }
  if (valence.implicit_hydrogens.size() != n) {
    return std::unexpected(Prep::ValenceAssignmentLengthMismatch{ValenceField::ImplicitHydrogen, n,
                                                                 valence.implicit_hydrogens.size()});
  }
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& atom = topology.atoms()[i];
    auto check = [&](ValenceField field, int32_t value) -> std::expected<void, Prep> {
      if (value < 0) {
        // The cast wraps, so a valence of -1 is reported as 4294967295; the kind of error, not the
        // number, tells a negative value from one above 127.
        return std::unexpected(Prep::SourceValencePrecondition{atom.id, field, static_cast<uint32_t>(value)});
      }
      if (value > 127) {
        return std::unexpected(Prep::SourceValenceOutOfRange{atom.id, field, static_cast<uint32_t>(value)});
      }
      return {};
    };
    if (auto ok = check(ValenceField::Explicit, valence.explicit_valence[i]); !ok) return ok;
    // An atom that bars implicit hydrogens may carry any number in this row, even a negative one,
    // without failing here.
    if (!atom.properties.no_implicit) {
      if (auto ok = check(ValenceField::ImplicitHydrogen, valence.implicit_hydrogens[i]); !ok) return ok;
    }
  }
  return {};
}

std::expected<ForceFieldEnergyGradient, UffEvaluationError> uff_energy_gradient(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const UffMoleculeValence& valence, const rings::RingInfo& rings, const UffForceFieldParams& params,
    std::shared_ptr<const UffParamTable> table) {
  const model::Conformer3D* conformer = select_conformer(conformers, params.conformer_id);
  if (!conformer) return fail(UffEvaluationCause::MissingConformer{params.conformer_id});
  if (auto ok = check_valence_rows(topology, valence); !ok) {
    return fail(UffEvaluationCause::Preparation{
        UffParameterError(UffParameterCause::Preparation{std::move(ok.error())})});
  }
  // Declared ahead of `ff` so that it is destroyed after it: the points in `ff` view these rows.
  std::vector<model::Point3D> rows;
  std::vector<UffDiagnostic> diagnostics;
  auto ff =
      build_for_conformer(topology, rows, *conformer, valence, rings, params, std::move(table), diagnostics);
  if (!ff) return fail(UffEvaluationCause::Construction{std::move(ff.error())});
  // The builder returns an uninitialised force field, so this comes before the energy and gradient
  // calls.
  if (auto ok = ff->initialize_in_place(); !ok)
    return fail(UffEvaluationCause::Kernel{std::move(ok.error())});
  auto energy = ff->calc_energy();
  if (!energy) return fail(UffEvaluationCause::Kernel{std::move(energy.error())});
  // Flat layout with three entries per atom: atom 2 owns g[6], g[7] and g[8], which the loop below
  // regroups into one triple per atom.
  std::vector<double> g(3 * topology.atom_count(), 0.0);
  if (auto ok = ff->calc_grad(g, true); !ok) return fail(UffEvaluationCause::Kernel{std::move(ok.error())});
  ForceFieldEnergyGradient out;
  out.energy = *energy;
  out.gradient.reserve(topology.atom_count());
  for (size_t a = 0; a < topology.atom_count(); ++a)
    out.gradient.push_back({g[3 * a], g[3 * a + 1], g[3 * a + 2]});
  return out;
}

ForceFieldError missing_conformer_error(std::optional<uint64_t> conformer_id) {
  auto e = force_field_error(MolecularForceFieldErrorKind::MissingConformer);
  // std::get throws if the variant holds another alternative, so this relies on
  // `force_field_error` making an Evaluator error for this kind. An absent id stays absent in
  // `actual`.
  std::get<ForceFieldError::Evaluator>(e.var).actual = conformer_id;
  return e;
}

std::expected<MolecularForceField, ForceFieldError> uff_force_field_with_params(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const UffMoleculeValence& valence, const rings::RingInfo& rings, const UffForceFieldParams& params,
    std::shared_ptr<const UffParamTable> table) {
  using Kind = MolecularForceFieldErrorKind;
  const model::Conformer3D* conformer = select_conformer(conformers, params.conformer_id);
  if (!conformer) return std::unexpected(missing_conformer_error(params.conformer_id));
  if (auto ok = check_valence_rows(topology, valence); !ok) {
    auto e = force_field_error(Kind::Preparation);
    std::get<ForceFieldError::Evaluator>(e.var).source = ForceFieldErrorSource::UffPreparation{
        UffParameterError(UffParameterCause::Preparation{std::move(ok.error())})};
    return std::unexpected(std::move(e));
  }
  if (auto ok = check_conformer_rows(conformer->coordinates, topology.atom_count()); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  std::vector<model::Point3D> rows;
  std::vector<UffDiagnostic> diagnostics;
  auto ff =
      build_for_conformer(topology, rows, *conformer, valence, rings, params, std::move(table), diagnostics);
  if (!ff) {
    auto e = force_field_error(Kind::Construction);
    std::get<ForceFieldError::Evaluator>(e.var).source =
        ForceFieldErrorSource::UffConstruction{std::move(ff.error())};
    return std::unexpected(std::move(e));
  }
  if (auto ok = ff->initialize_in_place(); !ok) {
    auto e = force_field_error(Kind::Initialization);
    std::get<ForceFieldError::Evaluator>(e.var).source = ForceFieldErrorSource::Kernel{std::move(ok.error())};
    return std::unexpected(std::move(e));
  }
  // Moving a vector hands over its heap buffer without relocating the points, so the views inside
  // `ff` stay valid. Rows and force field have to travel together for that reason.
  return MolecularForceField::adopt(std::move(rows), std::move(*ff), conformer->id, ForceFieldKind::Uff);
}

}  // namespace brevantis::forcefield::uff
