#pragma once

// A query compiled once for matching against many targets: its adjacency in
// bond order and a matching order, with the screen key of its atoms.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/query/query_graph.hpp"
#include "search/recursive_leaves.hpp"
#include "search/screen.hpp"
#include "search/search_errors.hpp"

namespace brevantis::search {

// Rows list each atom's bonds in ascending bond order.
struct CompiledAdjacency {
  std::vector<std::pair<size_t, size_t>> endpoints;
  model::query::QueryAdjacency rows;
  size_t atom_count = 0;
  size_t bond_count = 0;
};

struct CompiledQuery {
  model::query::QueryGraph query;
  std::vector<uint64_t> matching_order;
  CompiledAdjacency adjacency;
  screen::QueryScreen screen;
  // What the entries would find on every call: the first unsupported leaf,
  // and whether any atom carries a recursive leaf.
  std::optional<MatchError> unsupported;
  bool has_recursive_leaves = false;
  // The recursive leaves a search registers, made with `query` when it has
  // any (a copy of the compiled form registers them on every search).
  matcher::RecursiveLeafRegistry recursive;
};

namespace matcher {

// Atoms with neighbours first, by the size of their degree class, then by
// degree; isolated atoms last.
CompiledQuery compute_matching_order(model::query::QueryGraph query);

}  // namespace matcher

namespace query_behavior {

// Or, Xor, Not and element-list leaves make a tree complex; an And is
// complex when a child is. An element leaf sets `names_element`.
bool is_complex_atom_query(const model::query::AtomQuery& tree, bool& names_element);

// Bonds on a cycle of the drawn graph: every bond that is not a bridge.
std::vector<bool> drawn_ring_bonds(const model::query::QueryGraph& graph);

// Whether the query holds counts to be taken "as drawn".
bool needs_query_scan(const model::query::QueryGraph& query);

// Replaces the "as drawn" placeholders of heavy-degree and ring-bond leaves
// by the counts of the drawn query. Atoms whose test derives from their
// record keep it: a placeholder only ever sits in an explicit predicate.
void resolve_as_drawn_counts(model::query::QueryGraph& query);

}  // namespace query_behavior
}  // namespace brevantis::search
