#pragma once

// The perceived facts a search reads beside the target's rows: ring
// membership and per-atom valences. Facts handed over by a caller are
// checked against the target before they are trusted.

#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "rings/ring_info.hpp"
#include "search/match_types.hpp"
#include "search/search_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::search {

struct PreparedTarget {
  MatchTarget target;
  // Absent, or borrowed (a caller that computes facts lends its own).
  const rings::RingInfo* rings = nullptr;
  // Empty when absent; otherwise one entry per atom (negative: unknown).
  std::span<const int32_t> explicit_valence;
  std::span<const int32_t> implicit_hydrogens;
  bool has_valences = false;
  // Valences computed here, which the spans above then point into. Boxed:
  // a record prepared on every search would otherwise clear an optional's
  // whole storage each time, for valences it seldom computes.
  std::unique_ptr<valence::ValenceCache> owned_valences;

  PreparedTarget() = default;
  // The spans may point into `owned_valences`, so a copy would dangle.
  PreparedTarget(const PreparedTarget&) = delete;
  PreparedTarget& operator=(const PreparedTarget&) = delete;
  PreparedTarget(PreparedTarget&&) = delete;

  // Whatever the target holds, unchecked.
  void assemble(const MatchTarget& t);
};

namespace target {

// Checks `valences` (when given) and `rings` against the target; computes
// the valences leniently when none are given.
std::expected<void, MatchContextError> prepare_target(const MatchTarget& target, const rings::RingInfo& rings,
                                                      const valence::ValenceCache* valences,
                                                      PreparedTarget& out);

// The ring tables must be initialised, cover exactly `atom_limit` atoms and
// `bond_limit` bonds, and name only atoms and bonds below those limits.
std::expected<void, MatchContextError> validate_ring_tables(size_t atom_limit, size_t bond_limit,
                                                            const rings::RingInfo& rings);

// Sets the record's mark that its lists pass the check above against its
// own membership rows (clears it when they do not), for a holder that keeps
// the record unchanged and has it checked on every search.
void mark_ring_lists_checked(rings::RingInfo& info);

}  // namespace target
}  // namespace brevantis::search
