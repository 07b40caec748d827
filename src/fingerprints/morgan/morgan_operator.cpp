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

MorganRunError worker_error(FingerprintWorkerError e) {
  return MorganRunError::Generator{MorganGeneratorError::Worker{std::move(e)}};
}

template <auto Output, class Value>
std::expected<std::vector<std::optional<Value>>, MorganRunError> bulk(const MorganArguments& args,
                                                                      std::span<const FingerprintSource* const> sources,
                                                                      int32_t num_threads) {
  const FingerprintCallArguments call;
  return fingerprint_bulk::run_bulk<Value, MorganRunError>(
      sources.size(), num_threads, [&](size_t i) { return sources[i] != nullptr; },
      [&](size_t i) { return one<Output>(args, *sources[i], call, nullptr); }, &worker_error);
}

}  // namespace

std::expected<MorganFingerprintGenerator, MorganGeneratorError> MorganFingerprintGenerator::new_(
    const MorganParams& params) {
  auto args = check_fingerprint_arguments(params);
  if (!args) return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Fingerprint{std::move(args.error())});
  return MorganFingerprintGenerator(std::move(*args));
}

std::expected<Fingerprint, MorganRunError> MorganFingerprintGenerator::fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  std::lock_guard lock(mutex_);
  return one<&MorganGenerator::getFingerprint>(args_, source, call, out);
}

std::expected<std::vector<std::optional<Fingerprint>>, MorganRunError> MorganFingerprintGenerator::fingerprints(
    std::span<const FingerprintSource* const> sources, int32_t num_threads) const {
  std::lock_guard lock(mutex_);
  return bulk<&MorganGenerator::getFingerprint, Fingerprint>(args_, sources, num_threads);
}

std::expected<std::vector<std::optional<SparseCountFingerprint32>>, MorganRunError> MorganFingerprintGenerator::counts(
    std::span<const FingerprintSource* const> sources, int32_t num_threads) const {
  std::lock_guard lock(mutex_);
  return bulk<&MorganGenerator::getCountFingerprint, SparseCountFingerprint32>(args_, sources, num_threads);
}

std::expected<std::vector<std::optional<SparseBitFingerprint>>, MorganRunError>
MorganFingerprintGenerator::sparse_fingerprints(std::span<const FingerprintSource* const> sources,
                                                int32_t num_threads) const {
  std::lock_guard lock(mutex_);
  return bulk<&MorganGenerator::getSparseFingerprint, SparseBitFingerprint>(args_, sources, num_threads);
}

std::expected<std::vector<std::optional<SparseCountFingerprint>>, MorganRunError>
MorganFingerprintGenerator::sparse_counts(std::span<const FingerprintSource* const> sources,
                                          int32_t num_threads) const {
  std::lock_guard lock(mutex_);
  return bulk<&MorganGenerator::getSparseCountFingerprint, SparseCountFingerprint>(args_, sources, num_threads);
}

}  // namespace brevantis::fingerprints::morgan
