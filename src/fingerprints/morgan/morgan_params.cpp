/*
 * Turns one parameter record and one molecule into a Morgan fingerprint, keeping no settings
 * between calls. `run` prepares the molecule, fills and checks a reused argument record, adds the
 * feature choice and calls the `MorganGenerator` function that each public wrapper selects. The
 * preparation functions decide whether ring information is needed and whether to borrow or
 * perceive it. The reusable generator shares the preparation, the argument check and the
 * description text.
 */
#include "fingerprints/morgan/morgan_params.hpp"
#include <fmt/format.h>

#include "fingerprints/features.hpp"
#include "rings/ring_errors.hpp"
#include "rings/ring_families.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::fingerprints::morgan {

// Each setting has to be written on every call, because `run` passes in a record that an earlier
// call may have used; a field left out would keep that call's value.
void fill_fingerprint_arguments(const MorganParams& params, MorganArguments& args) {
  args.common.countBounds.assign(params.count_bounds.begin(), params.count_bounds.end());
  args.common.fpSize = params.fp_size;
  args.common.numBitsPerFeature = params.bits_per_feature;
  args.common.countSimulation = params.count_simulation;
  args.common.includeChirality = params.include_chirality;
  args.radius = params.radius;
  args.onlyNonzeroInvariants = params.only_nonzero_invariants;
  args.includeRedundantEnvironments = params.include_redundant_environments;
  // Clears the kind and the patterns that an earlier Features run may have left; otherwise a
  // Connectivity run would inherit them.
  args.atomInvariants = AtomInvariantsSelection{};
  args.atomInvariants.includeRingMembership = params.include_ring_membership;
  args.hasBondInvariants = true;
  args.useBondTypes = params.use_bond_types;
  // Bond chirality follows the general chirality flag here; only a generator built with a bond
  // provider separates the two.
  args.bondChirality = params.include_chirality;
  args.hasAtomInvariants = true;
}

std::expected<MorganArguments, FingerprintError> check_fingerprint_arguments(const MorganParams& params) {
  MorganArguments args;
  fill_fingerprint_arguments(params, args);
  // Covers the common arguments only; the radius and the invariant flags pass through unchecked.
  if (auto ok = generator::check_common_arguments(args.common); !ok) return std::unexpected(std::move(ok.error()));
  return args;
}

std::string morgan_arguments_text(uint32_t radius, bool only_nonzero_invariants) {
  // Converted to a number because fmt would print a bool as true or false.
  return fmt::format("MorganArguments onlyNonzeroInvariants={} radius={}", only_nonzero_invariants ? 1 : 0,
                     radius);
}

namespace facade {

std::expected<MorganInputs, FingerprintPreparationError> prepare_morgan_inputs(const FingerprintSource& source,
                                                                               const MorganFingerprintParams& params) {
  const MorganParams& g = params.generator;
  // `source.properties` is read only when chirality is on, and must not be null then.
  const bool stereo_pending = g.include_chirality && !source.properties->props.contains("_StereochemDone");
  // Custom atom invariants remove the invariants' need for rings, but not that of a pending stereo
  // step. The default parameters need rings through `include_ring_membership`; adding custom
  // invariants with chirality off drops that need.
  const bool rings_needed =
      stereo_pending || (!params.custom_atom_invariants &&
                         (params.invariants != MorganInvariants::Connectivity || g.include_ring_membership));
  if (!rings_needed) {
    if (source.valences == nullptr) {
      return std::unexpected<FingerprintPreparationError>(FingerprintPreparationError::MissingPreparedValence{});
    }
    // `rings()` is null for such a run even if the molecule has ring information.
    return MorganInputs{source.valences, nullptr, std::nullopt};
  }
  return prepare_fingerprint_inputs(source);
}

std::expected<MorganInputs, FingerprintPreparationError> prepare_fingerprint_inputs(const FingerprintSource& source) {
  // Tested first, so missing valences are reported before any time goes into perceiving rings.
  if (source.valences == nullptr) {
    return std::unexpected<FingerprintPreparationError>(FingerprintPreparationError::MissingPreparedValence{});
  }
  // Made in one piece: a record built field by field would clear the room
  // of the rings it does not own first.
  if (source.rings != nullptr && source.rings->initialized) {
    // Borrowed, not copied: the source's rings and valences must outlive the returned record.
    return MorganInputs{source.valences, source.rings, std::nullopt};
  }
  // Also reached when a ring record exists but is not initialized. As the result is not stored in
  // the molecule, each further call on it perceives the rings again.
  auto perceived = rings::ring_info_with_families(*source.topology, false);
  if (!perceived) {
    return std::unexpected<FingerprintPreparationError>(
        FingerprintPreparationError::RingPreparation{std::move(perceived.error())});
  }
  return MorganInputs{source.valences, nullptr, std::move(*perceived)};
}

}  // namespace facade

namespace {

template <auto Output>
auto run(const FingerprintSource& source, const MorganFingerprintParams& params, FingerprintAdditionalOutput* out)
    -> std::expected<typename decltype(Output(std::declval<const MorganArguments&>(),
                                              std::declval<const FingerprintMoleculeContext&>(),
                                              std::declval<const FingerprintCallArguments&>(),
                                              nullptr))::value_type,
                     MorganRunError> {
  // The molecule comes before the arguments: if valences are missing and the arguments are invalid
  // too, the preparation error is the one returned.
  auto inputs = facade::prepare_morgan_inputs(source, params);
  if (!inputs) return std::unexpected<MorganRunError>(MorganRunError::Preparation{std::move(inputs.error())});
  // The per-thread record keeps its count-bounds storage from call to call.
  ScratchLease<MorganArguments> lease(0);
  // Valid only while `lease` lives, which is until the result has been returned.
  MorganArguments& args = lease.get();
  fill_fingerprint_arguments(params.generator, args);
  if (auto ok = generator::check_common_arguments(args.common); !ok) {
    return std::unexpected<MorganRunError>(
        MorganRunError::Generator{MorganGeneratorError::Fingerprint{std::move(ok.error())}});
  }
  // Connectivity needs no branch, as the fill has just reset the selection to its default.
  if (params.invariants == MorganInvariants::Features) {
    args.atomInvariants.kind = AtomInvariantsKind::Features;
    // Without patterns the selection's reset state stands, which means the built-in features.
    // Given patterns are compiled again on every call.
    if (params.feature_patterns) {
      args.atomInvariants.featurePatterns = invariants::compile_patterns(*params.feature_patterns);
    }
  }
  const FingerprintMoleculeContext ctx{source.topology, source.coordinates, source.properties,
                                       inputs->valences, inputs->rings()};
  // Filled by position: the first four values share one type, so swapping two of them could go
  // unnoticed by the compiler.
  FingerprintCallArguments call{params.from_atoms, params.ignore_atoms, params.custom_atom_invariants,
                                params.custom_bond_invariants, params.conformer_id};
  auto result = Output(args, ctx, call, out);
  if (!result) return std::unexpected<MorganRunError>(MorganRunError::Generator{std::move(result.error())});
  return std::move(*result);
}

}  // namespace

// Like its three siblings, it only picks the output function; preparation, checks and error
// wrapping are the same for all in `run`.
std::expected<Fingerprint, MorganRunError> fingerprint_morgan(const FingerprintSource& source,
                                                              const MorganFingerprintParams& params,
                                                              FingerprintAdditionalOutput* out) {
  return run<&MorganGenerator::getFingerprint>(source, params, out);
}
std::expected<SparseCountFingerprint32, MorganRunError> fingerprint_morgan_count(
    const FingerprintSource& source, const MorganFingerprintParams& params, FingerprintAdditionalOutput* out) {
  return run<&MorganGenerator::getCountFingerprint>(source, params, out);
}
std::expected<SparseBitFingerprint, MorganRunError> fingerprint_morgan_sparse(
    const FingerprintSource& source, const MorganFingerprintParams& params, FingerprintAdditionalOutput* out) {
  return run<&MorganGenerator::getSparseFingerprint>(source, params, out);
}
// Takes no lock, unlike the generator's methods: the settings come from the caller's record and
// the scratch record belongs to the thread.
std::expected<SparseCountFingerprint, MorganRunError> fingerprint_morgan_sparse_count(
    const FingerprintSource& source, const MorganFingerprintParams& params, FingerprintAdditionalOutput* out) {
  return run<&MorganGenerator::getSparseCountFingerprint>(source, params, out);
}

}  // namespace brevantis::fingerprints::morgan
