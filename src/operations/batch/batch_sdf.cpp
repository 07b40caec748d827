// SDF input as batches: a whole file (streamed on the calling thread, or
// indexed and read on the pool when a progress bar is shown), SDF text held
// in memory, and chosen records of an indexed file.

#include <utility>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/sdf/dataset.hpp"
#include "formats/sdf/sdf_record.hpp"
#include "formats/sdf/sdf_stream.hpp"
#include "operations/batch/batch_front.hpp"
#include "operations/batch/molecule_batch.hpp"
#include "operations/formats/sdf_dataset.hpp"
#include "operations/formats/sdf_record.hpp"

namespace brevantis::operations {
namespace {

namespace front = batch_front;
using formats::mol_read::MolReadError;
using formats::mol_read::ParsedSdfRecord;
using formats::mol_read::SdfReadParams;

constexpr std::string_view kReadSdf = "read_sdf";

// A parsed record as a slot: its molecule, or the refusal of a record that
// holds a query graph, which names the kind of graph it found as the
// dataset batches do.
BatchRecord record_item(ParsedSdfRecord parsed, size_t index, std::string_view operation) {
  if (parsed.query_graph)
    return front::record_error(index, operation,
                               SdfError(SdfError::WrongGraphKind{"molecule", "query_graph"}));
  auto record = SdfRecord::from_parsed_record(std::move(parsed), index);
  if (!record) return front::record_error(index, kReadSdf, std::move(record).error());
  return std::move(record->molecule);
}

BatchRecord read_outcome(std::expected<ParsedSdfRecord, MolReadError> parsed, size_t index,
                         std::string_view operation) {
  if (!parsed) return front::record_error(index, operation, std::move(parsed).error());
  return record_item(std::move(*parsed), index, operation);
}

// Record `index` of an indexed file as a slot. A read failure names the
// record's place in the file, as the streamed read does, so that a file
// reports the same failures whichever way it is read.
BatchRecord indexed_item(const SdfDataset& dataset, uint64_t index, const SdfReadParams& read,
                         std::string_view operation) {
  auto record = dataset.record_with_params(index, read);
  if (!record) return front::record_error(index, operation, std::move(record).error());
  auto molecule = std::move(*record).take_molecule();
  if (!molecule) {
    return front::record_error(index, operation,
                               SdfError(SdfError::WrongGraphKind{"molecule", "query_graph"}));
  }
  return std::move(*molecule);
}

BatchValidationError open_failure(MolecularIoError error) {
  std::string message = error.message();
  return batch::single_error(kReadSdf, std::move(message), batch::SharedError::of(std::move(error)));
}

}  // namespace

// A dataset record as a slot; every failure is named "read_sdf" with the
// dataset index.
BatchRecord sdf_record_to_item(const SdfDataset& dataset, uint64_t index) {
  return indexed_item(dataset, index, dataset.params(), kReadSdf);
}

std::vector<std::string> split_sdf_records(std::string_view text) {
  std::vector<std::string> records;
  std::string current;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string_view line = end == std::string_view::npos ? text.substr(at) : text.substr(at, end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    current.append(line);
    current.push_back('\n');
    std::string_view trimmed = line;
    while (!trimmed.empty() &&
           (trimmed.back() == ' ' || (trimmed.back() >= '\t' && trimmed.back() <= '\r'))) {
      trimmed.remove_suffix(1);
    }
    if (trimmed == "$$$$") records.push_back(std::exchange(current, {}));
  }
  if (current.find_first_not_of(" \t\n\v\f\r") != std::string::npos) records.push_back(std::move(current));
  return records;
}

BatchResult<MoleculeBatch> MoleculeBatch::read_sdf_with_params(std::string_view path,
                                                               const SdfReadParams& read, BatchErrorMode mode,
                                                               std::optional<uint64_t> n_jobs,
                                                               bool progress_bar) {
  if (n_jobs == uint64_t{0})
    return std::unexpected(batch::single_error("n_jobs", std::string(batch::kZeroJobs)));
  std::vector<BatchRecord> records;
  if (!progress_bar) {
    auto stream = formats::sdf::SdfRecordStream::open_with_params(path, read);
    if (!stream) return std::unexpected(open_failure(io_error_from_file_error(std::move(stream).error())));
    while (true) {
      const size_t index = stream->records_consumed();
      auto next = stream->next_record();
      if (!next) {
        records.push_back(
            front::record_error(index, kReadSdf, sdf_error_from_read_error(std::move(next).error())));
        // A failure that consumed no record (an unreadable line) ends the
        // file; reading on would report it again forever.
        if (stream->records_consumed() == index) break;
        continue;
      }
      if (!*next) break;
      records.push_back(record_item(std::move(**next), index, kReadSdf));
    }
    return from_records(std::move(records), mode);
  }
  auto dataset = SdfDataset::open_with_params(path, read);
  if (!dataset) return std::unexpected(open_failure(std::move(dataset).error()));
  auto read_all = front::run<BatchRecord>(
      dataset->size(), true, "Reading SDF dataset", n_jobs, std::nullopt,
      [&](size_t i) { return indexed_item(*dataset, i, read, "batch.read_sdf_dataset"); });
  if (!read_all) return std::unexpected(std::move(read_all).error());
  return from_records(std::move(*read_all), mode);
}

BatchResult<MoleculeBatch> MoleculeBatch::from_sdf_records_with_params(std::string_view text,
                                                                       const SdfReadParams& read,
                                                                       BatchErrorMode mode,
                                                                       std::optional<uint64_t> n_jobs) {
  const std::vector<std::string> texts = split_sdf_records(text);
  constexpr std::string_view kOperation = "batch.read_sdf_records_from_str";
  auto records = front::run<BatchRecord>(texts.size(), false, "", n_jobs, std::nullopt, [&](size_t p) {
    return read_outcome(formats::sdf::parse_sdf_record(texts[p], read), p, kOperation);
  });
  if (!records) return std::unexpected(std::move(records).error());
  return from_records(std::move(*records), mode);
}

BatchResult<MoleculeBatch> MoleculeBatch::from_dataset_indices(const SdfDataset& dataset,
                                                               std::span<const uint64_t> indices,
                                                               BatchErrorMode mode) {
  std::vector<BatchRecord> records;
  records.reserve(indices.size());
  for (uint64_t i : indices) records.push_back(sdf_record_to_item(dataset, i));
  return from_records(std::move(records), mode);
}

}  // namespace brevantis::operations
