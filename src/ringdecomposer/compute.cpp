#include "ringdecomposer/compute.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "ringdecomposer/shortest_paths.hpp"
#include "support/fatal.hpp"
#include "support/try.hpp"

namespace brevantis::ringdecomposer {

namespace {

constexpr size_t kNone = SIZE_MAX;

size_t connected_component_count(const RingGraph& graph) {
  // Union-find: the count is all that is needed here.
  std::vector<size_t> parent(graph.node_count());
  std::iota(parent.begin(), parent.end(), size_t{0});
  const auto find = [&](size_t v) {
    while (parent[v] != v) {
      parent[v] = parent[parent[v]];
      v = parent[v];
    }
    return v;
  };
  size_t count = graph.node_count();
  for (const RingEdge& e : graph.edges()) {
    const size_t a = find(e.from);
    const size_t b = find(e.to);
    if (a != b) {
      parent[a] = b;
      --count;
    }
  }
  return count;
}

RingDecomposition acyclic(RingGraph graph) { return RingDecomposition{std::move(graph), {}, 0.0, {}}; }

}  // namespace

BiconnectedSplit biconnected_components(const RingGraph& graph) {
  const size_t n = graph.node_count();
  BiconnectedSplit out{std::vector<size_t>(graph.edge_count(), 0), 0};
  std::vector<size_t> discovery(n, 0);
  std::vector<size_t> low(n, 0);
  std::vector<size_t> edge_stack;
  edge_stack.reserve(graph.edge_count());
  size_t timer = 0;

  // One frame per node on the depth-first path: the recursion's locals. A
  // frame with a pending child resumes by folding that child's low value in.
  struct Frame {
    size_t node;
    size_t parent;
    RingGraph::NeighborRange::iterator next;
    size_t child;
    size_t child_edge;
  };
  std::vector<Frame> frames;
  frames.reserve(std::min<size_t>(n, 64));
  const auto enter = [&](size_t node, size_t parent) {
    discovery[node] = low[node] = ++timer;
    frames.push_back({node, parent, graph.adjacency(node).begin(), kNone, kNone});
  };

  for (size_t start = 0; start < n; ++start) {
    if (discovery[start] != 0) continue;
    enter(start, kNone);
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.child != kNone) {
        const size_t v = f.child;
        f.child = kNone;
        low[f.node] = std::min(low[f.node], low[v]);
        if (low[v] >= discovery[f.node]) {
          ++out.component_count;
          for (;;) {
            const size_t e = edge_stack.back();
            edge_stack.pop_back();
            out.edge_component[e] = out.component_count;
            if (e == f.child_edge) break;
          }
        }
      }
      const auto end = graph.adjacency(f.node).end();
      bool descended = false;
      while (f.next != end) {
        const RingNeighbor nb = *f.next;
        ++f.next;
        if (discovery[nb.node] == 0) {
          edge_stack.push_back(nb.edge);
          f.child = nb.node;
          f.child_edge = nb.edge;
          enter(nb.node, f.node);  // invalidates f
          descended = true;
          break;
        }
        if (nb.node != f.parent && discovery[nb.node] < discovery[f.node]) {
          edge_stack.push_back(nb.edge);
          low[f.node] = std::min(low[f.node], discovery[nb.node]);
        }
      }
      if (!descended) frames.pop_back();
    }
  }
  return out;
}

std::expected<RingDecomposition, RingDecomposerError> compute(RingGraph graph) {
  const size_t n = graph.node_count();
  const size_t m = graph.edge_count();
  if (n == 0) return std::unexpected(RingDecomposerError::EmptyGraph{});
  if (n == m + connected_component_count(graph)) return acyclic(std::move(graph));

  const BiconnectedSplit split = biconnected_components(graph);
  // Components with more than one edge carry cycles; number them in id order.
  std::vector<size_t> edges_in(split.component_count + 1, 0);
  for (size_t c : split.edge_component) ++edges_in[c];
  std::vector<size_t> cyclic_index(split.component_count + 1, kNone);
  size_t cyclic_count = 0;
  for (size_t c = 1; c <= split.component_count; ++c) {
    if (edges_in[c] > 1) cyclic_index[c] = cyclic_count++;
  }
  if (cyclic_count == 0) return acyclic(std::move(graph));

  std::vector<std::vector<size_t>> component_edges(cyclic_count);
  for (size_t e = 0; e < m; ++e) {
    const size_t k = cyclic_index[split.edge_component[e]];
    if (k != kNone) component_edges[k].push_back(e);
  }

  RingDecomposition result{std::move(graph), {}, 0.0, {}};
  result.components.reserve(cyclic_count);
  std::vector<size_t> local(n, 0);
  std::vector<size_t> numbered_in(n, kNone);
  double total = 0.0;
  for (size_t k = 0; k < cyclic_count; ++k) {
    RingComponent comp;
    comp.original_edges = std::move(component_edges[k]);
    comp.original_nodes.reserve(comp.original_edges.size());
    for (size_t e : comp.original_edges) {
      const RingEdge& edge = result.graph.edge(e);
      for (size_t v : {edge.from, edge.to}) {
        if (numbered_in[v] == k) continue;
        numbered_in[v] = k;
        local[v] = comp.original_nodes.size();
        comp.original_nodes.push_back(v);
      }
    }
    comp.graph = RingGraph(comp.original_nodes.size());
    comp.graph.reserve(comp.original_edges.size());
    for (size_t e : comp.original_edges) {
      const RingEdge& edge = result.graph.edge(e);
      if (!comp.graph.add_edge(local[edge.from], local[edge.to])) {
        fatal("ring decomposer: component graph refused an edge of the input graph");
      }
    }

    ShortestPathTables tables = shortest_path_tables(comp.graph);
    CycleFamilySearch search = cycle_family_prototypes(comp.graph, tables);
    comp.predecessor = std::move(tables.predecessor);
    comp.distance = std::move(tables.distance);
    comp.reachable = std::move(tables.reachable);
    comp.directed_paths = std::move(search.directed_paths);
    comp.cycle_families = std::move(search.cycle_families);

    const double count = BV_TRY(classify_families(comp, result.urfs));
    total += count;
    if (!std::isfinite(total)) return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
    result.components.push_back(std::move(comp));
  }
  result.relevant_cycle_count = total;
  return result;
}

}  // namespace brevantis::ringdecomposer
