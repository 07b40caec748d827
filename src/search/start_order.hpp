#pragma once

// The order in which a search takes its query atoms when only the number of
// matches is asked: the matches found are the same whatever the order (only
// the order in which they are found differs), so the search may start at the
// query atom the target offers fewest candidates for and grow from there,
// which rejects most failing targets after a few candidates.

#include <cstdint>
#include <span>
#include <vector>

#include "model/query/query_graph.hpp"
#include "search/screen.hpp"

namespace brevantis::search::matcher {

// Target atoms that pass query atom `q`'s element requirement (all atoms
// when it has none).
inline uint32_t element_candidates(const screen::QueryScreen& query, const screen::TargetScreen& target,
                                   size_t q) {
  const int16_t e = query.atom_elements[q];
  if (e < 0 || static_cast<size_t>(e) >= screen::kElements) return target.atom_count;
  const int8_t aromatic = query.atom_aromatic[q];
  if (aromatic == 1) return target.aromatic_atoms[e];
  if (aromatic == 0) return uint32_t{target.element_atoms[e]} - target.aromatic_atoms[e];
  return target.element_atoms[e];
}

// Fills `order` with every query atom: each next atom is, among the unplaced
// neighbours of those placed, the one with fewest candidates (then the
// larger degree, then the lower index); a new connected piece starts at the
// unplaced atom chosen by the same rule.
inline void rarest_first_order(const model::query::QueryAdjacency& rows, const screen::QueryScreen& query,
                               const screen::TargetScreen& target, std::vector<uint32_t>& order,
                               std::vector<uint32_t>& cost, std::vector<uint8_t>& frontier) {
  const size_t n = rows.size();
  order.clear();
  // Per atom: its candidate count, or UINT32_MAX once placed.
  cost.resize(n);
  for (size_t q = 0; q < n; ++q) cost[q] = element_candidates(query, target, q);
  frontier.assign(n, 0);
  const auto better = [&](size_t a, size_t b) {
    if (cost[a] != cost[b]) return cost[a] < cost[b];
    return rows[a].size() > rows[b].size();
  };
  while (order.size() < n) {
    size_t best = n;
    bool from_frontier = false;
    for (size_t q = 0; q < n; ++q) {
      if (cost[q] == UINT32_MAX) continue;
      if (frontier[q] != 0 && !from_frontier) {
        best = q;
        from_frontier = true;
        continue;
      }
      if ((frontier[q] != 0) != from_frontier) continue;
      if (best == n || better(q, best)) best = q;
    }
    order.push_back(static_cast<uint32_t>(best));
    cost[best] = UINT32_MAX;
    for (auto [nbr, bond] : rows[best]) {
      (void)bond;
      if (nbr < n) frontier[nbr] = 1;
    }
  }
}

}  // namespace brevantis::search::matcher
