#pragma once

// A MOL block read as an SDF record: the block, its query form when it has
// query features, what the chemistry computed on the way, and the data items.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/mol_read/parsed_block.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology/mapping.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::formats::mol_read {

struct ParsedSdfRecord {
  // The room a record's list of data items starts with: most records hold
  // one or two, and the first one's growth from nothing costs more than the
  // room.
  static constexpr size_t kDataItemRoom = 4;

  ParsedMolBlock block;
  // Present for a block with query features: the record is this query
  // graph, and `block` keeps only the block's properties.
  std::optional<model::query::QueryGraph> query_graph;
  // Present only after the chemistry ran with sanitization.
  std::optional<rings::RingInfo> ring_info;
  std::optional<valence::ValenceCache> valence_cache;
  // From the atoms and bonds of the block as read to the record's, when
  // finishing removed hydrogens: data items may list values for either.
  std::optional<model::topology::TopologyMapping> block_rows;
  bool saw_bond_direction = false;

  // Provided, so that a record made blank where it stays (`emplace()`) is
  // not cleared byte by byte before its members are made. Its molecule's
  // list of data items takes room for a few at the first item, so that a
  // record without any takes none.
  ParsedSdfRecord() {}
  // A record of the block alone, as its read left it.
  ParsedSdfRecord(ParsedMolBlock&& block, bool saw_bond_direction)
      : block(std::move(block)), saw_bond_direction(saw_bond_direction) {}
};

}  // namespace brevantis::formats::mol_read
