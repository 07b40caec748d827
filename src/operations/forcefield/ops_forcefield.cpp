/*
 * Minimises molecules with the MMFF and UFF force fields, evaluates energy and gradient, and
 * builds force field objects for callers. The functions that move atoms run as copy operations:
 * blocks are checked out of the context, changed, and staged again on success and on a reported
 * minimisation failure alike, while side results leave through captured locals. The MMFF ones
 * share optimize_in and finish, which also store the typed topology and the perceived rings. The
 * evaluating and building functions read the source directly. UFF needs valences already prepared
 * in the derived cache but perceives missing rings itself.
 */
#include "operations/forcefield/ops_forcefield.hpp"

#include "diagnostics/try.hpp"
#include "forcefield/convenience.hpp"
#include "forcefield/uff/api.hpp"
#include "forcefield/uff/uff_errors.hpp"
#include "mmff/builder.hpp"
#include "model/properties/property_errors.hpp"
#include "operations/any_error.hpp"
#include "operations/derived_cache.hpp"
#include "operations/operation_errors.hpp"
#include "rings/ring_families.hpp"
#include "threads/threads.hpp"

namespace brevantis::operations {

namespace {

using mmff::MmffOptimizationCause;
using mmff::MmffOptimizationError;
namespace opt = mmff::optimization;

// Erases the MMFF error's type so that it fits in the OperationError all operations here return.
OperationError mmff_error(MmffOptimizationError e) {
  return OperationError::MmffOptimization{AnyError::of(std::move(e))};
}

// Stores the typed topology and the minimised rows, marks the molecule
// prepared for MMFF so a later typing skips kekulization, keeps the rings
// the typing perceived, and gives back every block that came out as the
// source's.
std::expected<void, OperationError> finish(OperationContext& context, model::TopologyBlock topology,
                                           model::CoordinateBlock coordinates,
                                           model::properties::MoleculeProperties properties,
                                           DerivedCache derived,
                                           std::optional<rings::RingInfo> perceived_rings) {
  BV_TRY(context.stage_topology(std::move(topology)));
  BV_TRY(context.stage_coordinates(std::move(coordinates)));
  // Holds a failed property write until the blocks have been staged; returning at once would leave
  // checked-out blocks with this function.
  std::optional<model::properties::PropertyError> unset;
  // The key's presence is what counts, here and in mmff_energy_gradient_with_params; a value
  // already stored is left alone.
  if (!properties.props.contains(opt::kMmffSanitizedKey)) {
    auto set =
        properties.props.set_computed(opt::kMmffSanitizedKey, model::properties::PropertyValue::from_int(1));
    if (!set) unset = std::move(set.error());
  }
  BV_TRY(context.stage_properties(std::move(properties)));
  // Rings the molecule held valid served the typing and stay; a typing that
  // stopped before perceiving any leaves the slot stale.
  const bool rings_known =
      derived.valid_ring_info_a() != nullptr || (perceived_rings && perceived_rings->initialized);
  // A RingInfo that was never initialised is not stored, so the cache cannot offer it as a
  // perceived result.
  if (perceived_rings && perceived_rings->initialized) derived.ring_info_a = std::move(perceived_rings);
  BV_TRY(context.stage_derived_cache(std::move(derived)));
  if (unset) return std::unexpected(OperationError::InvalidProperty{std::move(*unset)});
  const DerivedEffects& effects = context.spec().derived_effects;
  // When the rings are unknown, the ring state is taken out of the recomputed set and added to the
  // invalidated one. When they are known, both sets are used as the operation's spec gives them.
  const DerivedState unknown = rings_known ? kNoDerivedStates : kRingInfo;
  BV_TRY(context.mark_derived_recomputed(effects.recompute - unknown));
  BV_TRY(context.invalidate_derived(effects.invalidate | unknown));
  // Comes after the staging, since it needs the final blocks to tell which ones equal the
  // source's.
  BV_TRY(context.preserve_unchanged_blocks());
  return context.clear_computed_props();
}

// `run` types and minimises on the checked-out blocks and returns the
// typing; the rings the typing perceived are kept when the molecule held no
// valid ones.
template <class Run>
std::expected<void, OperationError> optimize_in(OperationContext& context, Run&& run) {
  // Four blocks are taken out here, and each path past the typing stages all four again, either
  // below or in finish.
  auto topology = BV_TRY(context.checkout_topology());
  auto coordinates = BV_TRY(context.checkout_coordinates());
  auto properties = BV_TRY(context.checkout_properties());
  auto derived = BV_TRY(context.checkout_derived_cache());
  // Points into the local derived cache, so it may be read until that cache is moved. Null means
  // that the typing has to perceive rings for itself.
  const rings::RingInfo* cached = derived.valid_ring_info_a();
  // The conformers are passed as a span: the minimiser can move atoms in place but cannot add or
  // remove conformers.
  auto typing =
      run(topology, std::span<model::Conformer3D>(coordinates.conformers_3d), properties.props, cached);
  // The blocks go back to the context before the error is returned, so a failed minimisation does
  // not leave it without them.
  if (!typing) {
    BV_TRY(context.stage_topology(std::move(topology)));
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    BV_TRY(context.stage_properties(std::move(properties)));
    BV_TRY(context.stage_derived_cache(std::move(derived)));
    return std::unexpected(mmff_error(std::move(typing.error())));
  }
  std::optional<rings::RingInfo> perceived;
  // Copied out of the typing, which belongs to the caller of optimize_in. With valid cached rings
  // this stays empty and finish keeps the cached ones.
  if (cached == nullptr) perceived = (*typing)->ring_info();
  return finish(context, std::move(topology), std::move(coordinates), std::move(properties),
                std::move(derived), std::move(perceived));
}

}  // namespace

// An atom that MMFF cannot type does not by itself make this an error: it is reported in the
// result beside the molecule and the status. mmff_energy_gradient_with_params, in contrast, fails
// on it.
std::expected<MmffOptimizeMoleculeResult, OperationError> with_mmff_optimized_with_params(
    const Molecule& source, const opt::MmffOptimizationParams& params) {
  int32_t status = 0;
  std::optional<mmff::MmffMolPropertiesError> untyped;
  // Declared outside the callbacks because optimize_in receives a pointer to it and reads the
  // rings through that pointer after the inner callback has returned.
  std::optional<mmff::MmffMolProperties> typing;
  auto molecule = run_copy_operation(
      source, operation_spec("with_mmff_optimized_with_params"), [&](OperationContext& context) {
        return optimize_in(
            context,
            [&](auto& topology, auto conformers, const auto& store,
                const auto* rings) -> std::expected<const mmff::MmffMolProperties*, MmffOptimizationError> {
              auto out = opt::mmff_optimize_molecule(topology, conformers, store, params, rings);
              if (!out) return std::unexpected(std::move(out.error()));
              status = out->status;
              // Read before the next line moves the properties out.
              untyped = out->properties.untyped_atom();
              typing.emplace(std::move(out->properties));
              return &*typing;
            });
      });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return MmffOptimizeMoleculeResult{std::move(*molecule), status, std::move(untyped)};
}

std::expected<MmffOptimizeMoleculeConfsResult, OperationError> with_mmff_optimized_conformers_with_params(
    const Molecule& source, const opt::MmffConformerOptimizationParams& params) {
  // Filled by the inner callback and returned beside the molecule, which is the sole thing the
  // copy operation hands back.
  std::vector<opt::MmffConformerOutcome> outcomes;
  std::optional<mmff::MmffMolPropertiesError> untyped;
  std::optional<mmff::MmffMolProperties> typing;
  auto molecule = run_copy_operation(
      source, operation_spec("with_mmff_optimized_conformers_with_params"), [&](OperationContext& context) {
        return optimize_in(
            context,
            [&](auto& topology, auto conformers, const auto& store,
                const auto* rings) -> std::expected<const mmff::MmffMolProperties*, MmffOptimizationError> {
              // Works on the whole span of conformers and gives a vector of outcomes in place of a
              // single status; the rest follows the single-conformer function.
              auto out = opt::mmff_optimize_molecule_confs(topology, conformers, store, params, rings);
              if (!out) return std::unexpected(std::move(out.error()));
              outcomes = std::move(out->outcomes);
              untyped = out->properties.untyped_atom();
              typing.emplace(std::move(out->properties));
              return &*typing;
            });
      });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return MmffOptimizeMoleculeConfsResult{std::move(*molecule), std::move(outcomes), std::move(untyped)};
}

// Evaluates without a copy operation: nothing is staged, and the typing and force field are locals
// dropped on return.
std::expected<MmffEnergyGradient, OperationError> mmff_energy_gradient_with_params(
    const Molecule& source, const MmffEvaluationParams& params) {
  // The cause tells the stage that failed: Properties for the typing, Builder for setting up the
  // force field, Kernel for the numeric evaluation.
  auto fail = [](MmffOptimizationCause cause) {
    return std::unexpected(mmff_error(MmffOptimizationError{std::move(cause)}));
  };
  const bool sanitized = source.properties().props.contains(opt::kMmffSanitizedKey);
  auto typed = mmff::MmffMolProperties::new_(source.topology(), sanitized, params.mmff_variant,
                                             source.derived_cache().valid_ring_info_a());
  if (!typed) return fail(MmffOptimizationCause::Properties{std::move(typed.error())});
  // An untyped atom leaves no force field to evaluate: the failure names it
  // rather than giving a made-up energy.
  if (auto untyped = typed->untyped_atom())
    return fail(MmffOptimizationCause::Properties{std::move(*untyped)});
  // A copy, so the force field is set up on local coordinates and the source's conformers stay as
  // they are.
  std::vector<model::Conformer3D> conformers = source.coordinates().conformers_3d;
  auto ff = opt::mmff_force_field_for_conformer(*typed, conformers, params.conformer_id,
                                                params.non_bonded_threshold,
                                                params.ignore_interfragment_interactions);
  if (!ff) return fail(MmffOptimizationCause::Builder{std::move(ff.error())});
  auto energy = ff->calc_energy();
  if (!energy) return fail(MmffOptimizationCause::Kernel{std::move(energy.error())});
  // The gradient has three entries for each position, zeroed before calc_grad receives it: 9
  // positions give 27 values.
  MmffEnergyGradient out{*energy, std::vector<double>(3 * ff->positions.size(), 0.0)};
  if (auto ok = ff->reset_distance_cache(); !ok)
    return fail(MmffOptimizationCause::Kernel{std::move(ok.error())});
  if (auto ok = ff->calc_grad(out.gradient, false); !ok) {
    return fail(MmffOptimizationCause::Kernel{std::move(ok.error())});
  }
  return out;
}

}  // namespace brevantis::operations

namespace brevantis::operations {

namespace {

namespace uff = forcefield::uff;

// Wraps the cause twice, first as a UffOptimizationError and then type-erased, so the callers
// below need to name just the cause.
OperationError uff_error(uff::UffOptimizationCause cause) {
  return OperationError::UffOptimization{AnyError::of(uff::UffOptimizationError{std::move(cause)})};
}

// The molecule's prepared valence (required) and its rings (perceived now
// when the molecule keeps none). The rings are looked up when asked for, so
// that a moved record never points into the one it was moved from.
struct UffInputs {
  // Taken from the source's valence cache. For the rings, uff_inputs leaves either cached non-null
  // or perceived filled, which is why rings() can dereference without a check.
  uff::UffMoleculeValence valence;
  const rings::RingInfo* cached = nullptr;
  std::optional<rings::RingInfo> perceived;
  const rings::RingInfo& rings() const { return perceived ? *perceived : *cached; }
};

// Gathers what a UFF run reads besides coordinates. The result may point into the source's derived
// cache, so the source must outlive it.
std::expected<UffInputs, OperationError> uff_inputs(const Molecule& source) {
  const DerivedCache& derived = source.derived_cache();
  const valence::ValenceCache* cache = derived.valid_valence_cache();
  // Valences are not computed here; a molecule without a valid valence cache is refused.
  if (cache == nullptr) {
    return std::unexpected(OperationError::InvalidDerivedCache{"valence", "assignment", 0, 1});
  }
  UffInputs in{
      {cache->explicit_valence, cache->implicit_hydrogens}, derived.valid_ring_info_a(), std::nullopt};
  // Rings perceived here serve this one call. They are not written back to the molecule, so a
  // later call on the same molecule perceives them again.
  if (in.cached == nullptr) {
    auto found = rings::ring_info_with_families(source.topology(), false);
    if (!found) return std::unexpected(uff_error(uff::UffOptimizationCause::Rings{std::move(found.error())}));
    in.perceived = std::move(*found);
  }
  return in;
}

}  // namespace

// Evaluates one conformer of the source in place of a copy. Errors from uff_inputs are returned as
// they are, while a missing conformer or a failed evaluation is wrapped as an Evaluation cause.
std::expected<uff::ForceFieldEnergyGradient, OperationError> uff_energy_gradient_with_params(
    const Molecule& source, const uff::UffForceFieldParams& params) {
  auto evaluation_error = [](uff::UffEvaluationError e) {
    return uff_error(uff::UffOptimizationCause::Evaluation{std::move(e)});
  };
  // The conformer is looked for before the prepared state is asked for.
  if (uff::select_conformer(source.coordinates().conformers_3d, params.conformer_id) == nullptr) {
    return std::unexpected(evaluation_error(
        uff::UffEvaluationError(uff::UffEvaluationCause::MissingConformer{params.conformer_id})));
  }
  auto in = uff_inputs(source);
  if (!in) return std::unexpected(std::move(in.error()));
  // The rings are passed by reference into the record, which stays alive until the evaluation has
  // returned.
  auto out = uff::uff_energy_gradient(source.topology(), source.coordinates().conformers_3d, in->valence,
                                      in->rings(), params);
  if (!out) return std::unexpected(evaluation_error(std::move(out.error())));
  return std::move(*out);
}

// Minimises one conformer. The topology is read straight from the source, because this operation
// checks out and changes nothing but the coordinates.
std::expected<UffOptimizationResult, OperationError> with_uff_optimized_with_params(
    const Molecule& source, const UffOptimizationParams& params) {
  uff::api::UffOptimizeOutcome outcome;
  auto molecule = run_copy_operation(
      source, operation_spec("with_uff_optimized_with_params"),
      [&](OperationContext& context) -> std::expected<void, OperationError> {
        auto coordinates = BV_TRY(context.checkout_coordinates());
        // Gives the coordinates back before reporting an error. It moves them away, so it must be
        // the last step on its path: confs and chosen are not to be used after it.
        auto fail = [&](OperationError e) -> std::expected<void, OperationError> {
          BV_TRY(context.stage_coordinates(std::move(coordinates)));
          return std::unexpected(std::move(e));
        };
        auto& confs = coordinates.conformers_3d;
        // Without an identifier the first conformer is taken. With one, the first match is: among
        // identifiers 0, 3 and 5, asking for 3 picks the second conformer and asking for 4 runs to
        // the end.
        auto chosen = confs.begin();
        if (params.conformer_id)
          chosen = std::ranges::find(confs, *params.conformer_id, &model::Conformer3D::id);
        // Also catches a molecule with no 3D conformers, where begin and end are equal even if no
        // identifier was asked for.
        if (chosen == confs.end())
          return fail(uff_error(uff::UffOptimizationCause::MissingConformer{params.conformer_id}));
        auto in = uff_inputs(source);
        if (!in) return fail(std::move(in.error()));
        const uff::api::UffOptimizeOptions options{params.vdw_threshold, params.max_iterations,
                                                   params.ignore_interfragment_interactions, nullptr};
        // Gets the chosen conformer's own coordinates and writes the new positions there; the
        // other conformers are not passed and stay as they were.
        auto run = uff::api::uff_optimize_molecule(source.topology(), in->rings(), in->valence,
                                                   chosen->coordinates, options);
        if (!run) {
          return fail(uff_error(
              uff::UffOptimizationCause::Optimization{uff::UffSingleError{std::move(run.error())}}));
        }
        outcome = *run;
        BV_TRY(context.stage_coordinates(std::move(coordinates)));
        return {};
      });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  // The outcome is read after the operation has succeeded, so its default value does not reach a
  // caller.
  return UffOptimizationResult{outcome.energy, std::move(*molecule),
                               static_cast<int32_t>(outcome.needs_more)};
}

// Minimises all 3D conformers from a template built once. The terms that depend on geometry are
// chosen separately for each conformer through vdw_terms.
std::expected<UffConformerOptimizationResult, OperationError> with_uff_optimized_conformers_with_params(
    const Molecule& source, const UffConformerOptimizationParams& params) {
  // Nests a run error into the operation's error; dispatch_error below adds one more layer for
  // failures met while the run is being set up.
  auto conformer_error = [](uff::UffRunError run) {
    return uff_error(
        uff::UffOptimizationCause::ConformerOptimization{uff::UffConformerError{std::move(run)}});
  };
  auto dispatch_error = [&](uff::UffDispatchError e) {
    return conformer_error(uff::UffRunError::Dispatch{std::move(e)});
  };
  std::vector<UffConformerResult> results;
  auto molecule = run_copy_operation(
      source, operation_spec("with_uff_optimized_conformers_with_params"),
      [&](OperationContext& context) -> std::expected<void, OperationError> {
        auto coordinates = BV_TRY(context.checkout_coordinates());
        auto& confs = coordinates.conformers_3d;
        // As in the single-conformer function, this moves the coordinates away, so confs and the
        // spans taken from it are finished once it is called.
        auto fail = [&](OperationError e) -> std::expected<void, OperationError> {
          BV_TRY(context.stage_coordinates(std::move(coordinates)));
          return std::unexpected(std::move(e));
        };
        auto in = uff_inputs(source);
        if (!in) return fail(std::move(in.error()));
        // The valence rows are checked against the topology before the template is built from
        // them, so a mismatch is reported as a Preparation error and not as a failed construction.
        if (auto ok = uff::check_valence_rows(source.topology(), in->valence); !ok) {
          return fail(conformer_error(uff::UffRunError::Preparation{
              uff::UffParameterError(uff::UffParameterCause::Preparation{std::move(ok.error())})}));
        }
        // Without a 3D conformer the template asks for identifier 0, which
        // construction reports missing.
        const uint64_t template_id = confs.empty() ? 0 : confs.front().id;
        std::vector<uff::UffDiagnostic> diagnostics;
        auto tmpl = uff::builder::construct_uff_conformer_template(
            source.topology(), confs, template_id, in->valence, std::nullopt, in->rings(),
            uff::UffBuildOptions{params.vdw_threshold, params.ignore_interfragment_interactions, nullptr},
            diagnostics);
        if (!tmpl) return fail(dispatch_error(uff::UffDispatchError::Construction{std::move(tmpl.error())}));
        // "All" is the processors this process may use, as for every other
        // operation that counts back from them.
        const auto cpus = threads::platform_threads::usable_cpu_count();
        if (!cpus) return fail(dispatch_error(uff::UffDispatchError::ThreadObservation{cpus.error()}));
        // Resolves the requested number against the usable count; a request that cannot be
        // resolved fails before a conformer is touched.
        auto threads = mmff::optimization::resolve_thread_count(params.num_threads, *cpus);
        if (!threads) return fail(dispatch_error(uff::UffDispatchError::ThreadCount{threads.error()}));
        std::vector<forcefield::convenience::ConformerInput> inputs;
        inputs.reserve(confs.size());
        // Each input is a span over the checked-out coordinates, so the minimiser writes straight
        // into them. confs must not be resized while these spans are in use.
        for (auto& c : confs) inputs.push_back({std::span<std::array<double, 3>>(c.coordinates), c.id});
        // One slot for each conformer, in the same order, so that slot c can be matched with
        // confs[c] after the run.
        std::vector<forcefield::convenience::ResultSlot> slots(confs.size());
        // The van der Waals pairs within the threshold and the axial and
        // equatorial angles of five-coordinate centres are chosen from each
        // conformer's own coordinates, as an evaluation of it would choose.
        const auto& pairs = tmpl->vdw_pairs;
        const auto& tbp = tmpl->tbp_angles;
        // Called with the positions of one conformer, it returns the extra terms for that
        // geometry: the pairs within the threshold first, then the angle terms. Angles that cannot
        // be formed from the points end the call with an error.
        const forcefield::convenience::GeometryTerms vdw_terms = [&](std::span<const std::span<double>> at)
            -> std::expected<std::vector<std::unique_ptr<forcefield::ForceFieldContrib>>,
                             forcefield::ForceFieldKernelError> {
          auto terms = pairs.within(at, params.vdw_threshold);
          auto angles = tbp.in(at);
          if (!angles) return std::unexpected(forcefield::ForceFieldKernelError::AngleDegeneratePoints{});
          for (auto& term : *angles) terms.push_back(std::move(term));
          return terms;
        };
        auto run = forcefield::convenience::optimize_molecule_confs(
            std::move(tmpl->terms), inputs, slots, source.topology().atom_count(), params.max_iterations,
            *threads, vdw_terms);
        if (!run) return fail(conformer_error(uff::UffRunError::ConformerStage{std::move(run.error())}));
        // Results follow the order of the stored conformers, each with its own identifier, so the
        // order does not depend on how the work was spread over threads.
        for (size_t c = 0; c < confs.size(); ++c) {
          results.push_back({confs[c].id, static_cast<int32_t>(slots[c].needs_more), slots[c].energy});
        }
        BV_TRY(context.stage_coordinates(std::move(coordinates)));
        return {};
      });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return UffConformerOptimizationResult{std::move(*molecule), std::move(results)};
}

// Hands the properties over whole, where mmff_energy_gradient_with_params checks the marker key
// itself. The ring pointer is null when the molecule keeps no valid rings.
std::expected<forcefield::MolecularForceField, mmff::MmffEvaluatorError> mmff_force_field_with_params(
    const Molecule& source, const mmff::persistent::MmffForceFieldParams& params) {
  return mmff::persistent::mmff_force_field(source.topology(), source.coordinates().conformers_3d,
                                            source.properties().props,
                                            source.derived_cache().valid_ring_info_a(), params);
}

// Makes the same lookups as uff_inputs but reports failures as ForceFieldError, the type that
// force field callers handle.
std::expected<forcefield::MolecularForceField, forcefield::ForceFieldError> uff_force_field_with_params(
    const Molecule& source, const uff::UffForceFieldParams& params) {
  using Kind = forcefield::MolecularForceFieldErrorKind;
  // The conformer is looked for before the prepared state is asked for.
  if (uff::select_conformer(source.coordinates().conformers_3d, params.conformer_id) == nullptr) {
    return std::unexpected(uff::missing_conformer_error(params.conformer_id));
  }
  const DerivedCache& derived = source.derived_cache();
  const valence::ValenceCache* cache = derived.valid_valence_cache();
  if (cache == nullptr) {
    // The error is built by kind first and its source filled in afterwards. std::get throws unless
    // the error holds the Evaluator alternative, so this kind must keep producing one.
    auto e = forcefield::force_field_error(Kind::Preparation);
    // A missing valence cache is told as a length mismatch: a molecule of 12 atoms gives 12
    // against 0 explicit valences.
    std::get<forcefield::ForceFieldError::Evaluator>(e.var).source =
        forcefield::ForceFieldErrorSource::UffPreparation{uff::UffParameterError(
            uff::UffParameterCause::Preparation{uff::UffPreparationError::ValenceAssignmentLengthMismatch{
                forcefield::ValenceField::Explicit, source.topology().atom_count(), 0}})};
    return std::unexpected(std::move(e));
  }
  const uff::UffMoleculeValence valence{cache->explicit_valence, cache->implicit_hydrogens};
  // Declared outside the branch because ring_info points into it once rings have been perceived,
  // and is read by the final call.
  std::optional<rings::RingInfo> perceived;
  const rings::RingInfo* ring_info = derived.valid_ring_info_a();
  if (ring_info == nullptr) {
    auto found = rings::ring_info_with_families(source.topology(), false);
    if (!found) {
      auto e = forcefield::force_field_error(Kind::Rings);
      std::get<forcefield::ForceFieldError::Evaluator>(e.var).source =
          forcefield::ForceFieldErrorSource::Rings{std::move(found.error())};
      return std::unexpected(std::move(e));
    }
    perceived = std::move(*found);
    ring_info = &*perceived;
  }
  return uff::uff_force_field_with_params(source.topology(), source.coordinates().conformers_3d, valence,
                                          *ring_info, params);
}

}  // namespace brevantis::operations
