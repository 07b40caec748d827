#pragma once

// Writing a query graph as SMARTS text: atoms and bonds from their predicate
// trees (or, for rows derived from a concrete record, from the record), laid
// out in input order by the SMILES writer's traversal.

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diagnostics/debug.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::smarts {

struct SmartsWriteParams {
  // Atom maps of atoms written from an explicit predicate; rows derived from
  // a concrete atom always write theirs.
  bool include_atom_maps = true;
  // Chirality marks, and '/' '\' on directional single and aromatic bonds.
  bool isomeric_smiles = true;
  // Dative bonds as "->" / "<-" rather than "-".
  bool include_dative_bonds = true;
  // The atom the first component's traversal starts at.
  std::optional<size_t> rooted_at_atom;

  bool operator==(const SmartsWriteParams&) const = default;
};

void debug_fmt(DebugWriter& w, const SmartsWriteParams& p);

struct SmartsWriteOutput {
  std::string text;
  std::vector<size_t> atom_output_order;
  std::vector<size_t> bond_output_order;
};

std::expected<SmartsWriteOutput, SmartsWriteError> write_query_smarts(const model::query::QueryGraph& graph,
                                                                      const SmartsWriteParams& params);

// The texts of the sub-queries of recursive SMARTS, written before the
// queries that hold them, by sub-query.
using NestedSmartsTexts =
    std::map<const model::query::QueryGraph*, std::expected<std::string, SmartsWriteError>>;

// One atom's text; `chirality_written` keeps a second leaf from taking the
// chirality mark. A recursive SMARTS takes its text from `nested` when it is
// there, and is written on the spot otherwise.
std::expected<std::string, SmartsWriteError> write_atom_smarts(const model::query::QueryAtom& atom,
                                                               const SmartsWriteParams& params,
                                                               bool& chirality_written, bool write_chirality,
                                                               const NestedSmartsTexts* nested = nullptr);

// Whether the tree holds a tetrahedral chirality mark. The mark is part of
// what the query matches, written in place of a chirality suffix.
bool has_chirality_mark(const model::query::AtomQuery& tree);

// One bond's text, written after `left_atom`; empty for a bond the text
// leaves implicit.
std::expected<std::string, SmartsWriteError> write_bond_smarts(const model::query::QueryBond& bond,
                                                               std::optional<size_t> left_atom,
                                                               const SmartsWriteParams& params);

// The concrete molecule a query's rows stand for, with the query's
// substance and stereo groups when `with_groups`. A row whose atomic number
// is outside the element table cannot be carried.
// Whether the stereo perception the writer runs on a query's carrier reads
// atom tags alone: no bond carries a configuration or a direction. It then
// changes nothing the walk reads (it labels centres), and the writer takes
// the carrier as it is built.
bool perception_reads_only_atom_tags(const model::query::QueryGraph& graph);

std::expected<model::TopologyBlock, SmartsWriteError> query_carrier(const model::query::QueryGraph& graph,
                                                                    bool with_groups);

// Every field of the extension block: coordinates, labels, values,
// radicals, atom properties, link nodes, stereo groups, substance groups,
// wedges and ring double-bond configuration, and the special bond lists.
inline constexpr uint32_t kAllCxFields = 0x7FFFFFFF;

// The extension block for a query written with the given output orders:
// "|...|", or empty when no selected field has anything to say.
std::expected<std::string, SmartsWriteError> append_cx_smarts_extensions(
    const model::query::QueryGraph& graph, std::span<const size_t> atom_order,
    std::span<const size_t> bond_order, uint32_t fields);

// SMARTS text, one space and the extension block when it is not empty.
// Dative bonds are written as single bonds: the block lists them.
std::expected<std::string, SmartsWriteError> write_query_cx_smarts(const model::query::QueryGraph& graph,
                                                                   const SmartsWriteParams& params);

// The query a molecule stands for: each atom and bond a condition derived
// from its record (a bond's own query where it has one), with the
// molecule's groups and properties and, when given, its conformers.
std::expected<model::query::QueryGraph, SmartsWriteError> molecule_to_query_graph(
    const model::TopologyBlock& topology, const model::CoordinateBlock* coordinates,
    const model::properties::MoleculeProperties& properties);

// A molecule as SMARTS text, with its extension block when `with_cx`.
std::expected<std::string, SmartsWriteError> molecule_to_smarts(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const SmartsWriteParams& params, bool with_cx);

}  // namespace brevantis::smarts
