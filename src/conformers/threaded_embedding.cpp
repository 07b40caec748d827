/*
 * Embeds the conformers of one fragment, either in order on the calling thread or spread over the
 * worker pool, with conformer j going to worker j % workers. embed_conformers_threaded moves the
 * failure counters into a shared run state, lets the workers read the parameters as constant, and
 * writes counters and settings back once they are done. A conformer that cannot be embedded is not
 * an error: its alive flag is cleared and the work goes on. An interrupt or a passed deadline also
 * returns success, with the conformers not yet reached still marked alive, so a caller has to
 * check for these itself.
 */
#include <algorithm>
#include <exception>

#include "conformers/generation.hpp"
#include "diagnostics/try.hpp"
#include "threads/interrupt.hpp"
#include "threads/worker_pool.hpp"

namespace brevantis::conformers::generation {

namespace {

using E = ConformerGenerationError;

// Asked between conformers. Without a deadline only an interrupt request stops the work.
bool must_stop(const Deadline& deadline) {
  return threads::interrupt::requested() || (deadline && std::chrono::steady_clock::now() > *deadline);
}

// One alive conformer: its seed, one attempt, and on success the fragment's
// atoms written into its slot in atom order; on failure it dies.
std::expected<void, E> embed_conformer(uint32_t j, numeric::Points& buffer, const EmbeddingInputs& inputs,
                                       const EmbedParams& params, EmbedRunState& run,
                                       const Deadline& deadline) {
  // A dead conformer is skipped without shifting the others, whose seeds depend on their own index
  // alone.
  if (!inputs.alive[j]) return {};
  const int32_t seed = BV_TRY(conformer_seed(params, j));
  auto& rows = inputs.slots[j].coordinates;
  if (inputs.fragment_of_atom.size() != rows.size()) {
    return std::unexpected(E{E::Input{"embedding fragment mapping count mismatch"}});
  }
  // The copy below takes one point per member atom, so a buffer of another size would be read past
  // its end or leave points unused.
  const auto members = static_cast<uint64_t>(std::ranges::count(inputs.fragment_of_atom, inputs.fragment));
  if (members != buffer.count())
    return std::unexpected(E{E::Input{"embedding fragment point count mismatch"}});
  const AttemptEnd end = BV_TRY(embedding_attempt(buffer, inputs, params, run, seed, deadline));
  if (!end.embedded) {
    // Needs no lock: j belongs to one worker, and the flags are whole bytes. In a
    // std::vector<bool> neighbouring conformers would share a byte, and workers would race on it.
    inputs.alive[j] = 0;
    inputs.ended_by[j] = end.last_failure;
    return {};
  }
  // k counts member atoms while a runs over the whole molecule. With fragment_of_atom {0, 1, 0}
  // and fragment 0, point 0 goes to row 0 and point 1 to row 2; row 1 keeps its value. A fourth
  // coordinate is dropped.
  uint64_t k = 0;
  for (size_t a = 0; a < rows.size(); ++a) {
    if (inputs.fragment_of_atom[a] != inputs.fragment) continue;
    const double* p = buffer.point(k++);
    rows[a] = {p[0], p[1], p[2]};
  }
  return {};
}

// One buffer per worker, reused for its conformers one after the other; sharing it between workers
// would mix their points.
numeric::Points point_buffer(const EmbeddingInputs& inputs) {
  const auto members = static_cast<uint64_t>(std::ranges::count(inputs.fragment_of_atom, inputs.fragment));
  const uint32_t d = inputs.use_4d ? 4 : 3;
  return numeric::Points{std::vector<double>(members * d, 0.0), d};
}

// What one worker left for the join: its error, or what escaped it.
struct WorkerResult {
  // Starts out as success, and stays so when an exception cuts the worker short; threaded
  // therefore looks at `escaped` first.
  std::expected<void, E> value;
  std::exception_ptr escaped;
};

// The body of worker w of T: the conformers j = w, w + T, ... in order.
std::expected<void, E> collect_worker_slots(const std::vector<uint32_t>& slots, uint32_t w, uint32_t workers,
                                            const EmbeddingInputs& inputs, const EmbedParams& params,
                                            EmbedRunState& run, const Deadline& deadline) {
  numeric::Points buffer = point_buffer(inputs);
  // Walks the prepared list in step with the stride and reports any disagreement. With 5
  // conformers and 2 workers, worker 0 expects 0, 2, 4 and worker 1 expects 1, 3.
  auto next = slots.begin();
  for (uint32_t j = 0; j < inputs.slots.size(); ++j) {
    if (j % workers != w) continue;
    if (must_stop(deadline)) return {};
    if (next == slots.end()) return std::unexpected(E{E::Input{"embedding worker slot missing"}});
    if (*next++ != j) return std::unexpected(E{E::Input{"embedding worker slot index mismatch"}});
    BV_TRY(embed_conformer(j, buffer, inputs, params, run, deadline));
  }
  return {};
}

void worker_main(WorkerResult& result, const std::vector<uint32_t>& slots, uint32_t w, uint32_t workers,
                 const EmbeddingInputs& inputs, const EmbedParams& params, EmbedRunState& run,
                 const Deadline& deadline) {
  try {
    result.value = collect_worker_slots(slots, w, workers, inputs, params, run, deadline);
  } catch (...) {
    // Passed to the joining thread, which raises it there (memory
    // exhaustion above all), instead of ending the process.
    result.escaped = std::current_exception();
  }
}

std::expected<void, E> sequential(const EmbeddingInputs& inputs, const EmbedParams& params,
                                  EmbedRunState& run, const Deadline& deadline) {
  numeric::Points buffer = point_buffer(inputs);
  for (uint32_t j = 0; j < inputs.slots.size(); ++j) {
    if (must_stop(deadline)) return {};
    BV_TRY(embed_conformer(j, buffer, inputs, params, run, deadline));
  }
  return {};
}

// On the process's worker pool, the caller as worker 0; a worker whose
// thread cannot be started runs on the caller after its own share.
std::expected<void, E> threaded(uint32_t workers, const EmbeddingInputs& inputs, const EmbedParams& params,
                                EmbedRunState& run, const Deadline& deadline) {
  const auto count = static_cast<uint32_t>(inputs.slots.size());
  std::vector<std::vector<uint32_t>> lists(workers);
  for (uint32_t j = 0; j < count; ++j) lists[j % workers].push_back(j);
  std::vector<WorkerResult> results(workers);
  // The lambda holds references to the local lists and results, which are read right after this
  // call, so all workers have to be finished when it returns.
  threads::worker_pool::run(workers, [&](size_t w) {
    worker_main(results[w], lists[w], static_cast<uint32_t>(w), workers, inputs, params, run, deadline);
  });
  // Exceptions from any worker go before errors, and within each kind the lowest worker number
  // wins, not the one that failed first.
  for (const WorkerResult& result : results) {
    if (result.escaped) std::rethrow_exception(result.escaped);
  }
  for (WorkerResult& result : results) {
    if (!result.value) return std::unexpected(std::move(result.value).error());
  }
  return {};
}

}  // namespace

std::expected<uint32_t, ConformerGenerationError> worker_count(int32_t requested, uint32_t conformers) {
  auto workers = threads::worker_pool::workers_for(requested, conformers);
  if (!workers) return std::unexpected(E{E::ThreadCount{std::move(workers).error()}});
  return static_cast<uint32_t>(*workers);
}

// Depends only on the base seed and the index, so a conformer gets the same seed whatever the
// number of threads. A base of -1 is passed through for every index; anything lower is refused.
std::expected<int32_t, ConformerGenerationError> conformer_seed(const EmbedParams& params, uint32_t index) {
  const int32_t s = params.random_seed;
  if (s < -1) return std::unexpected(E{E::Seed{SeedError{SeedError::InvalidRandomSeed{s}}}});
  if (s == -1) return -1;
  // Counted from 1, since a factor of 0 would give the first conformer seed 0 whatever the base.
  const uint32_t d = index + 1;
  int64_t seed;
  if (params.enable_sequential_random_seeds) {
    // Adds unsigned because signed overflow is undefined. A base of 2147483647 at index 0 wraps to
    // -2147483648, which the check at the end turns into an error.
    seed = static_cast<int32_t>(static_cast<uint32_t>(s) + d);
  } else if (s == 0 || static_cast<uint32_t>(2147483647 / s) >= d) {
    // The quotient test proves that the product fits 32 bits: for s = 1000000000 the quotient is
    // 2, so d = 2 is multiplied and d = 3 is mixed. Testing s == 0 first avoids a division by
    // zero.
    seed = int64_t{s} * d;
  } else {
    // The product would overflow: mix the two into 31 bits instead.
    const uint64_t x =
        static_cast<uint64_t>(s) + uint64_t{d} * std::max<uint64_t>(static_cast<uint64_t>(s), d);
    // For s = 1000000000 and d = 3, x is 4000000000 and x >> 31 is 1; the xor gives 4000000001 and
    // the mask leaves 1852516353. The mask keeps the result from being negative.
    seed = static_cast<int64_t>(((x >> 31) ^ x) & 0x7FFFFFFF);
  }
  // Only the sequential branch can get here with such a value; the other two never go below 0.
  if (seed < -1) {
    return std::unexpected(
        E{E::Seed{SeedError{SeedError::ResultInvariant{s, index, static_cast<int32_t>(seed)}}}});
  }
  return static_cast<int32_t>(seed);
}

std::expected<void, ConformerGenerationError> embed_conformers_threaded(const EmbeddingInputs& inputs,
                                                                        EmbedParams& params,
                                                                        const Deadline& deadline) {
  const auto count = static_cast<uint32_t>(inputs.slots.size());
  const uint32_t workers = BV_TRY(worker_count(params.num_threads, count));
  if (inputs.alive.size() != inputs.slots.size() || inputs.ended_by.size() != inputs.slots.size()) {
    return std::unexpected(E{E::Input{"embedding conformer status count mismatch"}});
  }
  EmbedRunState run;
  // Moved only after the checks above, so their early returns leave the parameters' counters in
  // place. A return added between here and the move back would lose them.
  run.failures = std::move(params.failures);
  // The parameters are read by every worker and change only afterwards.
  auto done = workers == 1 ? sequential(inputs, params, run, deadline)
                           : threaded(workers, inputs, params, run, deadline);
  // Empty when no attempt asked for the settings, for example when all conformers were already
  // dead; the parameters then keep their own values.
  if (auto used = run.computed_settings()) {
    params.max_iterations = used->max_iterations;
    params.basin_thresh = used->basin_thresh;
  }
  params.failures = std::move(run.failures);
  return done;
}

}  // namespace brevantis::conformers::generation
