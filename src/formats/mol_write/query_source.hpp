#pragma once
// What the writer reads of an SDF record that holds a query: a topology and
// coordinates built from the query rows, and the rows themselves.

#include <expected>
#include <memory>
#include <optional>

#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/mol_write/mol_write_params.hpp"
#include "model/query/query_graph.hpp"

namespace brevantis::formats::mol_write {

// The view and the blocks it reads, which it owns; moving it keeps the view
// valid.
struct QueryRecordSource {
  std::shared_ptr<const model::TopologyBlock> topology;
  std::shared_ptr<const model::CoordinateBlock> coordinates;
  MolWriteSource view;
};

// `query` and `properties` must outlive the result. The source dimension is
// the one the record's header declared; the view holds every conformer of
// the query.
std::expected<QueryRecordSource, MolWriteError> query_record_source(
    const model::query::QueryGraph& query, const rings::RingInfo* rings,
    const model::properties::MoleculeProperties& properties,
    std::optional<model::CoordinateDimension> source_dimension, bool allow_2d_generation);

}  // namespace brevantis::formats::mol_write
