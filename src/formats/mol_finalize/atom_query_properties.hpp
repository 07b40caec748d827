#pragma once

// Query features a MOL block can only settle once the whole block is there:
// a total valence needs the atom's explicit valence, and a SMARTS data group
// becomes the query of each atom it lists.

#include <expected>
#include <span>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "model/query/query_graph.hpp"
#include "model/substance_group.hpp"
#include "model/topology.hpp"

namespace brevantis::formats::mol_finalize {

// Each atom's "molTotValence" becomes its hydrogen count (no implicit
// hydrogens beyond it) and the key is dropped. Atoms a "HYD" group or line
// gave a count ("_ZBO_H") keep theirs.
std::expected<void, mol_read::MolPostError> apply_total_valences(model::TopologyBlock& topology);
std::expected<void, mol_read::MolPostError> apply_total_valences(model::query::QueryGraph& graph);

// Whether a data group asks for a SMARTS query ("SQ" or "SMARTSQ"); such a
// group turns a block without queries into a query.
std::expected<bool, mol_read::MolPostError> has_smarts_data_group(std::span<const model::SubstanceGroup> groups);

// The SMARTS of each such group replaces the query of the atoms it lists,
// and the group leaves the query graph. A text that does not parse, or an
// operator other than "=", leaves the atoms alone; the group still leaves.
std::expected<void, mol_read::MolPostError> apply_smarts_data_groups(model::query::QueryGraph& graph);

}  // namespace brevantis::formats::mol_finalize
