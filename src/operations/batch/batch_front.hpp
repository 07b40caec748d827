#pragma once

// The front every batch operation runs: progress bar, worker count, the
// per-record step mapped over the records on the pool, the bar finished on
// every path; and the assembly of transforms and queries.

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/pool.hpp"
#include "batch/progress.hpp"
#include "operations/batch/molecule_batch.hpp"

namespace brevantis::operations::batch_front {

// Runs `step(i)` for every index below `count`, in parallel, the results in
// index order. The bar, when on, exists before the worker count is checked
// and advances once per finished record.
// `Map` is the pool's map (`batch::map_indexed` or `batch::fill_indexed`).
template <class Map, class Step>
auto run_with(size_t count, bool progress, std::string_view progress_text, std::optional<uint64_t> call_jobs,
              std::optional<uint64_t> batch_jobs, Map&& map, Step&& step)
    -> BatchResult<decltype(map(uint64_t{}, count, step))> {
  std::unique_ptr<batch::ProgressBar> bar = progress ? batch::progress_bar(count, progress_text) : nullptr;
  auto jobs = batch::resolve_jobs(call_jobs, batch_jobs);
  if (!jobs) {
    if (bar) bar->finish();
    return std::unexpected(std::move(jobs).error());
  }
  auto out = map(*jobs, count, [&](size_t i) {
    auto r = step(i);
    if (bar) bar->inc();
    return r;
  });
  if (bar) bar->finish();
  return out;
}

template <class R, class Step>
BatchResult<std::vector<R>> run(size_t count, bool progress, std::string_view progress_text,
                                std::optional<uint64_t> call_jobs, std::optional<uint64_t> batch_jobs,
                                Step&& step) {
  return run_with(
      count, progress, progress_text, call_jobs, batch_jobs,
      [](uint64_t jobs, size_t n, auto&& each) { return batch::map_indexed<R>(jobs, n, each); }, step);
}

// A failed step as the record's failure, the error kept whole as its source.
template <class E>
BatchError record_error(size_t index, std::string_view operation, E&& error) {
  std::string message = error.message();
  return BatchError(index, std::string(operation), std::move(message),
                    batch::SharedError::of(std::forward<E>(error)));
}

// A transform of `source`: failed slots carried unchanged, every molecule
// through `op` (copy form), assembled under the resolved mode with the
// source's settings.
template <class Op>
BatchResult<MoleculeBatch> transform(const MoleculeBatch& source, const BatchParams& params,
                                     std::string_view operation, std::string_view progress_text, Op&& op) {
  auto records = run<BatchRecord>(
      source.records.size(), batch::resolve_progress(params.progress_bar, source.progress_bar), progress_text,
      params.n_jobs, source.parallel_jobs, [&](size_t i) -> BatchRecord {
        const BatchRecord& r = source.records[i];
        if (const auto* failed = std::get_if<BatchError>(&r)) return *failed;
        auto result = op(std::get<Molecule>(r));
        if (!result) return record_error(i, operation, std::move(result).error());
        return std::move(*result);
      });
  if (!records) return std::unexpected(std::move(records).error());
  const BatchErrorMode mode = batch::resolve_mode(params.errors, source.error_mode);
  auto batch = MoleculeBatch::from_records(std::move(*records), mode);
  if (!batch) return batch;
  batch->parallel_jobs = source.parallel_jobs;
  batch->progress_bar = source.progress_bar;
  return batch;
}

// A query of `source`: failed slots give no value, every molecule one value
// or a failure, the callback called once per record; any new failure fails
// the call with all of them, in record order. Each worker writes its values
// straight into the rows; failures are rare and gathered under a lock.
// With `take`, the rows also go to it in record order while the rest are
// computed (see `RowsTaker`).
template <class T, class Op>
BatchResult<QueryRows<T>> query(const MoleculeBatch& source, const BatchQueryParams& params,
                                std::string_view operation, std::string_view progress_text, Op&& op,
                                const RowsTaker<T>& take = {}) {
  std::mutex failures_lock;
  std::vector<BatchError> failures;
  auto rows = run_with(
      source.records.size(), batch::resolve_progress(params.progress_bar, source.progress_bar), progress_text,
      params.n_jobs, source.parallel_jobs,
      [&take](uint64_t jobs, size_t n, auto&& each) {
        if (!take) return batch::fill_indexed<T>(jobs, n, each);
        return batch::fill_indexed<T>(jobs, n, each, take);
      },
      [&](size_t i) -> std::optional<T> {
        std::optional<T> value;
        if (const auto* m = std::get_if<Molecule>(&source.records[i])) {
          auto result = op(*m);
          if (result) {
            value.emplace(std::move(*result));
          } else {
            BatchError failure = record_error(i, operation, std::move(result).error());
            const std::lock_guard lock(failures_lock);
            failures.push_back(std::move(failure));
          }
        }
        if (params.progress_callback) (*params.progress_callback)();
        return value;
      });
  if (!rows) return std::unexpected(std::move(rows).error());
  if (!failures.empty()) {
    std::ranges::sort(failures, {}, &BatchError::index);
    return std::unexpected(batch::validation_error_from_errors(std::move(failures)));
  }
  return std::move(*rows);
}

}  // namespace brevantis::operations::batch_front
