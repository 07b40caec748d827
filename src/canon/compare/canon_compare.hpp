#pragma once

// The three-way atom comparison that sorts the classes of the canonical
// ranking, in its three modes.

#include <compare>
#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "canon/canon_atom.hpp"
#include "canon/canon_errors.hpp"

namespace brevantis::canon {

// Less means `i` sorts before `j`.
std::expected<std::strong_ordering, CanonicalRankError> compare_canon_atoms(
    CanonGraph& graph, uint32_t i, uint32_t j, ComparisonMode mode, const AtomComparisonSettings& settings);

// Packs the atoms' fixed invariants for `settings` and marks the graph as
// packed when the settings and records allow (no caller keys, symbols or
// ranking numbers, every atom taking part); false leaves it unpacked.
bool pack_invariants(CanonGraph& graph, const AtomComparisonSettings& settings);

// The invariant comparison of a packed graph; never fails.
std::strong_ordering compare_packed_invariants(CanonGraph& graph, uint32_t i, uint32_t j,
                                               const AtomComparisonSettings& settings);

std::strong_ordering compare_chirality(const CanonGraph& graph, uint32_t i, uint32_t j);
// The same, two different groups of one kind compared by the sets kept for
// the current class epoch (`compare_stereo_groups_this_epoch`).
std::strong_ordering compare_chirality_with_kept_sets(CanonGraph& graph, uint32_t i, uint32_t j);

// 0 = no usable chirality; 1 and 2 the two parities under the current classes.
int chirality_code(const CanonGraph& graph, uint32_t atom);

// The same for an atom with `tag` whose `degree` neighbours, in neighbour
// order, are in the classes `class_of(k)`: a tie among them leaves the
// configuration unread, and otherwise its parity is that of the permutation
// that sorts them, whose inversions count it.
template <class ClassOf>
int chirality_code_of(model::ChiralTag tag, uint32_t degree, ClassOf&& class_of) {
  bool odd = false;
  for (uint32_t i = 0; i < degree; ++i) {
    const int64_t ci = class_of(i);
    for (uint32_t j = i + 1; j < degree; ++j) {
      const int64_t cj = class_of(j);
      if (ci == cj) return 0;
      odd ^= ci > cj;
    }
  }
  if (!model::is_tetrahedral(tag)) return 0;
  if (tag == model::ChiralTag::TetrahedralCw) return odd ? 1 : 2;
  return odd ? 2 : 1;
}

// Ascending distinct current classes of the atoms of stereo group `ordinal`
// (1-based).
std::vector<int32_t> stereo_group_index_set(const CanonGraph& graph, uint32_t ordinal);
// Two groups' sets of classes compared, as two different groups of one
// kind order their members: through the kept counts while the graph's
// refinement follows them, else built anew.
std::strong_ordering compare_stereo_group_classes(CanonGraph& graph, uint32_t ordinal_a, uint32_t ordinal_b);
// Two groups of one kind in the order of their sets of classes, as
// `compare_stereo_group_classes` gives it: short sets are compared anew, a
// pair with a long one once per class epoch. A sort of a class that holds
// members of many groups so compares only the groups it meets.
std::strong_ordering compare_stereo_groups_this_epoch(CanonGraph& graph, uint32_t ordinal_a,
                                                      uint32_t ordinal_b);
// By group (0-based), its place among the groups ordered by kind and kept
// set, alike groups sharing one, for the current class epoch: two groups of
// one kind compare as their places do (the tie search reads them all).
const std::vector<uint32_t>& stereo_group_epoch_places(CanonGraph& graph);
// Whoever changes the classes other than through a refinement that
// reports the atoms it moves, or gives the graph other groups, forgets what
// was kept of the groups' classes.
inline void forget_stereo_group_sets(CanonGraph& graph) {
  graph.stereo_group_classes.forget();
  graph.stereo_group_places_epoch = 0;
  graph.stereo_group_pair_epoch = 0;
  graph.stereo_group_pair_orders.clear();
}

int32_t ring_stereo_neighbor_code(const CanonGraph& graph, uint32_t atom);

// Whether the atom is a member of an "or" or "and" group.
bool reads_relative_configuration(const CanonGraph& graph, uint32_t atom);

// (neighbour class, parity code) per bond record, sorted.
std::vector<std::pair<uint64_t, uint32_t>> neighbor_swap_codes(const CanonGraph& graph, uint32_t atom);

// The integer atom property "_CanonicalRankingNumber" of the atom's row, 0
// when absent.
std::expected<int32_t, CanonicalRankError> non_stereo_rank(const CanonGraph& graph, size_t atom_index);

}  // namespace brevantis::canon
