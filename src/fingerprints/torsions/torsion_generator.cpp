/*
 * Runs topological-torsion fingerprints from a settings record that generator copies and settings
 * views share behind a lock. A call copies that record under the lock and then works on the copy
 * with the lock released, so an edit made during a run affects later calls only. The copy travels
 * as an expected value, so a poisoned lock becomes an error that is carried along and reported
 * only once the molecules have been prepared. Single calls go through `one`, list calls through
 * `bulk`, and both end in the same output functions, chosen at compile time.
 */
#include "fingerprints/torsions/torsion_generator.hpp"

#include "fingerprints/fingerprint_bulk.hpp"

namespace brevantis::fingerprints::torsions {

namespace {

using Error = TopologicalTorsionGeneratorError;
using RunError = TopologicalTorsionRunError;

// Stereo perception follows the flag on the source, not the call arguments, so the molecules of
// one list can differ in it.
template <auto Output>
auto one(const std::expected<TorsionRunArguments, Error>& args, const FingerprintSource& source,
         const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) {
  return topological_torsion::run_output<Output>(args, source, source.use_legacy_stereo_perception, call, out);
}

// Keeps only the error of a trial preparation and drops the prepared inputs; `run_output` prepares
// the molecule again when it is fingerprinted.
std::optional<RunError> preparation_error(const FingerprintSource& source) {
  auto inputs = morgan::facade::prepare_fingerprint_inputs(source);
  if (!inputs) return RunError::Preparation{std::move(inputs.error())};
  return std::nullopt;
}

// The unfolded counts never simulate counts, so they take no count bounds.
std::expected<TorsionRunArguments, Error> without_count_bounds(std::expected<TorsionRunArguments, Error> args) {
  // `args` is a by-value copy, so the generator's own bounds stay in place for the other outputs.
  // An error passes through unchanged.
  if (args) args->common.countBounds.clear();
  return args;
}

// Takes the error by value because the visitor moves the payload out of it. The last branch takes
// every alternative not named before it, so a new kind of worker error would be reported as
// `WorkerProtocol` without a compile error.
RunError worker_error(FingerprintWorkerError e) {
  return std::visit(
      [](auto& v) -> RunError {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, FingerprintWorkerError::ThreadCount>) {
          return RunError::Generator{Error::ThreadCount{std::move(v._0)}};
        } else if constexpr (std::is_same_v<V, FingerprintWorkerError::ThreadSpawn>) {
          return RunError::Generator{Error::ThreadSpawn{std::move(v._0)}};
        } else if constexpr (std::is_same_v<V, FingerprintWorkerError::Panic>) {
          return RunError::Generator{Error::WorkerPanic{}};
        } else {
          return RunError::Generator{Error::WorkerProtocol{}};
        }
      },
      e.var);
}

// `Value` appears only in the return type and cannot be deduced, so callers name it, and it must
// match what `Output` yields. `args` may refer to a temporary of the caller, which lives until
// this call returns.
template <auto Output, class Value>
std::expected<std::vector<std::optional<Value>>, RunError> bulk(const std::expected<TorsionRunArguments, Error>& args,
                                                                std::span<const FingerprintSource* const> sources,
                                                                int32_t num_threads) {
  // `prepare` dereferences the pointer, so it may run only for an index that `present` accepts.
  auto present = [&](size_t i) { return sources[i] != nullptr; };
  auto prepare = [&](size_t i) { return preparation_error(*sources[i]); };
  if (!args) {
    // The entries are prepared before the settings are read, so a molecule's
    // own fault is reported before a poisoned lock.
    if (auto failed = fingerprint_bulk::first_preparation_error<RunError>(0, sources.size(), present, prepare)) {
      return std::unexpected(std::move(*failed));
    }
    return std::unexpected<RunError>(RunError::Generator{args.error()});
  }
  // One default, read-only set of call arguments serves the whole list, and no additional output
  // is collected: the null passed below keeps workers from sharing a sink.
  const FingerprintCallArguments call;
  return fingerprint_bulk::run_bulk<Value, RunError>(
      sources.size(), num_threads, present, prepare,
      [&](size_t i) { return one<Output>(args, *sources[i], call, nullptr); }, &worker_error);
}

// Joins the parts with " --- ". With 4 atoms and any path allowed, the second part reads
// "TopologicalTorsionArguments torsionAtomCount=4 onlyShortestPaths=0".
std::string description(const TorsionRunArguments& a) {
  std::string text = generator::common_arguments_text(a.common);
  text += " --- " + torsion_arguments_text(a.torsionAtomCount, a.onlyShortestPaths);
  text += " --- TopologicalTorsionEnvGenerator --- ";
  text += a.atomInvariants ? fingerprints::info_string(*a.atomInvariants) : std::string("No atom invariants generator");
  text += " --- No bond invariants generator";
  return text;
}

}  // namespace

// The declared return type of the lambda slices the record to its base, leaving out the atom-code
// settings and the legacy mode.
std::expected<TopologicalTorsionArguments, Error> TopologicalTorsionSettings::params() const {
  return topological_torsion::locked(*state_, [](const TorsionRunArguments& a) -> TopologicalTorsionArguments {
    return a;
  });
}

std::expected<TopologicalTorsionFingerprintGenerator, Error> TopologicalTorsionFingerprintGenerator::new_(
    const TopologicalTorsionArguments& args, std::optional<AtomPairAtomInvGenerator> atom_invariants) {
  // Only the common arguments are checked here; an unusable torsion atom count gets through and is
  // left to the computation.
  if (auto ok = generator::check_common_arguments(args.common); !ok) {
    return std::unexpected<Error>(Error::Fingerprint{std::move(ok.error())});
  }
  auto state = std::make_shared<topological_torsion::GeneratorState>();
  // Assigning through the base reference replaces the public arguments alone, so `legacyMode`
  // keeps its default of 0.
  static_cast<TopologicalTorsionArguments&>(state->args) = args;
  // Chirality is copied into the atom-code settings at this point, so a later
  // `set_include_chirality` changes `common` but not these codes.
  state->args.atomInvariants = atom_invariants.value_or(AtomPairAtomInvGenerator{args.common.includeChirality, true});
  return TopologicalTorsionFingerprintGenerator(std::move(state));
}

TopologicalTorsionFingerprintGenerator TopologicalTorsionFingerprintGenerator::restore(
    const TopologicalTorsionArguments& args, std::optional<AtomPairAtomInvGenerator> atom_invariants) {
  auto state = std::make_shared<topological_torsion::GeneratorState>();
  static_cast<TopologicalTorsionArguments&>(state->args) = args;
  // An absent value stays absent, unlike in `new_`, where it is replaced by a default; such a
  // generator then depends on custom invariants.
  state->args.atomInvariants = atom_invariants;
  return TopologicalTorsionFingerprintGenerator(std::move(state));
}

// The copy includes the count bounds vector, so callers can change or read it without holding the
// lock.
std::expected<TorsionRunArguments, Error> TopologicalTorsionFingerprintGenerator::run_arguments() const {
  return topological_torsion::locked(*state_, [](const TorsionRunArguments& a) { return a; });
}

std::expected<std::string, Error> TopologicalTorsionFingerprintGenerator::info_string() const {
  return topological_torsion::locked(*state_, [](const TorsionRunArguments& a) { return description(a); });
}


std::expected<Fingerprint, RunError> TopologicalTorsionFingerprintGenerator::fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  return one<&topological_torsion::bit_output>(run_arguments(), source, call, out);
}

std::expected<SparseBitFingerprint, RunError> TopologicalTorsionFingerprintGenerator::sparse_fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  return one<&topological_torsion::sparse_output>(run_arguments(), source, call, out);
}

std::expected<SparseCountFingerprint32, RunError> TopologicalTorsionFingerprintGenerator::count_fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  return one<&topological_torsion::count_output>(run_arguments(), source, call, out);
}

// Differs from the other single forms in clearing the count bounds first, on the copy.
std::expected<SparseCountFingerprint, RunError> TopologicalTorsionFingerprintGenerator::sparse_count_fingerprint(
    const FingerprintSource& source, const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) const {
  return one<&topological_torsion::sparse_count_output>(without_count_bounds(run_arguments()), source, call, out);
}

// The settings are copied once, before any molecule is touched, so the whole list is computed with
// the same values even if a view edits them meanwhile.
std::expected<std::vector<std::optional<Fingerprint>>, RunError> TopologicalTorsionFingerprintGenerator::fingerprints(
    std::span<const FingerprintSource* const> sources, int32_t num_threads) const {
  return bulk<&topological_torsion::bit_output, Fingerprint>(run_arguments(), sources, num_threads);
}

std::expected<std::vector<std::optional<SparseCountFingerprint32>>, RunError>
TopologicalTorsionFingerprintGenerator::counts(std::span<const FingerprintSource* const> sources,
                                               int32_t num_threads) const {
  return bulk<&topological_torsion::count_output, SparseCountFingerprint32>(run_arguments(), sources, num_threads);
}

std::expected<std::vector<std::optional<SparseBitFingerprint>>, RunError>
TopologicalTorsionFingerprintGenerator::sparse_fingerprints(std::span<const FingerprintSource* const> sources,
                                                            int32_t num_threads) const {
  return bulk<&topological_torsion::sparse_output, SparseBitFingerprint>(run_arguments(), sources, num_threads);
}

// Clears the bounds once for the whole list, which keeps its entries in step with
// `sparse_count_fingerprint`.
std::expected<std::vector<std::optional<SparseCountFingerprint>>, RunError>
TopologicalTorsionFingerprintGenerator::sparse_counts(std::span<const FingerprintSource* const> sources,
                                                      int32_t num_threads) const {
  return bulk<&topological_torsion::sparse_count_output, SparseCountFingerprint>(without_count_bounds(run_arguments()),
                                                                                 sources, num_threads);
}

}  // namespace brevantis::fingerprints::torsions
