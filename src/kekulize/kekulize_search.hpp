#pragma once

// The search that decides which aromatic ring bonds become double: rings are
// grouped into fused systems, the atoms that need a double bond are marked
// from their valences, and a depth-first matching with backtracking gives
// each of them one double bond to a neighbouring candidate.

#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "kekulize/kekulize.hpp"

namespace brevantis::kekulize {

// A per-atom or per-bond flag of the search. A typed byte rather than
// `uint8_t`: a store through it cannot alias the rows being read, so the
// compiler keeps their loads out of the loops that set flags.
enum class Flag : uint8_t { Clear = 0, Set = 1 };

constexpr bool is_set(Flag f) { return f != Flag::Clear; }
constexpr Flag flag_if(bool b) { return b ? Flag::Set : Flag::Clear; }

// Canonical ranks made when the search first needs them: a system whose
// Kekulé form no tie-break decides needs none, and ranking a molecule costs
// more than its whole search. Asked again, it gives the same ranks.
class DeferredRanks {
 public:
  virtual ~DeferredRanks() = default;
  virtual std::expected<std::span<const uint32_t>, KekulizeError> get() = 0;
};

// The inputs shared by every step of one search.
struct KekuleSearch {
  KekulizeRows rows;
  const rings::RingInfo& rings;
  std::span<const uint8_t> atom_selection;
  std::span<const uint8_t> bond_selection;
  std::span<const Flag> dummy;
  std::span<const uint8_t> wedge_begin;
  const valence::ValenceCache& valences;
  // Empty: atoms are ranked by their index, unless `deferred_ranks` is set.
  std::span<const uint32_t> ranks;
  uint32_t max_backtracks = 100;
  // Cleared when the caller knows that no selected atom is a dummy, or that
  // no bond of the molecule carries a wedge; the search then skips looking.
  bool may_have_dummies = true;
  bool may_have_wedges = true;
  // Set when every atom and bond is selected.
  bool all_selected = false;
  // Set when the rings are relevant cycles of these rows (found during this
  // kekulization, or the rows' own smallest rings as the caller guarantees):
  // none is empty, their atoms and bonds are in range, and each ring's bond
  // list holds, in order, the bonds joining its consecutive atoms.
  bool rings_consistent = false;
  // Set when the rings were found during this kekulization, so that they
  // are listed component by component of the ring decomposition.
  bool rings_by_component = false;
  // Per atom, when known: flagged aromatic or on an aromatic bond. Empty:
  // read from the rows.
  std::span<const uint8_t> aromatic = {};
  // Set: canonical ranks, made on the first need (`ranks` is then empty).
  DeferredRanks* deferred_ranks = nullptr;
};

struct KekuleRing {
  std::vector<size_t> atoms;
  std::vector<size_t> bonds;  // bond k joins atoms k and k+1; the last closes the ring
};

// Empty on success; otherwise the candidate atoms of the first fused system
// that has no Kekulé form.
struct KekuleSearchResult {
  bool success = true;
  std::vector<AtomId> problem_atoms;
};

// Runs the whole search and sets the bond orders of the rows.
std::expected<KekuleSearchResult, KekulizeError> assign_kekule_bonds(const KekuleSearch& search);

// The selected rings, those with wedge-begin atoms first.
std::expected<std::vector<KekuleRing>, KekulizeError> collect_kekule_rings(const KekuleSearch& search);

struct WorkerRun {
  bool success = false;
  uint32_t backtracks = 0;
  std::vector<uint8_t> candidates;
  std::vector<uint8_t> bonds_added;
  std::vector<size_t> done;
  std::vector<AtomId> remaining;
};

// One matching run over one fused system.
std::expected<WorkerRun, KekulizeError> kekulize_worker(KekulizeRows rows, rings::RingRow system,
                                                        std::vector<uint8_t> candidates,
                                                        std::vector<uint8_t> bonds_added,
                                                        std::vector<size_t> done,
                                                        std::span<const uint32_t> ranks,
                                                        uint32_t max_backtracks);

// The fused systems holding an aromatic atom, in the search's order, by the
// grouping of the rings and as read from the ring decomposition (empty where
// that reading does not apply): each system's atoms ascending and its ring
// bonds as listed. Every atom and bond is taken as selected, none as a dummy
// or wedged. For checking that the two agree.
struct SystemGroupings {
  using Systems = std::vector<std::pair<std::vector<size_t>, std::vector<size_t>>>;
  Systems grouped;
  Systems from_components;
  bool components_taken = false;
};
std::expected<SystemGroupings, KekulizeError> system_groupings(const KekuleSearch& search);


}  // namespace brevantis::kekulize
