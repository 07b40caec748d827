/*
 * Opening indexes the file once and keeps the result behind a shared const pointer. Later reads
 * hand that index and a row number to the sdf readers, then turn their errors into the error types
 * of this layer. Records read by index and records taken from a stream both pass through
 * SdfRecord::from_parsed_record, which gives them their index.
 */
#include "operations/formats/sdf_dataset.hpp"

#include "diagnostics/try.hpp"

namespace brevantis::operations {

using formats::mol_read::SdfReadParams;

std::expected<SdfDataset, MolecularIoError> SdfDataset::open_with_params(std::string_view path,
                                                                         const SdfReadParams& params) {
  auto expanded = formats::sdf::open_for_indexing(path);
  if (!expanded) return std::unexpected(io_error_from_file_error(std::move(expanded).error()));
  auto index = formats::sdf::index_sdf_file(std::move(*expanded), params);
  // A failure here is reported as Sdf, while a failure to open keeps its file error kind, so a
  // caller can tell the two apart.
  if (!index) return std::unexpected(MolecularIoError::Sdf{sdf_error_from_read_error(std::move(index).error())});
  return SdfDataset(std::make_shared<const SdfDatasetIndex>(std::move(*index)), params);
}

std::expected<SdfRecord, SdfError> SdfDataset::record_with_params(uint64_t index,
                                                                  const SdfReadParams& params) const {
  auto parsed = formats::sdf::read_indexed_record(*index_, index, params);
  if (!parsed) return std::unexpected(sdf_error_from_read_error(std::move(parsed).error()));
  return SdfRecord::from_parsed_record(std::move(*parsed), index);
}

std::expected<std::string, SdfError> SdfDataset::record_text(uint64_t index) const {
  auto text = formats::sdf::read_record_text(*index_, index);
  if (!text) return std::unexpected(sdf_error_from_read_error(std::move(text).error()));
  return std::move(*text);
}

std::expected<std::optional<SdfRecord>, SdfError> next_stream_record(formats::sdf::SdfRecordStream& stream) {
  // Read before next_record advances the stream: with three records consumed, the next one gets
  // index 3.
  const uint64_t index = stream.records_consumed();
  auto next = stream.next_record();
  if (!next) return std::unexpected(sdf_error_from_read_error(std::move(next).error()));
  if (!*next) return std::nullopt;
  return BV_TRY(SdfRecord::from_parsed_record(std::move(**next), index));
}

}  // namespace brevantis::operations
