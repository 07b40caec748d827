#pragma once

// Rewrites of bonding patterns that input formats often write in a
// non-standard way, before any valence is checked. The standard clean-up
// turns neutral hypervalent nitrogen, phosphorus and heavy-halogen forms
// into their charge-separated forms; the organometallic clean-up turns a
// single bond from a hypervalent non-metal to a metal into a dative bond.
// Only charges, bond orders and bond directions change; no atom or bond is
// added or removed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "elements/element.hpp"
#include "sanitize/cleanup_errors.hpp"
#include "valence/valence.hpp"
#include "model/topology.hpp"

namespace brevantis::sanitize::cleanup {

// Runs the standard clean-up when `standard` is set, then the organometallic
// one when `organometallics` is set. On failure the topology is left as it
// was before the call.
std::expected<void, CleanupRankError> cleanup_mol(model::TopologyBlock& topology, bool standard,
                                                  bool organometallics);

// Which clean-ups `cleanup_mol_steps` runs.
struct CleanupSelection {
  bool standard = false;
  bool organometallics = false;
};

// What a run of `cleanup_mol_steps` found about the topology it left, and
// what its caller asks for on the way.
struct CleanupReport {
  // When given: receives the explicit valence of every atom (its own value,
  // not an 8-bit cell) of the topology as it was before a clean-up first
  // changed it, computed only then; left as it is when nothing changes, and
  // emptied when the computation fails.
  std::vector<int32_t>* explicit_valences_before_change = nullptr;
  // Whether either clean-up changed the topology.
  bool changed = false;
  // Whether every bond the clean-ups rewrote is, as it was, an edge of the
  // ring perception's graph (without dative and hydrogen bonds) or not one;
  // false may also stand for a bond rewritten twice.
  bool ring_graph_kept = true;
  // Whether the organometallic rules would leave the topology as it is and
  // report no error: it has no metal, and no atom or bond whose valence
  // they could fail on. Looked into only when `tell_no_organometallic_candidates`
  // is set; false otherwise.
  bool no_organometallic_candidates = false;
  bool tell_no_organometallic_candidates = true;
  // Given: the lenient valence table of the topology handed in is known to
  // be computed without failure, so that every bond adds to the valences of
  // both its atoms; the test that the clean-ups change nothing then takes
  // that as its own test of the bonds.
  bool bonds_known_valid = false;
};

// The selected clean-ups as two calls of `cleanup_mol` run them, the
// organometallic one on what the first call left, with one look at the atoms
// serving both when the standard rules change nothing. On failure
// `organometallic_failed` tells which of the two failed.
std::expected<void, CleanupRankError> cleanup_mol_steps(model::TopologyBlock& topology,
                                                        CleanupSelection selection,
                                                        bool& organometallic_failed);

// `cleanup_mol_steps` that also fills `report` on success.
std::expected<void, CleanupRankError> cleanup_mol_steps(model::TopologyBlock& topology,
                                                        CleanupSelection selection,
                                                        bool& organometallic_failed, CleanupReport& report);

// Whether the selected clean-ups would leave the topology as it is and
// report no error, for a topology whose every atom is neutral, without
// radicals and of a valence the neutral valence table holds (so that its
// rows match and every bond adds to its atoms' valences), with
// `explicit_valences` its explicit valences: then only a metal, an atom
// without a valence list of its own, or a nitrogen, phosphorus or heavy
// halogen of at least the least valence its rule rewrites could be changed.
bool unchanged_by_cleanup_on_neutral_atoms(const valence::TopologyRef& topology, std::span<const int32_t> explicit_valences,
                         CleanupSelection selection);

// What one look at the atoms of a topology finds: whether the clean-ups
// change nothing there, and whether an element is marked.
struct CleanupNoChangeAndMarks {
  // Whether both clean-ups would leave the topology as it is and report no
  // error, and the organometallic rules have nothing to look at (see
  // `CleanupReport::no_organometallic_candidates`), given that the topology's lenient
  // valence table is known to be computed without failure. Most topologies
  // tell without their valences: only a charged atom, a metal, an atom
  // without a valence list of its own, or a nitrogen, phosphorus or heavy
  // halogen whose bonds may add up to the least valence its rule rewrites
  // is left to the rules, and answered false.
  bool cleanup_changes_nothing = false;
  // Whether an atom's element is marked in the caller's table.
  bool marked = false;
};

// Looks at the atoms of a topology for whether the clean-ups change nothing
// and for the elements `marks` marks nonzero.
CleanupNoChangeAndMarks cleanup_no_change_and_marks(const valence::TopologyRef& topology,
                                           const std::array<uint8_t, 256>& marks);

// Whether a non-metal atom has more valence than its element allows (or, when
// aromatic with four connections, exactly its maximum).
std::expected<bool, valence::ValenceError> is_hypervalent_nonmetal(valence::TopologyRef topology, size_t atom);

// (atom position, canonical rank) pairs, in position order.
std::vector<std::pair<size_t, int64_t>> rank_pairs(std::span<const int64_t> ranks);
// Ascending rank; equal ranks keep position order.
void sort_pairs_by_rank(std::vector<std::pair<size_t, int64_t>>& pairs);

// A metal bonded to a hypervalent atom, with what decides which metal
// receives the dative bond.
struct MetalCandidate {
  size_t atom;
  size_t dative_bonds;  // bonds of the dative orders the metal already has
  int64_t rank;
};
// Fewer dative bonds first; among equal counts, the higher rank first.
bool metal_candidate_less(const MetalCandidate& a, const MetalCandidate& b);
// A stable sort by `metal_candidate_less`.
void sort_metal_candidates(std::vector<MetalCandidate>& candidates);

}  // namespace brevantis::sanitize::cleanup
