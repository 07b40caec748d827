#pragma once

// Growing seeds frontier by frontier, and testing each grown seed against
// the targets, keeping those that enough targets contain.

#include <expected>
#include <list>
#include <optional>
#include <span>
#include <vector>

#include "mcs/fragment_memo.hpp"
#include "mcs/mapping.hpp"
#include "mcs/mcs_errors.hpp"
#include "mcs/params.hpp"
#include "mcs/restorable_bonds.hpp"
#include "mcs/seed.hpp"
#include "mcs/tables.hpp"
#include "mcs/visited_seeds.hpp"

namespace brevantis::mcs {

// Descending bond count; among equal counts the newest last.
using SeedList = std::list<McsSeed>;

// One query iteration: the query, its targets with their tables (pair j
// belongs to target j), the threshold count and the working parameters.
// `memo`, when given, remembers what targets were found to hold.
// `label_bound` is given only while the final mapping check is inherited:
// then a child it rules out without a test is one that a test could only
// have ruled out as well, or one that could not beat the best.
struct SearchContext {
  const McsInputView* query = nullptr;
  std::span<const McsInputView> targets;
  std::span<const McsMatchTables> tables;
  size_t threshold = 1;
  const McsParameters* params = nullptr;
  FragmentMemo* memo = nullptr;
  // When given, seeds also carry the ceiling the targets' labels allow.
  const LabelBound* label_bound = nullptr;
  // When given, a seed that can take back a lower bond it keeps out is not
  // grown: each of its fragments has a larger one judged before.
  const RestorableBonds* restorable = nullptr;
  // When given, a seed whose twin was grown before is not grown again.
  VisitedSeeds* visited = nullptr;
  // When given, the remaining-size walks reuse these buffers.
  WalkBuffers* walk = nullptr;
  // When given, whole-seed mapping searches reuse these buffers.
  MappingBuffers* mapping = nullptr;
};

// Whether enough targets contain `seed`, updating its cached mappings.
// `check`: the parameters of the final mapping check, or none to accept
// every complete mapping.
std::expected<bool, McsError> match_seed(McsSeed& seed, const SearchContext& ctx, const McsParameters* check);

std::expected<std::optional<MappingPairs>, McsError> match_seed_topology(
    const McsSeed& seed, const McsInputView& query, const McsInputView& target, const McsMatchTables& tables,
    const McsParameters* check, PlacementOrder order = PlacementOrder::kSeed,
    MappingBuffers* buffers = nullptr);

// Tests `child`; when it matched, it goes into `list` with its inserted flag set.
std::expected<bool, McsError> check_and_append(McsSeed child, SeedList& list, const SearchContext& ctx,
                                               const McsParameters* check);

// The most atoms and bonds a fragment grown from a seed can have.
SizeCeiling reachable(const SeedBounds& seed);

// Whether a seed can still exceed (or, storing all, equal) the best.
bool passes_bound(const McsSeed& seed, size_t best_bonds, size_t best_atoms);
bool passes_bound(const SeedBounds& seed, bool store_all, size_t best_bonds, size_t best_atoms);

// How the combinations of a frontier are tried. Every one in turn is the
// general rule. A seed that a target holds has each of its smaller seeds
// held as well, as long as the final mapping check looks at nothing a
// larger mapping can mend: then two entries that fail together fail in
// every combination, so the pairs are tried first and the combinations
// holding a failed one are skipped; the children inserted, and their
// order, stay those of the general rule.
enum class CombinationRule : uint8_t { kEveryCombination, kSkipSupersetsOfFailedPairs };

// Whether a mapping that passes the final check keeps passing it when
// restricted to a smaller seed: true unless centres or ring fusion are checked.
bool mapping_check_is_inherited(const McsParameters& params);

// Advances `seed` one stage, inserting the children that matched into `list`.
std::expected<void, McsError> grow_seed(McsSeed& seed, SeedList& list, size_t best_bonds, size_t best_atoms,
                                        const SearchContext& ctx,
                                        CombinationRule rule = CombinationRule::kSkipSupersetsOfFailedPairs);

}  // namespace brevantis::mcs
