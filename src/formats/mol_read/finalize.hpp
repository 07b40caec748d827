#pragma once

// Finalization of a parsed MOL block: the coordinate policy, then the
// chemistry (stereo from the file's geometry, sanitization or hydrogen
// removal, double-bond stereo, stereo assignment) that leaves a molecule the
// operations layer can use as it is, with the ring information and valences
// computed on the way.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_block.hpp"
#include "formats/mol_read/read_params.hpp"
#include "model/query/query_graph.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::formats::mol_read {

struct ParsedSdfRecord {
  ParsedMolBlock block;
  // Present for a block with query features: the record is this query
  // graph, and `block` keeps only the block's properties.
  std::optional<model::query::QueryGraph> query_graph;
  // Present only after the chemistry ran with sanitization.
  std::optional<rings::RingInfo> ring_info;
  std::optional<valence::ValenceCache> valence_cache;
  // The SDF data items in file order, duplicates kept.
  std::vector<std::pair<std::string, std::string>> data_fields;
  bool saw_bond_direction = false;
};

struct MolPostOptions {
  bool sanitize = true;
  bool remove_hs = true;
  bool expand_attachment_points = false;
};

inline MolPostOptions post_options(const SdfReadParams& params) {
  return {params.sanitize, params.remove_hs, params.expand_attachment_points};
}

void apply_coordinate_mode(model::CoordinateBlock& coordinates, SdfCoordinateMode mode);

// Without `post`, the record comes back with only the coordinate policy
// applied (readers that run the chemistry later, on other threads). A query
// block becomes a query-graph record with the coordinate policy applied and
// no chemistry.
std::expected<ParsedSdfRecord, MolReadError> finalize_mol_block(ParsedMolBlock block, bool saw_bond_direction,
                                                                SdfCoordinateMode mode,
                                                                std::optional<MolPostOptions> post);

std::expected<ParsedSdfRecord, MolPostError> postprocess_mol_block(ParsedSdfRecord record,
                                                                   const MolPostOptions& options);

}  // namespace brevantis::formats::mol_read
