/*
 * Optimizes conformer coordinates under MMFF, for one conformer or for a whole set. Both entry
 * points first type the molecule, which also replaces the caller's topology with the typed working
 * copy, and both report an untyped molecule as status -1 instead of an error. Force fields are
 * then built over spans into the conformers' own coordinate rows. The single route builds a
 * complete field, while the set route builds the bonded terms once and adds non-bonded terms from
 * each geometry.
 */
#include "mmff/optimization.hpp"

#include <limits>

#include "forcefield/convenience.hpp"
#include "forcefield/optimizer.hpp"
#include "mmff/builder.hpp"
#include "threads/threads.hpp"

namespace brevantis::mmff::optimization {

namespace {

using Cause = MmffOptimizationCause;

MmffOptimizationError fail(Cause cause) { return MmffOptimizationError{std::move(cause)}; }

// Types the molecule and hands its working topology to the caller.
std::expected<MmffMolProperties, MmffOptimizationError> type_molecule(
    model::TopologyBlock& topology, const model::properties::PropertyStore& store, const std::string& variant,
    const rings::RingInfo* ring_info) {
  // Only the presence of the key matters, not its value; when present, kekulization is skipped.
  const bool already_sanitized = store.contains(kMmffSanitizedKey);
  auto typed = MmffMolProperties::new_(topology, already_sanitized, variant, ring_info);
  if (!typed) return std::unexpected(fail(Cause::Properties{std::move(typed.error())}));
  // Reached also when some atom has no type, so the caller's topology changes even if no
  // optimization follows. After an error it is left as it was.
  topology = typed->topology();
  return std::move(*typed);
}

}  // namespace

std::expected<forcefield::ForceField, MmffForceFieldError> mmff_force_field_for_conformer(
    const MmffMolProperties& typing, std::span<model::Conformer3D> conformers,
    std::optional<uint64_t> conformer_id, double non_bonded_threshold,
    bool ignore_interfragment_interactions) {
  model::Conformer3D* chosen = nullptr;
  // With an id, the first conformer carrying it is used; without one, the front conformer. The
  // error holds -1 when no id was asked for.
  if (conformer_id) {
    for (auto& c : conformers) {
      if (c.id == *conformer_id) {
        chosen = &c;
        break;
      }
    }
    if (chosen == nullptr) {
      return std::unexpected(MmffForceFieldError::Missing3dConformer{static_cast<int64_t>(*conformer_id)});
    }
  } else {
    if (conformers.empty()) return std::unexpected(MmffForceFieldError::Missing3dConformer{-1});
    chosen = &conformers.front();
  }
  std::vector<std::span<double>> positions;
  positions.reserve(chosen->coordinates.size());
  // These are views, not copies: a coordinate written through them lands in the conformer, whose
  // storage must stay in place while they are in use.
  for (auto& row : chosen->coordinates) positions.emplace_back(row.data(), row.size());
  return builder::construct_mmff_force_field(typing.topology(), typing, std::move(positions),
                                             ignore_interfragment_interactions, non_bonded_threshold);
}

std::expected<MmffSingleOptimizationOutcome, MmffOptimizationError> mmff_optimize_molecule(
    model::TopologyBlock& topology, std::span<model::Conformer3D> conformers,
    const model::properties::PropertyStore& properties, const MmffOptimizationParams& params,
    const rings::RingInfo* ring_info) {
  auto typed = type_molecule(topology, properties, params.mmff_variant, ring_info);
  if (!typed) return std::unexpected(std::move(typed.error()));
  // Tested before the conformers are looked at, so an untyped molecule without conformers gives -1
  // rather than a missing-conformer error.
  if (!typed->is_valid()) return MmffSingleOptimizationOutcome{std::move(*typed), -1};
  auto ff =
      mmff_force_field_for_conformer(*typed, conformers, params.conformer_id, params.non_bonded_threshold,
                                     params.ignore_interfragment_interactions);
  if (!ff) return std::unexpected(fail(Cause::Builder{std::move(ff.error())}));
  if (auto ok = ff->initialize_in_place(); !ok)
    return std::unexpected(fail(Cause::Kernel{std::move(ok.error())}));
  auto outcome = forcefield::optimizer::bfgs_minimize(*ff, params.max_iterations, 1e-4);
  if (!outcome) return std::unexpected(fail(Cause::Kernel{std::move(outcome.error())}));
  // The typing is moved out only now because the field was built from it. The status is the
  // minimizer's needs_more flag as a number, which leaves -1 to mean untyped.
  return MmffSingleOptimizationOutcome{std::move(*typed), static_cast<int32_t>(outcome->needs_more)};
}

std::expected<uint32_t, threads::platform_threads::ThreadCountArithmeticError> resolve_thread_count(
    int32_t requested, uint32_t cpus) {
  if (requested > 0) return static_cast<uint32_t>(requested);
  // The lowest int32 value has no positive counterpart: negating -2147483648 would overflow, so it
  // is refused before count_back sees it. Zero and the other negative values are passed on
  // together with the CPU count.
  if (requested == std::numeric_limits<int32_t>::min())
    return std::unexpected(threads::platform_threads::ThreadCountArithmeticError::UndefinedSignedNegation{});
  return static_cast<uint32_t>(threads::platform_threads::count_back(cpus, requested));
}

std::expected<MmffConformerOptimizationOutcome, MmffOptimizationError> mmff_optimize_molecule_confs(
    model::TopologyBlock& topology, std::span<model::Conformer3D> conformers,
    const model::properties::PropertyStore& properties, const MmffConformerOptimizationParams& params,
    const rings::RingInfo* ring_info) {
  auto typed = type_molecule(topology, properties, params.mmff_variant, ring_info);
  if (!typed) return std::unexpected(std::move(typed.error()));
  if (!typed->is_valid()) {
    // One placeholder per conformer keeps the outcomes aligned with the input; with no conformers
    // the list is empty and no error arises.
    return MmffConformerOptimizationOutcome{std::move(*typed),
                                            std::vector<MmffConformerOutcome>(conformers.size(), {-1.0, -1})};
  }
  // The bonded terms serve every conformer; the non-bonded pairs within the
  // threshold are chosen from each conformer's own coordinates.
  if (conformers.empty())
    return std::unexpected(fail(Cause::Builder{MmffForceFieldError::Missing3dConformer{-1}}));
  // The first conformer only supplies positions for building the template.
  std::vector<std::span<double>> first;
  first.reserve(conformers.front().coordinates.size());
  for (auto& row : conformers.front().coordinates) first.emplace_back(row.data(), row.size());
  auto tmpl = builder::construct_mmff_bonded_force_field(typed->topology(), *typed, std::move(first));
  if (!tmpl) return std::unexpected(fail(Cause::Builder{std::move(tmpl.error())}));
  auto pairs =
      builder::NonbondedPairs::prepare(typed->topology(), *typed, params.ignore_interfragment_interactions);
  if (!pairs) return std::unexpected(fail(Cause::Builder{std::move(pairs.error())}));
  const double threshold = params.non_bonded_threshold;
  // Captures pairs and threshold by reference, so it must not be used after this function returns.
  // When no term comes back for a geometry, the list stays empty and the bonded terms stand alone.
  const forcefield::convenience::GeometryTerms geometry_terms = [&](std::span<const std::span<double>> at) {
    std::vector<std::unique_ptr<forcefield::ForceFieldContrib>> terms;
    if (auto term = pairs->within(at, threshold))
      terms.push_back(std::make_unique<MmffNonbondedContrib>(std::move(*term)));
    return terms;
  };
  std::vector<forcefield::convenience::ConformerInput> inputs;
  inputs.reserve(conformers.size());
  for (auto& c : conformers) inputs.push_back({std::span<std::array<double, 3>>(c.coordinates), c.id});
  std::vector<forcefield::convenience::ResultSlot> slots(conformers.size());
  // If the CPU count cannot be determined, 1 is assumed. It has no influence on a positive
  // request, which is taken as given.
  const uint32_t cpus = threads::platform_threads::usable_cpu_count().value_or(1);
  auto threads = resolve_thread_count(params.num_threads, cpus);
  if (!threads) return std::unexpected(fail(Cause::Threads{threads.error()}));
  auto run = forcefield::convenience::optimize_molecule_confs(
      std::move(*tmpl), inputs, slots, typed->topology().atoms().size(), params.max_iterations, *threads,
      geometry_terms);
  if (!run) return std::unexpected(fail(Cause::Serial{std::move(run.error())}));
  // The typing is moved only after the run, since the template, the pairs and the atom count were
  // all taken from it. Outcomes follow the order of the slots, one per conformer.
  MmffConformerOptimizationOutcome out{std::move(*typed), {}};
  out.outcomes.reserve(slots.size());
  for (const auto& s : slots) out.outcomes.push_back({s.energy, static_cast<int32_t>(s.needs_more)});
  return out;
}

}  // namespace brevantis::mmff::optimization
