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

// The predecessor tree of one root over Vr: each node's step toward the root
// (the node and the edge) and its branch, the first step out of the root.
// The chains of a and b toward r share only r exactly when their lowest
// common ancestor is r, that is when their branches differ; labelling the
// branches once per root makes that test constant time.
class RootTree {
 public:
  explicit RootTree(size_t n) : branch_(n, 0), step_edge_(n, 0), order_(n), start_(n + 1) {}

  void build(size_t r, const RingGraph& graph, const ShortestPathTables& t) {
    root_ = r;
    const size_t n = branch_.size();
    // Nodes of Vr by ascending distance (a counting sort), so that every
    // node's predecessor is labelled before the node itself.
    std::fill(start_.begin(), start_.end(), 0);
    size_t members = 0;
    for (size_t v = 0; v < n; ++v) {
      if (t.reachable.get(r, v)) {
        ++start_[t.distance.at(r, v) + 1];
        ++members;
      }
    }
    for (size_t d = 1; d <= n; ++d) start_[d] += start_[d - 1];
    for (size_t v = 0; v < n; ++v) {
      if (t.reachable.get(r, v)) order_[start_[t.distance.at(r, v)]++] = v;
    }
    for (size_t i = 0; i < members; ++i) {
      const size_t v = order_[i];
      if (!t.predecessor.has(r, v)) fatal("ring decomposer: node of Vr without a predecessor");
      const size_t u = t.predecessor.at(r, v);
      std::optional<size_t> e = graph.find_edge(v, u);
      if (!e) fatal("ring decomposer: shortest-path chain step is not an edge");
      step_edge_[v] = *e;
      branch_[v] = u == r ? v : branch_[u];
    }
  }

  bool only_at_root(size_t a, size_t b) const { return branch_[a] != branch_[b]; }

  // Marks the edges of the chain from v back to the root.
  void mark_chain(size_t v, const OptionalIndexTable& pred, BitVector& prototype) const {
    while (v != root_) {
      prototype.set(step_edge_[v]);
      v = pred.at(root_, v);
    }
  }

 private:
  size_t root_ = 0;
  std::vector<size_t> branch_;
  std::vector<size_t> step_edge_;
  std::vector<size_t> order_;
  std::vector<size_t> start_;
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
  RootTree tree(n);
  // Per root: the predecessors S of each node of Vr (a slice of `preds`), and
  // whether the node's list holds the root itself.
  std::vector<RingNeighbor> preds;
  preds.reserve(2 * m);
  std::vector<size_t> preds_begin(n);
  std::vector<size_t> preds_end(n);
  std::vector<uint8_t> lists_root(n);

  for (size_t r = 0; r < n; ++r) {
    preds.clear();
    std::fill(preds_begin.begin(), preds_begin.end(), 0);
    std::fill(preds_end.begin(), preds_end.end(), 0);
    std::fill(lists_root.begin(), lists_root.end(), 0);

    tree.build(r, graph, tables);
    for (size_t y = 0; y < n; ++y) {
      if (!reach.get(r, y)) continue;
      const size_t dy = dist.at(r, y);
      const size_t begin = preds.size();
      for (RingNeighbor nb : adj.of(y)) {
        const size_t z = nb.node;
        if (!reach.get(r, z)) continue;
        const size_t dz = dist.at(r, z);
        if (dz + 1 == dy) {
          preds.push_back(nb);
        } else if (dz != dy + 1 && rank[z] < rank[y] && tree.only_at_root(y, z)) {
          RingCycleFamily f{dy + dz + 1, r, y, z, std::nullopt, BitVector(m), false};
          tree.mark_chain(y, pred, f.prototype);
          tree.mark_chain(z, pred, f.prototype);
          f.prototype.set(nb.edge);
          out.cycle_families.push_back(std::move(f));
        }
        if (dz == 1) lists_root[z] = 1;
      }
      preds_begin[y] = begin;
      preds_end[y] = preds.size();

      for (size_t k = begin; k < preds.size(); ++k) {
        for (size_t j = k + 1; j < preds.size(); ++j) {
          const size_t p = preds[k].node;
          const size_t q = preds[j].node;
          if (!tree.only_at_root(p, q)) continue;
          RingCycleFamily f{dist.at(r, p) + dist.at(r, q) + 2, r, p, q, y, BitVector(m), false};
          tree.mark_chain(p, pred, f.prototype);
          tree.mark_chain(q, pred, f.prototype);
          f.prototype.set(preds[k].edge);
          f.prototype.set(preds[j].edge);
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
        for (size_t k = preds_begin[v]; k < preds_end[v]; ++k) out.directed_paths.append(preds[k].node);
      }
      out.directed_paths.close_list();
    }
  }
  return out;
}

bool paths_meet_only_at_root(size_t r, size_t a, size_t b, const OptionalIndexTable& predecessor) {
  const auto step = [&](size_t v) {
    if (!predecessor.has(r, v)) fatal("ring decomposer: predecessor chain does not reach its root");
    return predecessor.at(r, v);
  };
  std::vector<uint8_t> on_chain(predecessor.size(), 0);
  for (size_t v = a;; v = step(v)) {
    on_chain[v] = 1;
    if (v == r) break;
  }
  size_t common = 0;
  for (size_t v = b;; v = step(v)) {
    if (on_chain[v] != 0 && ++common > 1) return false;
    if (v == r) break;
  }
  return common == 1;
}

}  // namespace brevantis::ringdecomposer
