/*
 * Turns one molecule into topological torsion results in four forms: a bit vector, hashed counts,
 * unhashed counts and a flat list of ids. Every form starts in prepare, which checks the input and
 * gathers the shared settings in a LegacyRun. From there the bit vector and the hashed counts go
 * through hashed_counts, which sets its own id range, while the other two go through
 * unhashed_counts. Failures come back as a RunError that tells a failed preparation from a failed
 * generation.
 */
#include "fingerprints/torsions/torsion_legacy.hpp"

#include <new>

#include "diagnostics/allocation_errors.hpp"

namespace brevantis::fingerprints::torsions {

namespace {

using Error = TopologicalTorsionGeneratorError;
using RunError = TopologicalTorsionRunError;

std::unexpected<RunError> generation_failed(FingerprintError e) {
  return std::unexpected<RunError>(RunError::Generator{Error::Fingerprint{std::move(e)}});
}

// A prepared molecule with the settings every legacy form shares.
struct LegacyRun {
  morgan::MorganInputs inputs;
  // Without its rings, which are the inputs' own: the run is moved out of
  // the call that prepares it, so a pointer to them is taken at each use.
  FingerprintMoleculeContext molecule;
  FingerprintCallArguments call;
  TorsionRunArguments args;

  // The returned context points into this object's inputs, so it must not be used after the run is
  // moved or destroyed.
  FingerprintMoleculeContext context() const {
    FingerprintMoleculeContext ctx = molecule;
    ctx.rings = inputs.rings();
    return ctx;
  }
};

std::expected<LegacyRun, RunError> prepare(const FingerprintSource& source,
                                           const LegacyTopologicalTorsionParams& params) {
  auto inputs = morgan::facade::prepare_fingerprint_inputs(source);
  if (!inputs) return std::unexpected<RunError>(RunError::Preparation{std::move(inputs.error())});
  // Only a list that is too short is refused, since each atom needs an entry; a longer one passes.
  if (params.custom_atom_invariants && params.custom_atom_invariants->size() < source.topology->atom_count()) {
    return generation_failed(FingerprintError::PreconditionViolation{"bad atomInvariants size"});
  }
  // The inputs move into the run first, and the valences below are then read from run.inputs,
  // because the local result has been moved from.
  LegacyRun run{std::move(*inputs), {}, {}, {}};
  run.molecule = FingerprintMoleculeContext{
      source.topology, source.coordinates, source.properties, run.inputs.valences, nullptr, true};
  run.call = FingerprintCallArguments{params.from_atoms, params.ignore_atoms, params.custom_atom_invariants,
                                      std::nullopt, -1};
  run.args.common.fpSize = params.fp_size;
  run.args.common.includeChirality = params.include_chirality;
  run.args.torsionAtomCount = params.torsion_atom_count;
  run.args.atomInvariants = AtomPairAtomInvGenerator{params.include_chirality, true};
  return run;
}

std::expected<SparseCountFingerprint32, RunError> hashed_counts(LegacyRun& run, uint32_t n_bits) {
  if (n_bits == 0) {
    return generation_failed(
        FingerprintError::InvalidArguments{"legacy hashed topological torsion nBits must be greater than zero"});
  }
  // Replaces the size that prepare stored, so the id range follows n_bits: the bit vector asks for
  // a number of blocks here, not its full width.
  run.args.common.fpSize = n_bits;
  auto counts = topological_torsion::count_output(run.args, run.context(), run.call, nullptr);
  if (!counts) return std::unexpected<RunError>(RunError::Generator{std::move(counts.error())});
  return std::move(*counts);
}

std::expected<SparseCountFingerprint, RunError> unhashed_counts(LegacyRun& run) {
  run.args.legacyMode = run.call.custom_atom_invariants ? 2 : 1;
  auto counts = topological_torsion::sparse_count_output(run.args, run.context(), run.call, nullptr);
  if (!counts) return std::unexpected<RunError>(RunError::Generator{std::move(counts.error())});
  return std::move(*counts);
}

}  // namespace

// Each hashed id owns the bits from id * bits_per_entry up to the next block. With 2048 bits and 4
// per entry there are 512 ids; id 10 with count 5 reaches thresholds 1, 2 and 4 and so sets bits
// 40, 41 and 42.
std::expected<Fingerprint, RunError> fingerprint_topological_torsion_legacy(
    const FingerprintSource& source, const LegacyTopologicalTorsionParams& params) {
  auto run = prepare(source, params);
  if (!run) return std::unexpected(std::move(run.error()));
  const uint32_t per_entry = params.bits_per_entry;
  if (per_entry == 0) {
    return generation_failed(
        FingerprintError::InvalidArguments{"legacy topological torsion nBitsPerEntry must be greater than zero"});
  }
  // Keeps the quotient below at 1 or more, so hashed_counts is not asked for zero ids.
  if (params.fp_size < per_entry) {
    return generation_failed(FingerprintError::InvalidArguments{
        "legacy topological torsion bit vector requires at least one complete entry block"});
  }
  // The division drops a remainder: 2050 bits at 4 per entry still give 512 blocks, and the last
  // two bits stay clear.
  auto counts = hashed_counts(*run, params.fp_size / per_entry);
  if (!counts) return std::unexpected(std::move(counts.error()));
  // Four bits per entry fill at counts 1, 2, 4 and 8; other widths at
  // counts above each bit's position.
  constexpr uint32_t kThresholds[] = {1, 2, 4, 8};
  Fingerprint fp(params.fp_size);
  for (const auto& [id, count] : counts->entries()) {
    for (uint32_t j = 0; j < per_entry; ++j) {
      // The table is read only when the width is 4, which keeps j inside its four elements. A
      // count of 3 sets two bits at width 4 but three bits at width 3.
      const bool on = per_entry == 4 ? count >= static_cast<int32_t>(kThresholds[j]) : count > static_cast<int32_t>(j);
      if (!on) continue;
      // The product is formed in 64 bits, so a large id cannot wrap round to a low bit before
      // set_bit checks the range.
      if (auto ok = fp.set_bit(uint64_t{id} * per_entry + j); !ok) return generation_failed(std::move(ok.error()));
    }
  }
  return fp;
}

// Uses the whole fp_size as the id range and does not read bits_per_entry. A zero fp_size fails in
// hashed_counts.
std::expected<SparseCountFingerprint, RunError> fingerprint_topological_torsion_count_legacy(
    const FingerprintSource& source, const LegacyTopologicalTorsionParams& params) {
  auto run = prepare(source, params);
  if (!run) return std::unexpected(std::move(run.error()));
  auto counts = hashed_counts(*run, params.fp_size);
  if (!counts) return std::unexpected(std::move(counts.error()));
  SparseCountFingerprint out(params.fp_size);
  // The source map yields ids in ascending order, which is what append_checked expects of its
  // caller.
  for (const auto& [id, count] : counts->entries()) out.append_checked(id, count);
  return out;
}

std::expected<SparseCountFingerprint, RunError> fingerprint_topological_torsion_sparse_count_legacy(
    const FingerprintSource& source, const LegacyTopologicalTorsionParams& params) {
  auto run = prepare(source, params);
  if (!run) return std::unexpected(std::move(run.error()));
  return unhashed_counts(*run);
}

// Apart from the torsion length, the default settings apply: no chirality, no atom filters and no
// custom invariants. Ids counted as {5: 2, 9: 1} come back as 5, 5, 9.
std::expected<std::vector<uint64_t>, RunError> topological_torsion_ids(const FingerprintSource& source,
                                                                      uint32_t torsion_atom_count) {
  LegacyTopologicalTorsionParams params;
  params.torsion_atom_count = torsion_atom_count;
  auto counts = fingerprint_topological_torsion_sparse_count_legacy(source, params);
  if (!counts) return std::unexpected(std::move(counts.error()));
  std::vector<uint64_t> ids;
  size_t total = 0;
  for (const auto& [id, count] : counts->entries()) {
    (void)id;
    // The sum is tested for overflow before it is compared with max_size. Staying within max_size
    // also keeps reserve from throwing length_error, which the handler below does not catch. A
    // negative count adds nothing, here and in the insertion loop.
    if (__builtin_add_overflow(total, static_cast<size_t>(std::max(count, 0)), &total) || total > ids.max_size()) {
      return std::unexpected<RunError>(
          RunError::Generator{Error::OutputAllocation{diagnostics::TryReserveError::CapacityOverflow{}}});
    }
  }
  try {
    ids.reserve(total);
  } catch (const std::bad_alloc&) {
    return std::unexpected<RunError>(
        RunError::Generator{Error::OutputAllocation{diagnostics::TryReserveError::AllocatorRefused{}}});
  }
  // The reserved space already covers every copy, so these inserts do not reallocate and cannot
  // run out of memory outside the try block.
  for (const auto& [id, count] : counts->entries()) ids.insert(ids.end(), static_cast<size_t>(std::max(count, 0)), id);
  return ids;
}

}  // namespace brevantis::fingerprints::torsions
