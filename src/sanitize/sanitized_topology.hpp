#pragma once
// Sanitization for a caller that keeps only the sanitized topology.

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "kekulize/kekulize.hpp"
#include "model/topology.hpp"
#include "sanitize/sanitize_errors.hpp"
#include "sanitize/sanitize_operations.hpp"

namespace brevantis::sanitize {

// The topology `sanitize_mol` gives, with the same errors in the same order.
// When `operations` selects no step beyond the two clean-ups, the valence
// table (which only the outcome would hold) is computed only where it might
// fail.
std::expected<model::TopologyBlock, SanitizeError> sanitized_topology(
    model::TopologyBlock topology, uint32_t operations, kekulize::QueryBonds query_bonds = std::nullopt);

// What a clean-up-only `sanitized_topology` tells of its run, and what its
// caller asks for on the way.
struct CleanupOutcome {
  // When given: receives the explicit valence of every atom of the topology
  // as given (its own value, not an 8-bit cell), computed only when a
  // clean-up changes it; left as it is otherwise, and emptied when the
  // computation fails.
  std::vector<int32_t>* explicit_valences_before_change = nullptr;
  // Given: whether the lenient valence table of the topology as given is
  // known to be computed without failure. When no clean-up changes the
  // topology, that table is then not looked at again.
  bool input_valences_known_valid = false;
  // Given: whether both clean-ups are known to leave the topology as given
  // as it is, with nothing for the organometallic rules to look at (as
  // `cleanup::CleanupNoChangeAndMarks::cleanup_changes_nothing` tells). The topology is then
  // settled without running them.
  bool input_unchanged_by_cleanup = false;
  // Whether a clean-up changed the topology.
  bool changed = false;
  // Whether the topology is one both clean-ups leave as it is without
  // error: only when the standard rules ran, no clean-up changed anything
  // and the organometallic rules have nothing to look at.
  bool settled = false;
  // Whether no atom or bond of the topology left holds a computed property
  // (the clean-ups add none to what the clearing first left).
  bool rows_without_computed = false;
};

// Whether `ops` asks for no step beyond the two clean-ups.
inline bool cleanup_only(SanitizeOperations ops) {
  return !ops.intersects(~(SanitizeOperations::CLEANUP | SanitizeOperations::CLEANUP_ORGANOMETALLICS));
}

// Fills what a clean-up-only run tells of itself, from whether a clean-up
// `changed` the topology and whether the organometallic rules found
// nothing to look at: settled only when the standard rules were asked for
// and nothing changed.
inline void tell_cleanup_outcome(CleanupOutcome& outcome, SanitizeOperations ops, bool changed,
                                 bool no_organometallic_candidates) {
  outcome.changed = changed;
  outcome.settled = ops.contains(SanitizeOperations::CLEANUP) && !changed && no_organometallic_candidates;
  outcome.rows_without_computed = true;
}

// Settles `outcome` for a clean-up-only run on a topology its caller knows
// the clean-ups change nothing on (and leave the
// organometallic rules nothing to look at), with its table guaranteed and
// no computed property left on its rows; tells whether it did.
inline bool settle_if_known_unchanged(SanitizeOperations ops, CleanupOutcome& outcome) {
  if (!outcome.input_unchanged_by_cleanup || !outcome.input_valences_known_valid) return false;
  tell_cleanup_outcome(outcome, ops, false, true);
  return true;
}

// `sanitized_topology` that also fills `outcome` when `operations` selects
// no step beyond the two clean-ups (and leaves it saying nothing changed
// and nothing settled otherwise), on a block the caller keeps, changed
// where it lies (a block is not cheap to move in and out); on failure it is
// left unspecified, for the caller to drop. The clean-ups run unless they
// are known to change nothing on the topology.
std::expected<void, SanitizeError> sanitized_topology_in_place(model::TopologyBlock& topology,
                                                               uint32_t operations,
                                                               kekulize::QueryBonds query_bonds,
                                                               CleanupOutcome& outcome);

// The same on a block handed over and returned.
inline std::expected<model::TopologyBlock, SanitizeError> sanitized_topology(model::TopologyBlock topology,
                                                                             uint32_t operations,
                                                                             kekulize::QueryBonds query_bonds,
                                                                             CleanupOutcome& outcome) {
  if (auto r = sanitized_topology_in_place(topology, operations, query_bonds, outcome); !r)
    return std::unexpected(std::move(r).error());
  return topology;
}

}  // namespace brevantis::sanitize
