#pragma once

// Which matches of one transform on one tautomer are applied. A match is
// an edit: the hydrogen leaves its first atom for its last, the matched
// bonds take new orders and the atoms new charges. Mappings that make the
// same edit are applied once. Mappings over the same atoms that make
// different edits (the hydrogen lands on the other end of a ring path, say)
// are all applied, so the result does not depend on which of them the
// search, and with it the atom order, happens to meet first.

#include <cstdint>
#include <span>
#include <vector>

#include "model/codes.hpp"
#include "model/topology.hpp"
#include "search/match_types.hpp"
#include "tautomers/transform.hpp"

namespace brevantis::tautomers {

// At most this many distinct sets of matched atoms of one transform are
// taken on one tautomer, the first ones the search meets.
inline constexpr uint64_t kMaxTransformAtomSets = 1000;

// The search behind the transform matches: every mapping, none merged by
// the matcher, so that `distinct_edits` sees each edit.
search::SubstructMatchParams transform_match_params();

// The order the i-th matched bond takes: the transform's code, or single
// and double swapped where it gives none.
model::BondOrder edited_bond_order(const TautomerTransform& transform, size_t i, model::BondOrder current);

// The mappings (target atoms in query-atom order, as the search found them)
// that make an edit of their own, over the first `max_atom_sets` atom sets,
// in the order found.
std::vector<std::vector<int64_t>> distinct_edits(std::vector<std::vector<int64_t>> maps,
                                                 const model::TopologyBlock& target,
                                                 const TautomerTransform& transform, uint64_t max_atom_sets);

// The mappings ordered by the canonical ranks of their atoms, taken in
// query-atom order; `ranks` has one entry per atom of the target. The
// products of the matches depend on the order they are applied in (their
// stereo is settled against the atoms and bonds the earlier ones touched,
// and a limit may stop them midway): this order does not follow the atom
// order.
void order_by_ranks(std::vector<std::vector<int64_t>>& maps, std::span<const int64_t> ranks);

}  // namespace brevantis::tautomers
