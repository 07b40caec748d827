#pragma once

// An SDF file indexed once for random access, and the forward record stream
// as the operations layer hands them out: records come back as SdfRecord
// values and failures as SdfError or MolecularIoError.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/sdf/dataset.hpp"
#include "formats/sdf/sdf_stream.hpp"
#include "operations/formats/sdf_record.hpp"

namespace brevantis::operations {

using formats::sdf::SdfDatasetIndex;
using formats::sdf::SdfRecordMetadata;

// Copies share the immutable index; every record access opens the file
// anew, so copies may read on several threads at once.
class SdfDataset {
 public:
  static std::expected<SdfDataset, MolecularIoError> open_with_params(
      std::string_view path, const formats::mol_read::SdfReadParams& params);

  std::expected<SdfRecord, SdfError> record_with_params(uint64_t index,
                                                        const formats::mol_read::SdfReadParams& params) const;
  std::expected<SdfRecord, SdfError> record(uint64_t index) const { return record_with_params(index, params_); }
  std::expected<std::string, SdfError> record_text(uint64_t index) const;

  uint64_t size() const { return index_->rows.size(); }
  const std::vector<SdfRecordMetadata>& rows() const { return index_->rows; }
  const std::string& path() const { return index_->path; }
  const formats::mol_read::SdfReadParams& params() const { return params_; }

 private:
  SdfDataset(std::shared_ptr<const SdfDatasetIndex> index, const formats::mol_read::SdfReadParams& params)
      : index_(std::move(index)), params_(params) {}

  std::shared_ptr<const SdfDatasetIndex> index_;
  formats::mol_read::SdfReadParams params_;
};

// The next record of a stream as an SdfRecord whose index is its position in
// the file; none at the end of the input.
std::expected<std::optional<SdfRecord>, SdfError> next_stream_record(formats::sdf::SdfRecordStream& stream);

}  // namespace brevantis::operations
