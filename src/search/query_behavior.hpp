#pragma once

// Predicate trees against target atoms and bonds, predicate trees against
// the predicate trees of a target that is itself a query, property
// agreement, and the check for leaves the matcher cannot evaluate.

#include <expected>
#include <span>
#include <string>

#include "model/properties/property_store.hpp"
#include "model/query/query_graph.hpp"
#include "search/match_types.hpp"
#include "search/search_errors.hpp"
#include "search/target.hpp"

namespace brevantis::search::query_behavior {

inline MatchError context_error(MatchContextError e) { return MatchError::QueryContext{std::move(e)}; }

// Only `MatchError::QueryContext` is returned, when a leaf needs a fact the
// prepared target lacks. `table` may be null.
std::expected<bool, MatchError> atom_predicate_matches(const model::query::AtomQuery& tree, size_t atom,
                                                       const PreparedTarget& facts, bool use_chirality,
                                                       const RecursiveMatchTable* table);

std::expected<bool, MatchError> bond_predicate_matches(const model::query::BondQuery& tree, size_t bond,
                                                       const PreparedTarget& facts);

bool atom_predicates_compatible(const model::query::AtomQuery& query, const model::query::AtomQuery& target);
bool bond_predicates_compatible(const model::query::BondQuery& query, const model::query::BondQuery& target);

// Every named property is absent from both stores or has the same text in
// both.
bool properties_agree(const model::properties::PropertyStore& query, const model::properties::PropertyStore& target,
                      std::span<const std::string> names);

// The first `UnsupportedFeature` leaf anywhere in the tree, including the
// graphs of recursive leaves, as `MatchError::Unsupported`.
std::expected<void, MatchError> check_atom_predicate_supported(const model::query::AtomQuery& tree);
std::expected<void, MatchError> check_bond_predicate_supported(const model::query::BondQuery& tree);

bool has_recursive_leaf(const model::query::AtomQuery& tree);

}  // namespace brevantis::search::query_behavior
