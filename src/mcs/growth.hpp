#pragma once

// Growing seeds frontier by frontier, and testing each grown seed against
// the targets, keeping those that enough targets contain.

#include <expected>
#include <list>
#include <optional>
#include <span>

#include "mcs/mapping.hpp"
#include "mcs/mcs_errors.hpp"
#include "mcs/params.hpp"
#include "mcs/seed.hpp"
#include "mcs/tables.hpp"

namespace brevantis::mcs {

// Descending bond count; among equal counts the newest last.
using SeedList = std::list<McsSeed>;

// One query iteration: the query, its targets with their tables (pair j
// belongs to target j), the threshold count and the working parameters.
struct SearchContext {
  const McsInputView* query = nullptr;
  std::span<const McsInputView> targets;
  std::span<const McsMatchTables> tables;
  size_t threshold = 1;
  const McsParameters* params = nullptr;
};

// Whether enough targets contain `seed`, updating its cached mappings.
// `check`: the parameters of the final mapping check, or none to accept
// every complete mapping.
std::expected<bool, McsError> match_seed(McsSeed& seed, const SearchContext& ctx, const McsParameters* check);

std::expected<std::optional<MappingPairs>, McsError> match_seed_topology(const McsSeed& seed,
                                                                         const McsInputView& query,
                                                                         const McsInputView& target,
                                                                         const McsMatchTables& tables,
                                                                         const McsParameters* check);

// Tests `child`; when it matched, it goes into `list` with its inserted flag set.
std::expected<bool, McsError> check_and_append(McsSeed child, SeedList& list, const SearchContext& ctx,
                                               const McsParameters* check);

// Whether a seed can still exceed (or, storing all, equal) the best.
bool passes_bound(const McsSeed& seed, size_t best_bonds, size_t best_atoms);

// Advances `seed` one stage, inserting the children that matched into `list`.
std::expected<void, McsError> grow_seed(McsSeed& seed, SeedList& list, size_t best_bonds, size_t best_atoms,
                                        const SearchContext& ctx);

}  // namespace brevantis::mcs
