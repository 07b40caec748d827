#include "ringdecomposer/shortest_paths.hpp"

#include <algorithm>
#include <numeric>

#include "ringdecomposer/local_adjacency.hpp"
#include "support/fatal.hpp"

namespace brevantis::ringdecomposer {

namespace {

// Position of each node in the (degree, index) order.
std::vector<size_t> node_ranks(const RingGraph& graph) {
  const size_t n = graph.node_count();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const size_t da = graph.degree(a);
    const size_t db = graph.degree(b);
    return da != db ? da < db : a < b;
  });
  std::vector<size_t> rank(n);
  for (size_t i = 0; i < n; ++i) rank[order[i]] = i;
  return rank;
}

size_t chain_edge(const RingGraph& graph, size_t a, size_t b) {
  std::optional<size_t> e = graph.find_edge(a, b);
  if (!e) fatal("ring decomposer: shortest-path chain step is not an edge");
  return *e;
}

// Marks the edges of the predecessor chain from v back to r.
void mark_chain(size_t r, size_t v, const OptionalIndexTable& pred, const RingGraph& graph,
                std::vector<uint8_t>& prototype) {
  while (v != r) {
    if (!pred.has(r, v)) fatal("ring decomposer: predecessor chain does not reach its root");
    const size_t u = pred.at(r, v);
    prototype[chain_edge(graph, v, u)] = 1;
    v = u;
  }
}

// paths_meet_only_at_root with reusable marks: stamps avoid clearing per call.
class ChainMeet {
 public:
  explicit ChainMeet(size_t n) : mark_(n, 0) {}

  bool only_at_root(size_t r, size_t a, size_t b, const OptionalIndexTable& pred) {
    ++stamp_;
    for (size_t v = a;; v = step(r, v, pred)) {
      mark_[v] = stamp_;
      if (v == r) break;
    }
    size_t common = 0;
    for (size_t v = b;; v = step(r, v, pred)) {
      if (mark_[v] == stamp_ && ++common > 1) return false;
      if (v == r) break;
    }
    return common == 1;
  }

 private:
  static size_t step(size_t r, size_t v, const OptionalIndexTable& pred) {
    if (!pred.has(r, v)) fatal("ring decomposer: predecessor chain does not reach its root");
    return pred.at(r, v);
  }

  std::vector<size_t> mark_;
  size_t stamp_ = 0;
};

}  // namespace

ShortestPathTables shortest_path_tables(const RingGraph& graph) {
  const size_t n = graph.node_count();
  const LocalAdjacency adj(graph);
  const std::vector<size_t> rank = node_ranks(graph);
  ShortestPathTables t{OptionalIndexTable(n), OptionalIndexTable(n), BoolTable(n)};

  std::vector<size_t> queue(n);
  std::vector<size_t> discovered(n, 0);
  size_t stamp = 0;

  // Restricted searches: only through nodes ordered before the root.
  for (size_t r = 0; r < n; ++r) {
    t.distance.set(r, r, 0);
    t.predecessor.set(r, r, r);
    discovered[r] = ++stamp;
    size_t head = 0;
    size_t tail = 0;
    queue[tail++] = r;
    while (head < tail) {
      const size_t u = queue[head++];
      for (RingNeighbor nb : adj.of(u)) {
        const size_t z = nb.node;
        if (rank[z] >= rank[r] || discovered[z] == stamp) continue;
        t.predecessor.set(r, z, u);
        t.distance.set(r, z, t.distance.at(r, u) + 1);
        discovered[z] = stamp;
        queue[tail++] = z;
        t.reachable.set(r, z, true);
      }
    }
  }

  // Full searches: fix every distance the restriction made too long.
  for (size_t r = 0; r < n; ++r) {
    discovered[r] = ++stamp;
    size_t head = 0;
    size_t tail = 0;
    queue[tail++] = r;
    while (head < tail) {
      const size_t u = queue[head++];
      for (RingNeighbor nb : adj.of(u)) {
        const size_t z = nb.node;
        if (discovered[z] == stamp) continue;
        const size_t g = t.distance.at(r, u) + 1;
        if (!t.distance.has(r, z) || t.distance.at(r, z) > g) {
          t.reachable.set(r, z, false);
          t.predecessor.set(r, z, u);
          t.distance.set(r, z, g);
        }
        discovered[z] = stamp;
        queue[tail++] = z;
      }
    }
  }
  return t;
}

CycleFamilySearch cycle_family_prototypes(const RingGraph& graph, const ShortestPathTables& tables) {
  const size_t n = graph.node_count();
  const size_t m = graph.edge_count();
  const LocalAdjacency adj(graph);
  const std::vector<size_t> rank = node_ranks(graph);
  const OptionalIndexTable& pred = tables.predecessor;
  const OptionalIndexTable& dist = tables.distance;
  const BoolTable& reach = tables.reachable;

  CycleFamilySearch out{DirectedPaths(n), {}};
  ChainMeet meet(n);
  // Per root: the predecessors S of each node of Vr (a slice of `preds`), and
  // whether the node's list holds the root itself.
  std::vector<size_t> preds;
  std::vector<size_t> preds_begin(n);
  std::vector<size_t> preds_end(n);
  std::vector<uint8_t> lists_root(n);

  for (size_t r = 0; r < n; ++r) {
    preds.clear();
    std::fill(preds_begin.begin(), preds_begin.end(), 0);
    std::fill(preds_end.begin(), preds_end.end(), 0);
    std::fill(lists_root.begin(), lists_root.end(), 0);

    for (size_t y = 0; y < n; ++y) {
      if (!reach.get(r, y)) continue;
      const size_t dy = dist.at(r, y);
      const size_t begin = preds.size();
      for (RingNeighbor nb : adj.of(y)) {
        const size_t z = nb.node;
        if (!reach.get(r, z)) continue;
        const size_t dz = dist.at(r, z);
        if (dz + 1 == dy) {
          preds.push_back(z);
        } else if (dz != dy + 1 && rank[z] < rank[y] && meet.only_at_root(r, y, z, pred)) {
          RingCycleFamily f{dy + dz + 1, r, y, z, std::nullopt, std::vector<uint8_t>(m, 0), false};
          mark_chain(r, y, pred, graph, f.prototype);
          mark_chain(r, z, pred, graph, f.prototype);
          f.prototype[nb.edge] = 1;
          out.cycle_families.push_back(std::move(f));
        }
        if (dz == 1) lists_root[z] = 1;
      }
      preds_begin[y] = begin;
      preds_end[y] = preds.size();

      for (size_t k = begin; k < preds.size(); ++k) {
        for (size_t j = k + 1; j < preds.size(); ++j) {
          const size_t p = preds[k];
          const size_t q = preds[j];
          if (!meet.only_at_root(r, p, q, pred)) continue;
          RingCycleFamily f{dist.at(r, p) + dist.at(r, q) + 2, r, p, q, y, std::vector<uint8_t>(m, 0), false};
          mark_chain(r, p, pred, graph, f.prototype);
          mark_chain(r, q, pred, graph, f.prototype);
          f.prototype[chain_edge(graph, p, y)] = 1;
          f.prototype[chain_edge(graph, q, y)] = 1;
          out.cycle_families.push_back(std::move(f));
        }
      }
    }

    // A node one step from r has no predecessor other than r, and a farther
    // one never lists r, so the two kinds of list never mix.
    for (size_t v = 0; v < n; ++v) {
      if (lists_root[v] != 0) {
        out.directed_paths.append(r);
      } else {
        for (size_t k = preds_begin[v]; k < preds_end[v]; ++k) out.directed_paths.append(preds[k]);
      }
      out.directed_paths.close_list();
    }
  }
  return out;
}

bool paths_meet_only_at_root(size_t r, size_t a, size_t b, const OptionalIndexTable& predecessor) {
  ChainMeet meet(predecessor.size());
  return meet.only_at_root(r, a, b, predecessor);
}

}  // namespace brevantis::ringdecomposer
