/*
 * Computes Morgan fingerprints from a settings record that outlives each call and can be edited
 * between calls. Construction merges the parameters with optional invariant providers into a
 * shared `MorganGeneratorState`, which copies of a generator and its settings views all point to.
 * The single-molecule methods go through `single` and the list methods through `bulk`; both take
 * the state's lock and, unless it is poisoned, rely on `one` to prepare a molecule, build its
 * context and run the chosen `MorganGenerator` function. Preparation faults and generator faults
 * come back as separate cases of `MorganRunError`.
 */
#include "fingerprints/morgan/morgan_operator.hpp"

#include "fingerprints/fingerprint_bulk.hpp"

namespace brevantis::fingerprints::morgan {

namespace {

// The preparation of a molecule for a generator whose settings are fixed:
// rings are perceived when its atom invariants or its stereo step need them.
std::expected<MorganInputs, FingerprintPreparationError> prepare(const FingerprintSource& source,
                                                                 const MorganArguments& args,
                                                                 const FingerprintCallArguments& call) {
  MorganFingerprintParams p;
  p.generator.include_chirality = args.common.includeChirality;
  // `p.invariants` stays at Connectivity, so this flag also carries the ring need of the other
  // invariant kinds. Kind Features with `includeRingMembership` false still gives true here, and
  // rings are prepared unless custom atom invariants replace them.
  p.generator.include_ring_membership =
      args.atomInvariants.kind != AtomInvariantsKind::Connectivity || args.atomInvariants.includeRingMembership;
  p.custom_atom_invariants = call.custom_atom_invariants;
  return facade::prepare_morgan_inputs(source, p);
}

// Keeps just the failure: the prepared inputs are dropped, and `one` prepares its own again.
std::optional<MorganRunError> preparation_error(const FingerprintSource& source, const MorganArguments& args,
                                                const FingerprintCallArguments& call) {
  auto inputs = prepare(source, args, call);
  if (!inputs) return MorganRunError::Preparation{std::move(inputs.error())};
  return std::nullopt;
}

// `Output` is a generator function fixed at compile time, and the result type is read from what it
// returns. `inputs` has to stay alive until `Output` is done, because the context may point at
// rings stored inside it.
template <auto Output>
auto one(const MorganArguments& args, const FingerprintSource& source, const FingerprintCallArguments& call,
         FingerprintAdditionalOutput* out)
    -> std::expected<typename decltype(Output(args, FingerprintMoleculeContext{}, call, nullptr))::value_type,
                     MorganRunError> {
  auto inputs = prepare(source, args, call);
  if (!inputs) return std::unexpected<MorganRunError>(MorganRunError::Preparation{std::move(inputs.error())});
  const FingerprintMoleculeContext ctx{source.topology, source.coordinates, source.properties,
                                       inputs->valences, inputs->rings()};
  auto r = Output(args, ctx, call, out);
  if (!r) return std::unexpected<MorganRunError>(MorganRunError::Generator{std::move(r.error())});
  return std::move(*r);
}

MorganRunError poisoned() { return MorganRunError::Generator{MorganGeneratorError::StatePoisoned{}}; }

// Gives a worker's failure the same error type as a molecule's failure, so that `bulk` returns a
// single kind of error.
MorganRunError worker_error(FingerprintWorkerError e) {
  return MorganRunError::Generator{MorganGeneratorError::Worker{std::move(e)}};
}

// The settings stay locked for the whole run, so that it sees them as they
// were when it started.
template <auto Output, class Value>
std::expected<std::vector<std::optional<Value>>, MorganRunError> bulk(
    MorganGeneratorState& state, std::span<const FingerprintSource* const> sources, int32_t num_threads,
    const fingerprint_bulk::EntriesTaker<Value>& take = {}) {
  PoisonGuard lock(state.mutex);
  // Unlike `single`, a poisoned state ends the run before any source is looked at.
  if (lock.poisoned()) return std::unexpected(poisoned());
  // A reference is enough, since the lock outlasts the run; the lambdas below read the settings
  // through it without locking again.
  const MorganArguments& args = state.args;
  // One default record serves all sources: a list run takes no per-molecule selections and
  // collects no additional output.
  const FingerprintCallArguments call;
  // The second and third lambdas dereference `sources[i]` unchecked, so they depend on the first
  // one having ruled out null entries.
  return fingerprint_bulk::run_bulk<Value, MorganRunError>(
      sources.size(), num_threads, [&](size_t i) { return sources[i] != nullptr; },
      [&](size_t i) { return preparation_error(*sources[i], args, call); },
      [&](size_t i) { return one<Output>(args, *sources[i], call, nullptr); }, &worker_error, take);
}

// A poisoned lock still lets the molecule's own preparation faults, which
// are reported first, be found; its preparation then always takes rings.
template <auto Output>
auto single(MorganGeneratorState& state, const FingerprintSource& source, const FingerprintCallArguments& call,
            FingerprintAdditionalOutput* out) -> decltype(one<Output>(state.args, source, call, out)) {
  PoisonGuard lock(state.mutex);
  if (lock.poisoned()) {
    // `state.args` is not read once poisoned, hence the preparation that needs no settings. A
    // source with null valences yields `MissingPreparedValence` here, while one that prepares well
    // falls through to `StatePoisoned`.
    auto inputs = facade::prepare_fingerprint_inputs(source);
    if (!inputs) return std::unexpected<MorganRunError>(MorganRunError::Preparation{std::move(inputs.error())});
    return std::unexpected(poisoned());
  }
  // The lock is held until the result is built. An exception escaping from here poisons the state
  // for every generator and view that shares it.
  return one<Output>(state.args, source, call, out);
}

std::string flag(bool b) { return b ? "1" : "0"; }

std::string atom_invariants_text(const MorganArguments& a) {
  // This flag outranks `kind`: when it is false, a stored Features choice is still described as no
  // generator.
  if (!a.hasAtomInvariants) return "No atom invariants generator";
  switch (a.atomInvariants.kind) {
    case AtomInvariantsKind::Features:
      return "MorganFeatureInvariantGenerator";
    case AtomInvariantsKind::AtomPair:
      return "AtomPairInvariantGenerator topologicalTorsionCorrection=" +
             flag(a.atomInvariants.topologicalTorsionCorrection);
    case AtomInvariantsKind::None:
      return "No atom invariants generator";
    // Leaves the switch for the return below, the one text that reports ring membership.
    case AtomInvariantsKind::Connectivity:
      break;
  }
  return "MorganInvariantGenerator includeRingMembership=" + flag(a.atomInvariants.includeRingMembership);
}

// Joins the parts with " --- ". With default parameters and no providers, the text after the
// common part is "MorganArguments onlyNonzeroInvariants=0 radius=3 --- MorganEnvironmentGenerator
// --- MorganInvariantGenerator includeRingMembership=1 --- MorganInvariantGenerator useBondTypes=1
// useChirality=0".
std::string description(const MorganArguments& a) {
  std::string text = generator::common_arguments_text(a.common);
  text += " --- " + morgan_arguments_text(a.radius, a.onlyNonzeroInvariants);
  text += " --- MorganEnvironmentGenerator --- " + atom_invariants_text(a) + " --- ";
  text += a.hasBondInvariants ? "MorganInvariantGenerator useBondTypes=" + flag(a.useBondTypes) +
                                    " useChirality=" + flag(a.bondChirality)
                              : std::string("No bond invariants generator");
  return text;
}

}  // namespace

std::expected<MorganArguments, MorganGeneratorError> MorganSettings::arguments() const {
  // The lambda returns by value, so the copy is made under the lock and does not follow later
  // edits.
  return locked(*state_, [](const MorganArguments& a) { return a; });
}

std::expected<MorganParams, MorganGeneratorError> MorganSettings::params() const {
  return locked(*state_, [&](const MorganArguments& a) {
    MorganParams p;
    p.count_bounds = a.common.countBounds;
    p.radius = a.radius;
    p.fp_size = a.common.fpSize;
    p.bits_per_feature = a.common.numBitsPerFeature;
    p.include_chirality = a.common.includeChirality;
    // Taken from the state, not from `a`, whose flag a bond provider may have replaced. Built with
    // `use_bond_types` true and a provider that says false, the generator computes with false
    // while this reports true.
    p.use_bond_types = state_->use_bond_types;
    p.include_ring_membership = state_->include_ring_membership;
    p.only_nonzero_invariants = a.onlyNonzeroInvariants;
    p.include_redundant_environments = a.includeRedundantEnvironments;
    p.count_simulation = a.common.countSimulation;
    return p;
  });
}

std::expected<MorganFingerprintGenerator, MorganGeneratorError> MorganFingerprintGenerator::new_(
    const MorganParams& params, const AtomInvariantsSelection* atom_invariants,
    const MorganBondInvariantsGenerator* bond_invariants) {
  // Checked before the providers are applied; they change only invariant choices, which lie
  // outside the common arguments being checked.
  auto args = check_fingerprint_arguments(params);
  if (!args) return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Fingerprint{std::move(args.error())});
  // Replaces the whole selection, including the ring-membership flag that came from `params`.
  if (atom_invariants != nullptr) args->atomInvariants = *atom_invariants;
  if (bond_invariants != nullptr) {
    args->useBondTypes = bond_invariants->use_bond_types;
    // Affects the bond invariants alone. With `params.include_chirality` true and a provider that
    // says false, `common.includeChirality` stays true and `bondChirality` becomes false.
    args->bondChirality = bond_invariants->include_chirality;
  }
  // No lock is needed while filling the state, as nothing else can reach it before the generator
  // is returned.
  auto state = std::make_shared<MorganGeneratorState>();
  state->args = std::move(*args);
  state->use_bond_types = params.use_bond_types;
  state->include_ring_membership = params.include_ring_membership;
  return MorganFingerprintGenerator(std::move(state));
}

// Runs no argument check and so cannot report an error. The state's two construction flags keep
// their `true` defaults whatever `args` holds.
MorganFingerprintGenerator MorganFingerprintGenerator::from_settings(MorganArguments args) {
  auto state = std::make_shared<MorganGeneratorState>();
  state->args = std::move(args);
  return MorganFingerprintGenerator(std::move(state));
}

std::expected<std::string, MorganGeneratorError> MorganFingerprintGenerator::info_string() const {
  return locked(*state_, [](const MorganArguments& a) { return description(a); });
}

std::expected<Fingerprint, MorganRunError> MorganFingerprintGenerator::fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  // The four single-molecule methods differ only in the function passed here, from which `single`
  // derives its return type.
  return single<&MorganGenerator::getFingerprint>(*state_, source, call, out);
}

std::expected<SparseCountFingerprint32, MorganRunError> MorganFingerprintGenerator::count_fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  return single<&MorganGenerator::getCountFingerprint>(*state_, source, call, out);
}

std::expected<SparseBitFingerprint, MorganRunError> MorganFingerprintGenerator::sparse_fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  return single<&MorganGenerator::getSparseFingerprint>(*state_, source, call, out);
}

std::expected<SparseCountFingerprint, MorganRunError> MorganFingerprintGenerator::sparse_count_fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  return single<&MorganGenerator::getSparseCountFingerprint>(*state_, source, call, out);
}

std::expected<std::vector<std::optional<Fingerprint>>, MorganRunError> MorganFingerprintGenerator::fingerprints(
    std::span<const FingerprintSource* const> sources, int32_t num_threads) const {
  return bulk<&MorganGenerator::getFingerprint, Fingerprint>(*state_, sources, num_threads);
}

std::expected<std::vector<std::optional<Fingerprint>>, MorganRunError>
MorganFingerprintGenerator::fingerprints_handed_over(std::span<const FingerprintSource* const> sources,
                                                     int32_t num_threads,
                                                     const fingerprint_bulk::EntriesTaker<Fingerprint>& take) const {
  // `take` runs while this call holds the settings lock, so it must not wait for a thread that
  // reads or edits those settings.
  return bulk<&MorganGenerator::getFingerprint, Fingerprint>(*state_, sources, num_threads, take);
}

// The result has two layers: an error stands in for the whole list, while an empty optional marks
// a single entry without a result.
std::expected<std::vector<std::optional<SparseCountFingerprint32>>, MorganRunError> MorganFingerprintGenerator::counts(
    std::span<const FingerprintSource* const> sources, int32_t num_threads) const {
  return bulk<&MorganGenerator::getCountFingerprint, SparseCountFingerprint32>(*state_, sources, num_threads);
}

std::expected<std::vector<std::optional<SparseBitFingerprint>>, MorganRunError>
MorganFingerprintGenerator::sparse_fingerprints(std::span<const FingerprintSource* const> sources,
                                                int32_t num_threads) const {
  return bulk<&MorganGenerator::getSparseFingerprint, SparseBitFingerprint>(*state_, sources, num_threads);
}

// An edit made through a settings view affects the next list, not one already running, because the
// edit needs the lock that the run holds.
std::expected<std::vector<std::optional<SparseCountFingerprint>>, MorganRunError>
MorganFingerprintGenerator::sparse_counts(std::span<const FingerprintSource* const> sources,
                                          int32_t num_threads) const {
  return bulk<&MorganGenerator::getSparseCountFingerprint, SparseCountFingerprint>(*state_, sources, num_threads);
}

}  // namespace brevantis::fingerprints::morgan
