#pragma once

// A batch of molecules: one slot per input, in input order, each a molecule
// or the failure that replaced it, with the worker count, progress display
// and error mode its later operations inherit. Every operation runs one
// single-molecule operation per record on the batch worker pool and builds a
// new batch or list; no batch changes once built.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/error_mode.hpp"
#include "batch/export_files.hpp"
#include "formats/mol_write/mol_write_params.hpp"
#include "operations/molecule.hpp"

namespace brevantis::hydrogens {
struct AddHsParams;
struct RemoveHsParams;
}  // namespace brevantis::hydrogens
namespace brevantis::fingerprints::morgan {
struct MorganFingerprintParams;
}  // namespace brevantis::fingerprints::morgan
namespace brevantis::fingerprints {
class Fingerprint;
}  // namespace brevantis::fingerprints

namespace brevantis::operations {

class SdfDataset;

using batch::BatchError;
using batch::BatchErrorMode;
using batch::BatchExportReport;
using batch::BatchValidationError;

// A molecule, or the failure of its input.
using BatchRecord = std::variant<Molecule, BatchError>;
// A copy sharing the molecule's blocks or the failure's source.
BatchRecord clone_record(const BatchRecord& record);

// Settings of a call that produces a batch; unset fields defer to the
// source batch.
struct BatchParams {
  std::optional<BatchErrorMode> errors;
  std::optional<uint64_t> n_jobs;
  std::optional<bool> progress_bar;
  bool operator==(const BatchParams&) const = default;
};

// Called once after every record of a query, from worker threads.
using ProgressCallback = std::function<void()>;

// Settings of a call that returns one value per record; new failures always
// fail such a call.
struct BatchQueryParams {
  std::optional<uint64_t> n_jobs;
  std::optional<bool> progress_bar;
  std::shared_ptr<const ProgressCallback> progress_callback;
};

struct BatchExportParams {
  formats::mol_write::SdfFormat format = formats::mol_write::SdfFormat::V2000;
  std::optional<BatchErrorMode> errors;
  std::optional<uint64_t> n_jobs;
  std::optional<bool> progress_bar;
};

struct BatchImageParams {
  std::string format = "png";
  uint32_t width = 300;
  uint32_t height = 300;
  BatchParams execution;
  std::optional<batch::FileNames> filenames;
  std::optional<std::string> report_path;
};

template <class T>
using BatchResult = std::expected<T, BatchValidationError>;
// One optional value per record of a query, in record order.
template <class T>
using QueryRows = std::vector<std::optional<T>>;

// The calling thread's share of a query's rows while the workers compute
// the rest: rows [first, last) are final, in record order, and may be moved
// out; every row comes once, unless the run stops on a fault. A caller that
// must turn each row into something of its own (an object of the
// interpreter's, say) does so here instead of after the run.
template <class T>
using RowsTaker = std::function<void(size_t first, size_t last, QueryRows<T>& rows)>;

struct MoleculeBatch {
  std::vector<BatchRecord> records;
  std::optional<uint64_t> parallel_jobs;
  BatchErrorMode error_mode = BatchErrorMode::Strict;
  std::optional<bool> progress_bar;

  MoleculeBatch clone() const;
  size_t valid_count() const;
  // The failures of the failed slots, in record order.
  std::vector<BatchError> errors() const;

  // The records unchanged under `mode`: Strict with a failed slot fails with
  // every failure; the new batch has no worker count or progress setting.
  static BatchResult<MoleculeBatch> from_records(std::vector<BatchRecord> records, BatchErrorMode mode);
  // Copies of the records at `positions` (in range), with this batch's
  // settings.
  MoleculeBatch select_records(std::span<const size_t> positions) const;

  // The texts are read where they lie (the binding's views into the
  // interpreter's strings); owned texts are read through views of them.
  static BatchResult<MoleculeBatch> from_smiles_list_with_params(std::span<const std::string_view> texts,
                                                                 const smiles::SmilesParseParams& parse,
                                                                 const BatchParams& params);
  static BatchResult<MoleculeBatch> from_smiles_list_with_params(std::span<const std::string> texts,
                                                                 const smiles::SmilesParseParams& parse,
                                                                 const BatchParams& params);

  BatchResult<MoleculeBatch> with_hydrogens_with_params(const hydrogens::AddHsParams& options,
                                                        const BatchParams& params) const;
  BatchResult<MoleculeBatch> without_hydrogens_with_params(const hydrogens::RemoveHsParams& options,
                                                           const BatchParams& params) const;
  BatchResult<MoleculeBatch> with_2d_coordinates_with_params(const depict::Coordinate2DParams& options,
                                                             const BatchParams& params) const;
  BatchResult<MoleculeBatch> sanitize_with_params(uint32_t operations, const BatchParams& params) const;
  BatchResult<MoleculeBatch> with_kekulized_bonds_with_params(const kekulize::KekulizeParams& options,
                                                              const BatchParams& params) const;

  BatchResult<QueryRows<std::string>> to_smiles_list_with_params(const smiles::SmilesWriteParams& options,
                                                                 const BatchQueryParams& params,
                                                                 const RowsTaker<std::string>& take = {}) const;
  BatchResult<QueryRows<std::string>> to_svg_list_with_params(uint32_t width, uint32_t height,
                                                              const BatchQueryParams& params) const;
  BatchResult<QueryRows<std::vector<std::vector<double>>>> dg_bounds_matrix_list_with_params(
      const BatchQueryParams& params) const;

  // SDF input (batch_sdf.cpp).
  static BatchResult<MoleculeBatch> read_sdf_with_params(std::string_view path,
                                                         const formats::mol_read::SdfReadParams& read,
                                                         BatchErrorMode mode, std::optional<uint64_t> n_jobs,
                                                         bool progress_bar);
  static BatchResult<MoleculeBatch> from_sdf_records_with_params(std::string_view text,
                                                                 const formats::mol_read::SdfReadParams& read,
                                                                 BatchErrorMode mode,
                                                                 std::optional<uint64_t> n_jobs);
  static BatchResult<MoleculeBatch> from_dataset_indices(const SdfDataset& dataset,
                                                         std::span<const uint64_t> indices,
                                                         BatchErrorMode mode);

  // Exports (batch_export.cpp).
  BatchResult<BatchExportReport> write_sdf_with_params(std::string_view path, const BatchExportParams& params,
                                                       const std::optional<std::string>& report_path) const;
  BatchResult<BatchExportReport> write_sdf_files_with_params(
      std::string_view directory, const BatchExportParams& params,
      const std::optional<batch::FileNames>& filenames, const std::optional<std::string>& report_path) const;
  BatchResult<BatchExportReport> write_images_with_params(std::string_view directory,
                                                          const BatchImageParams& params) const;

  // Fingerprints (batch_fingerprints.cpp).
  BatchResult<QueryRows<fingerprints::Fingerprint>> fingerprint_morgan_list_with_params(
      const fingerprints::morgan::MorganFingerprintParams& options, const BatchQueryParams& params,
      const RowsTaker<fingerprints::Fingerprint>& take = {}) const;
};

// Record `index` of an indexed SDF file as a slot; every failure, a query
// record or an index past the end included, is named "read_sdf".
BatchRecord sdf_record_to_item(const SdfDataset& dataset, uint64_t index);

// The parts of an SDF text, each ending at a "$$$$" line (trailing white
// space allowed); a last part without one counts when it is not blank.
std::vector<std::string> split_sdf_records(std::string_view text);

}  // namespace brevantis::operations
