#include "kekulize/search_scratch.hpp"

// A fused system in which every candidate has exactly one candidate
// neighbour across an aromatic bond has one Kekulé form, and the matching
// run reaches it in any visiting order: each candidate it visits has that
// one neighbour as its only option (the neighbour, having no other, is still
// unpaired), so the run never holds a choice and never steps back. The form
// is then set without ranking the atoms. Without wedged bonds and dummy
// atoms only.

namespace brevantis::kekulize::detail {
namespace {

// The one bond to a candidate neighbour, or none where there are none or
// several. Candidate marks are set for the system's atoms only.
std::optional<size_t> only_partner_bond(const KekuleSearch& s, const std::vector<Flag>& marked, size_t atom) {
  std::optional<size_t> found;
  for (const auto& e : s.rows.adjacency.neighbors(atom)) {
    if (!is_set(marked[e.neighbor.value]) || !s.rows.bonds[e.bond.value].is_aromatic) continue;
    if (found) return std::nullopt;
    found = e.bond.value;
  }
  return found;
}

}  // namespace

bool forced_pairing(const KekuleSearch& s, const SearchScratch& sc, rings::RingRow system) {
  const std::vector<Flag>& marked = sc.marked;
  bool any = false;
  for (size_t atom : system) {
    if (!is_set(marked[atom])) continue;
    if (!only_partner_bond(s, marked, atom)) return false;
    any = true;
  }
  if (!any) return false;
  for (size_t atom : system) {
    if (is_set(marked[atom])) set_double(s.rows.bonds[*only_partner_bond(s, marked, atom)]);
  }
  return true;
}

}  // namespace brevantis::kekulize::detail
