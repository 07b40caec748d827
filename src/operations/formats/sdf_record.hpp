#pragma once

// An SDF record as the operations layer keeps it: the molecule, the
// properties block as read with the data items in file order, the title and
// the record's index in its source.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/files/file_errors.hpp"
#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_record.hpp"
#include "formats/mol_read/read_params.hpp"
#include "formats/mol_write/mol_write_params.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_text.hpp"
#include "operations/molecule.hpp"
#include "operations/sdf_errors.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::operations {

// A reader's error as the entry points report it: finalization failures as
// `Post`, query records as `QueryRecord`, everything else as `Read`.
SdfError sdf_error_from_read_error(formats::mol_read::MolReadError error);
MolecularIoError io_error_from_file_error(formats::files::FileError error);

// A record's properties block as read. A molecule's blocks are never changed
// in place, so the record holds the very block its molecule was made with
// rather than a copy of it; it reads as the block itself.
struct SdfRecordProperties {
  std::shared_ptr<const model::properties::MoleculeProperties> block;

  SdfRecordProperties(model::properties::MoleculeProperties properties)  // NOLINT(google-explicit-constructor)
      : block(std::make_shared<const model::properties::MoleculeProperties>(std::move(properties))) {}
  explicit SdfRecordProperties(std::shared_ptr<const model::properties::MoleculeProperties> shared)
      : block(std::move(shared)) {}

  operator const model::properties::MoleculeProperties&() const { return *block; }  // NOLINT(google-explicit-constructor)
  const model::properties::MoleculeProperties& operator*() const { return *block; }
  const model::properties::MoleculeProperties* operator->() const { return block.get(); }
};

struct SdfRecord {
  // Empty for a query record, which holds `query_graph` instead.
  Molecule molecule;
  SdfRecordProperties properties;
  std::optional<std::string> title;
  uint64_t index = 0;
  std::optional<model::CoordinateDimension> source_coordinate_dim;
  std::optional<model::query::QueryGraph> query_graph;
  // The rings the reader found on a query record's rows, which its writers
  // take instead of finding them again; none for a molecule record, whose
  // molecule holds its own.
  std::optional<rings::RingInfo> query_ring_info;

  // Takes the record's blocks over where it lies (it is not cheap to move,
  // and its rest is dropped with it).
  static std::expected<SdfRecord, SdfError> from_parsed_record(formats::mol_read::ParsedSdfRecord&& record,
                                                               uint64_t index);
  static std::expected<SdfRecord, SdfError> from_sdf_with_params(std::string_view text,
                                                                  const formats::mol_read::SdfReadParams& params);

  // The molecule of a molecule record; a query record is refused with
  // `QueryRecord`.
  std::expected<Molecule, SdfError> take_molecule() &&;

  // The data items in file order, duplicates kept: those the properties
  // block holds, which the reader fills, so that a record keeps no copy.
  // The view lives only as long as the record's properties block (the
  // record, or a molecule that shares the block): a dropped record's list
  // leaves its storage to the next record read.
  std::span<const std::pair<model::properties::PropertyText, model::properties::PropertyText>> data_fields() const {
    if (!properties.block) return {};
    return properties->sdf_data_fields;
  }
  // A query record written back from its query rows, as a MOL block or,
  // with `sdf`, as an SDF record with the record's data items. The record
  // is not changed (a layout generated for writing is not kept).
  std::expected<std::string, MolecularIoError> write_query(
      const formats::mol_write::MolBlockWriteParams& params, bool sdf) const;

  // The value of the first data item named `name`, byte for byte; a view
  // into the properties block, which lives as long as `data_fields()`'s.
  std::optional<std::string_view> data_field(std::string_view name) const;
};

}  // namespace brevantis::operations
