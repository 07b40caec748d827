#include "paths/cycle_bounds.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace brevantis::paths {
namespace {

constexpr uint32_t kUnseen = UINT32_MAX;

// Both bounds over one neighbour walk: `neighbours(a, visit)` calls
// `visit(atom, bond)` for each bond at `a`.
template <class Neighbours>
CycleBounds bounds(size_t n, size_t bond_count, const Neighbours& neighbours) {
  CycleBounds out;
  // Shortest cycle: a breadth-first search from every atom, to the depth
  // at which the tracked cycles close. A bond that meets an atom already
  // reached (other than by the bond itself) closes a walk of that length,
  // which holds a cycle no longer; from an atom on a shortest cycle the
  // walk is that cycle.
  constexpr uint32_t depth = CycleBounds::kLongestTracked / 2;
  std::vector<uint32_t> dist(n, kUnseen), via(n, kUnseen), queue, reached;
  for (size_t root = 0; root < n; ++root) {
    queue.assign(1, static_cast<uint32_t>(root));
    reached.assign(1, static_cast<uint32_t>(root));
    dist[root] = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
      const uint32_t u = queue[head];
      neighbours(u, [&](size_t w, size_t bond) {
        if (w == u || w >= n || bond == via[u]) return;
        if (dist[w] != kUnseen) {
          const uint32_t length = dist[u] + dist[w] + 1;
          if (length <= CycleBounds::kLongestTracked) out.shortest_cycle = std::min(out.shortest_cycle, length);
          return;
        }
        dist[w] = dist[u] + 1;
        via[w] = static_cast<uint32_t>(bond);
        reached.push_back(static_cast<uint32_t>(w));
        if (dist[w] < depth + 1) queue.push_back(static_cast<uint32_t>(w));
      });
    }
    for (uint32_t a : reached) dist[a] = kUnseen, via[a] = kUnseen;
  }

  // Bridges by the lowest entry time reachable from each subtree, over an
  // explicit stack; then the pieces the other bonds join.
  std::vector<uint32_t> entry(n, kUnseen), low(n, 0), parent_bond(n, kUnseen), cursor(n, 0);
  std::vector<uint8_t> bridge(bond_count, 0);
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> rows(n);
  for (size_t a = 0; a < n; ++a)
    neighbours(a, [&](size_t w, size_t bond) {
      if (w != a && w < n && bond < bond_count) rows[a].emplace_back(static_cast<uint32_t>(w), static_cast<uint32_t>(bond));
    });
  uint32_t clock = 0;
  std::vector<uint32_t> stack;
  for (size_t start = 0; start < n; ++start) {
    if (entry[start] != kUnseen) continue;
    entry[start] = low[start] = clock++;
    stack.assign(1, static_cast<uint32_t>(start));
    while (!stack.empty()) {
      const uint32_t u = stack.back();
      if (cursor[u] < rows[u].size()) {
        const auto [w, bond] = rows[u][cursor[u]++];
        if (bond == parent_bond[u]) continue;
        if (entry[w] == kUnseen) {
          entry[w] = low[w] = clock++;
          parent_bond[w] = bond;
          stack.push_back(w);
        } else {
          low[u] = std::min(low[u], entry[w]);
        }
        continue;
      }
      stack.pop_back();
      if (stack.empty()) continue;
      const uint32_t p = stack.back();
      low[p] = std::min(low[p], low[u]);
      if (low[u] > entry[p]) bridge[parent_bond[u]] = 1;
    }
  }
  std::vector<uint32_t> piece(n);
  std::iota(piece.begin(), piece.end(), 0u);
  const auto find = [&](uint32_t a) {
    while (piece[a] != a) a = piece[a] = piece[piece[a]];
    return a;
  };
  std::vector<uint8_t> on_cycle(n, 0);
  for (size_t a = 0; a < n; ++a)
    for (const auto& [w, bond] : rows[a]) {
      if (bridge[bond]) continue;
      on_cycle[a] = 1;
      piece[find(static_cast<uint32_t>(a))] = find(w);
    }
  std::vector<uint32_t> size(n, 0);
  for (size_t a = 0; a < n; ++a)
    if (on_cycle[a]) out.largest_cyclic_piece = std::max(out.largest_cyclic_piece, ++size[find(static_cast<uint32_t>(a))]);
  return out;
}

}  // namespace

CycleBounds cycle_bounds(const model::TopologyBlock& topology) {
  const model::Adjacency& adjacency = topology.adjacency();
  return bounds(topology.atom_count(), topology.bond_count(), [&](size_t a, auto&& visit) {
    for (const model::AdjacencyEntry& e : adjacency.neighbors(a)) visit(e.neighbor.value, e.bond.value);
  });
}

CycleBounds cycle_bounds(const model::query::QueryGraph& graph) {
  return bounds(graph.atoms.size(), graph.bonds.size(), [&](size_t a, auto&& visit) {
    if (a >= graph.adjacency.size()) return;
    for (const auto& [w, bond] : graph.adjacency[a]) visit(w, bond);
  });
}

}  // namespace brevantis::paths
