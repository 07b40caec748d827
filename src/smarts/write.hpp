#pragma once

// Writing a query graph as SMARTS text: atoms and bonds from their predicate
// trees (or, for rows derived from a concrete record, from the record), laid
// out in input order by the SMILES writer's traversal.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "model/query/query_graph.hpp"
#include "smarts/smarts_errors.hpp"
#include "support/debug.hpp"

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

// One atom's text; `chirality_written` keeps a second leaf from taking the
// chirality mark.
std::expected<std::string, SmartsWriteError> write_atom_smarts(const model::query::QueryAtom& atom,
                                                               const SmartsWriteParams& params,
                                                               bool& chirality_written, bool write_chirality);

// One bond's text, written after `left_atom`; empty for a bond the text
// leaves implicit.
std::expected<std::string, SmartsWriteError> write_bond_smarts(const model::query::QueryBond& bond,
                                                               std::optional<size_t> left_atom,
                                                               const SmartsWriteParams& params);

}  // namespace brevantis::smarts
