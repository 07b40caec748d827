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
  p.generator.include_ring_membership =
      args.atomInvariants.kind != AtomInvariantsKind::Connectivity || args.atomInvariants.includeRingMembership;
  p.custom_atom_invariants = call.custom_atom_invariants;
  return facade::prepare_morgan_inputs(source, p);
}

template <auto Output>
auto one(const MorganArguments& args, const FingerprintSource& source, const FingerprintCallArguments& call,
         FingerprintAdditionalOutput* out)
    -> std::expected<typename decltype(Output(args, FingerprintMoleculeContext{}, call, nullptr))::value_type,
                     MorganRunError> {
  auto inputs = prepare(source, args, call);
  if (!inputs) return std::unexpected<MorganRunError>(MorganRunError::Preparation{std::move(inputs.error())});
  const FingerprintMoleculeContext ctx{source.topology, source.coordinates, source.properties, inputs->valences,
                                       inputs->rings};
  auto r = Output(args, ctx, call, out);
  if (!r) return std::unexpected<MorganRunError>(MorganRunError::Generator{std::move(r.error())});
  return std::move(*r);
}

MorganRunError poisoned() { return MorganRunError::Generator{MorganGeneratorError::StatePoisoned{}}; }

MorganRunError worker_error(FingerprintWorkerError e) {
  return MorganRunError::Generator{MorganGeneratorError::Worker{std::move(e)}};
}

template <auto Output, class Value>
std::expected<std::vector<std::optional<Value>>, MorganRunError> bulk(PoisonableMutex& mutex,
                                                                      const MorganArguments& args,
                                                                      std::span<const FingerprintSource* const> sources,
                                                                      int32_t num_threads) {
  PoisonGuard lock(mutex);
  if (lock.poisoned()) return std::unexpected(poisoned());
  const FingerprintCallArguments call;
  return fingerprint_bulk::run_bulk<Value, MorganRunError>(
      sources.size(), num_threads, [&](size_t i) { return sources[i] != nullptr; },
      [&](size_t i) { return one<Output>(args, *sources[i], call, nullptr); }, &worker_error);
}

}  // namespace

std::expected<MorganFingerprintGenerator, MorganGeneratorError> MorganFingerprintGenerator::new_(
    const MorganParams& params, const AtomInvariantsSelection* atom_invariants) {
  auto args = check_fingerprint_arguments(params);
  if (!args) return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Fingerprint{std::move(args.error())});
  if (atom_invariants != nullptr) args->atomInvariants = *atom_invariants;
  return MorganFingerprintGenerator(std::move(*args));
}

MorganFingerprintGenerator::MorganFingerprintGenerator(const MorganFingerprintGenerator& other) {
  PoisonGuard lock(other.mutex_);
  args_ = other.args_;
  mutex_.poisoned = lock.poisoned();
}

std::expected<MorganArguments, MorganGeneratorError> MorganFingerprintGenerator::settings() const {
  PoisonGuard lock(mutex_);
  if (lock.poisoned()) return std::unexpected<MorganGeneratorError>(MorganGeneratorError::StatePoisoned{});
  return args_;
}

std::expected<Fingerprint, MorganRunError> MorganFingerprintGenerator::fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  PoisonGuard lock(mutex_);
  if (lock.poisoned()) {
    // The molecule's own preparation faults are reported first.
    auto inputs = prepare(source, args_, call);
    if (!inputs) return std::unexpected<MorganRunError>(MorganRunError::Preparation{std::move(inputs.error())});
    return std::unexpected(poisoned());
  }
  return one<&MorganGenerator::getFingerprint>(args_, source, call, out);
}

std::expected<std::vector<std::optional<Fingerprint>>, MorganRunError> MorganFingerprintGenerator::fingerprints(
    std::span<const FingerprintSource* const> sources, int32_t num_threads) const {
  return bulk<&MorganGenerator::getFingerprint, Fingerprint>(mutex_, args_, sources, num_threads);
}

std::expected<std::vector<std::optional<SparseCountFingerprint32>>, MorganRunError> MorganFingerprintGenerator::counts(
    std::span<const FingerprintSource* const> sources, int32_t num_threads) const {
  return bulk<&MorganGenerator::getCountFingerprint, SparseCountFingerprint32>(mutex_, args_, sources, num_threads);
}

std::expected<std::vector<std::optional<SparseBitFingerprint>>, MorganRunError>
MorganFingerprintGenerator::sparse_fingerprints(std::span<const FingerprintSource* const> sources,
                                                int32_t num_threads) const {
  return bulk<&MorganGenerator::getSparseFingerprint, SparseBitFingerprint>(mutex_, args_, sources, num_threads);
}

std::expected<std::vector<std::optional<SparseCountFingerprint>>, MorganRunError>
MorganFingerprintGenerator::sparse_counts(std::span<const FingerprintSource* const> sources,
                                          int32_t num_threads) const {
  return bulk<&MorganGenerator::getSparseCountFingerprint, SparseCountFingerprint>(mutex_, args_, sources, num_threads);
}

}  // namespace brevantis::fingerprints::morgan
