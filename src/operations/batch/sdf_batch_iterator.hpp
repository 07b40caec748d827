#pragma once

// Consecutive batches of an indexed SDF file: each call reads the next
// `size` records on the calling thread and assembles them under the
// iterator's error mode; failures keep their dataset index.

#include <cstdint>
#include <memory>
#include <optional>

#include "batch/progress.hpp"
#include "formats/sdf/sdf_stream.hpp"
#include "operations/batch/molecule_batch.hpp"
#include "operations/formats/sdf_dataset.hpp"

namespace brevantis::operations {

class SdfBatchIterator {
 public:
  // `size` and a set `n_jobs` are at least 1 (the caller checks); the bar,
  // when asked for, spans the dataset's records.
  SdfBatchIterator(SdfDataset dataset, uint64_t size, BatchErrorMode mode, std::optional<uint64_t> n_jobs,
                   bool progress_bar);

  // The next batch, none once the records are exhausted (and on every later
  // call), or the failure of the batch under Strict (the records stay
  // consumed). The batch takes the iterator's worker count.
  std::expected<std::optional<MoleculeBatch>, BatchValidationError> next_batch();

  uint64_t cursor() const { return cursor_; }

 private:
  SdfDataset dataset_;
  uint64_t size_;
  BatchErrorMode mode_;
  std::optional<uint64_t> n_jobs_;
  uint64_t cursor_ = 0;
  std::unique_ptr<batch::ProgressBar> bar_;
};

// Consecutive batches of an SDF record stream, read forward on the calling
// thread: each failed record keeps its position in the file.
class SdfReaderBatchIterator {
 public:
  SdfReaderBatchIterator(formats::sdf::SdfRecordStream stream, uint64_t size, BatchErrorMode mode,
                         std::optional<uint64_t> n_jobs);

  // The next batch of up to `size` records; none when the stream ends
  // before its first record. Under Strict a failed record fails the batch
  // (its records stay consumed).
  std::expected<std::optional<MoleculeBatch>, BatchValidationError> read_next_batch();

 private:
  formats::sdf::SdfRecordStream stream_;
  uint64_t size_;
  BatchErrorMode mode_;
  std::optional<uint64_t> n_jobs_;
  bool ended_ = false;
};

}  // namespace brevantis::operations
