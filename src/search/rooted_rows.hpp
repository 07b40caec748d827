#pragma once

// Whether a query maps with one of its atoms on a given target atom, asked
// of many small queries and many atoms of one target (a table of atom
// types, each row tried on the atoms it may type). The state of the
// searches (derived parameters, the recursive-root table, the mapping
// buffers) is made once per target, not once per atom.
//
// A connected query with explicit predicates on a target without query
// rows or element overrides, searched without stereo, callbacks, property
// lists or generic groups, with its facts complete, is decided by a
// depth-first walk out from the pinned atom; there every complete mapping
// is accepted, so the first one found answers. Any other query or target
// takes the general rooted search.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "search/compiled_query.hpp"
#include "search/match_types.hpp"
#include "search/recursive_roots.hpp"
#include "search/search_errors.hpp"
#include "search/target.hpp"

namespace brevantis::search::matcher {

// A compiled query with one atom chosen as its root, and the order the walk
// maps its atoms in.
struct RootedQuery {
  const CompiledQuery* query = nullptr;
  uint32_t root = 0;
  // Whether the walk may decide it; otherwise the general search does.
  bool walkable = false;
  // The query atoms, root first, each bonded to an earlier one; and per
  // position, the earlier position whose image's neighbours are its
  // candidates.
  std::vector<uint32_t> order;
  std::vector<uint32_t> anchor;

  // `query` must outlive the result.
  static RootedQuery of(const CompiledQuery& query, uint32_t root);
};

class RootedSearch {
 public:
  // `facts` must outlive the search.
  RootedSearch(const PreparedTarget& facts, const SubstructMatchParams& params);
  RootedSearch(const RootedSearch&) = delete;
  RootedSearch& operator=(const RootedSearch&) = delete;

  const PreparedTarget& facts() const { return facts_; }

  // Whether `query` has a mapping with its root on target atom `t`, as
  // `root_occurs_at` decides it.
  std::expected<bool, MatchError> occurs_at(const RootedQuery& query, uint32_t t);

 private:
  // Whether the walk's assumptions on the target and the parameters hold.
  bool walk_applies() const;
  // The recursive-root table with the leaves of `query` registered, or
  // null when the query's leaves are not searched.
  std::expected<const RecursiveMatchTable*, MatchError> table_for(const CompiledQuery& query);
  std::expected<bool, MatchError> atom_holds(const CompiledQuery& query, uint32_t q, uint32_t t,
                                             const RecursiveMatchTable* table) const;
  std::expected<bool, MatchError> bonds_hold(const CompiledQuery& query, uint32_t q, uint32_t t) const;
  std::expected<bool, MatchError> walk(const RootedQuery& query, uint32_t t,
                                       const RecursiveMatchTable* table);

  // The recursive-root table of one query: leaves of separately parsed
  // queries may share keys, so each query keeps a table of its own.
  struct QueryTable {
    const CompiledQuery* query = nullptr;
    RecursiveMatchTable table;
    std::optional<LazyRecursiveRoots> lazy;
  };

  const PreparedTarget& facts_;
  SubstructMatchParams derived_;
  bool walk_applies_ = false;
  std::vector<std::unique_ptr<QueryTable>> tables_;
  // Per query atom: its target image (or unmapped); per walk position: the
  // next entry of the anchor's row to try.
  std::vector<uint32_t> image_;
  std::vector<uint32_t> cursor_;
};

}  // namespace brevantis::search::matcher
