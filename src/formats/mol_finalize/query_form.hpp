#pragma once

// The query form of a MOL block: a block whose atoms or bonds carry query
// features becomes a query graph whose rows keep the drawn atoms and bonds
// as their carriers.

#include <expected>
#include <string_view>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_block.hpp"
#include "model/query/query_graph.hpp"

namespace brevantis::formats::mol_finalize {

// Atoms the file gave a query keep it as an explicit predicate; the others
// get the predicate of their element, isotope, charge and radicals, derived
// from the carrier. A ring-bond count asked for "as drawn" becomes the
// number of ring bonds the drawn atom has. A molecule-form block gives the
// query of the molecule it draws.
std::expected<model::query::QueryGraph, mol_read::MolReadError> query_graph_from_block(mol_read::ParsedMolBlock block);

// The concrete topology a query graph's rows describe: each row's atom or
// bond, with the graph's substance and stereo groups.
std::expected<model::TopologyBlock, mol_read::MolPostError> carrier_topology(const model::query::QueryGraph& graph);

// A copy of the query graph's conformers as a coordinate block.
model::CoordinateBlock query_coordinates(const model::query::QueryGraph& graph);

// Reads one MOL block (either version) into its query form.
std::expected<model::query::QueryGraph, mol_read::MolReadError> read_mol_query(std::string_view text, bool strict);

}  // namespace brevantis::formats::mol_finalize
