/*
 * Hands out an SDF input as consecutive batches, either by index from a dataset or by reading a
 * record stream forward. Both iterators gather records on the calling thread, turn each failed
 * record into a slot, and let `MoleculeBatch::from_records` apply the error mode. Their position
 * moves on before that step, so a batch refused under Strict is not read again by the next call.
 */
#include "operations/batch/sdf_batch_iterator.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace brevantis::operations {

// A size of 0 is raised to 1, since otherwise the cursor would never advance. The bar takes its
// length from `dataset_`, because the parameter has already been moved from.
SdfBatchIterator::SdfBatchIterator(SdfDataset dataset, uint64_t size, BatchErrorMode mode,
                                   std::optional<uint64_t> n_jobs, bool progress_bar)
    : dataset_(std::move(dataset)), size_(std::max<uint64_t>(size, 1)), mode_(mode), n_jobs_(n_jobs) {
  if (progress_bar) bar_ = batch::progress_bar(dataset_.size(), "read_sdf_batches");
}

std::expected<std::optional<MoleculeBatch>, BatchValidationError> SdfBatchIterator::next_batch() {
  const uint64_t count = dataset_.size();
  if (cursor_ >= count) {
    // The bar is finished and left on screen once the input is exhausted.
    bar_.reset();
    return std::nullopt;
  }
  const uint64_t start = cursor_;
  // The first test keeps `start + size_` from wrapping round for a huge size. With 10 records and
  // a size of 4, the ranges are 0 to 4, 4 to 8 and 8 to 10.
  const uint64_t end =
      size_ > std::numeric_limits<uint64_t>::max() - start ? count : std::min(start + size_, count);
  cursor_ = end;
  std::vector<BatchRecord> records;
  records.reserve(end - start);
  for (uint64_t i = start; i < end; ++i) {
    records.push_back(sdf_record_to_item(dataset_, i));
    if (bar_) bar_->inc();
  }
  auto batch = MoleculeBatch::from_records(std::move(records), mode_);
  if (!batch) return std::unexpected(std::move(batch).error());
  // An unset optional does not compare equal to 0, so leaving the worker count out passes this
  // test.
  if (n_jobs_ == uint64_t{0})
    return std::unexpected(batch::single_error("n_jobs", std::string(batch::kZeroJobs)));
  batch->parallel_jobs = n_jobs_;
  return std::optional<MoleculeBatch>(std::move(*batch));
}

SdfReaderBatchIterator::SdfReaderBatchIterator(formats::sdf::SdfRecordStream stream, uint64_t size,
                                               BatchErrorMode mode, std::optional<uint64_t> n_jobs)
    : stream_(std::move(stream)), size_(std::max<uint64_t>(size, 1)), mode_(mode), n_jobs_(n_jobs) {}

std::expected<std::optional<MoleculeBatch>, BatchValidationError> SdfReaderBatchIterator::read_next_batch() {
  std::vector<BatchRecord> records;
  // Failed records count towards the size as well, so a batch of 4 may hold 3 molecules and 1
  // failure.
  while (!ended_ && records.size() < size_) {
    // Taken before the read, so that it names the record about to be read and can show afterwards
    // whether the read consumed anything.
    const uint64_t index = stream_.records_consumed();
    auto next = next_stream_record(stream_);
    if (!next) {
      records.push_back(
          BatchError(index, "read_sdf", next.error().message(), batch::SharedError::of(next.error())));
      // A failure that consumed no record (an unreadable line) ends the
      // stream; reading on would report it again.
      if (stream_.records_consumed() == index) ended_ = true;
      continue;
    }
    // The normal end of the stream. Records already gathered still form a last, shorter batch, and
    // the next call returns none without reading.
    if (!*next) {
      ended_ = true;
      break;
    }
    auto molecule = std::move(**next).take_molecule();
    if (molecule) {
      records.push_back(std::move(*molecule));
    } else {
      // The record was read but holds a query graph, not a molecule, so it takes a failure slot
      // and reading goes on.
      SdfError wrong(SdfError::WrongGraphKind{"molecule", "query_graph"});
      std::string message = wrong.message();
      records.push_back(
          BatchError(index, "read_sdf", std::move(message), batch::SharedError::of(std::move(wrong))));
    }
  }
  if (records.empty()) return std::nullopt;
  auto batch = MoleculeBatch::from_records(std::move(records), mode_);
  if (!batch) return std::unexpected(std::move(batch).error());
  batch->parallel_jobs = n_jobs_;
  return std::optional<MoleculeBatch>(std::move(*batch));
}

}  // namespace brevantis::operations
