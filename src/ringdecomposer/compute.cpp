#include "ringdecomposer/compute.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ringdecomposer/component_memo.hpp"
#include "ringdecomposer/shortest_paths.hpp"
#include "support/fatal.hpp"
#include "support/try.hpp"

namespace brevantis::ringdecomposer {

namespace {

constexpr size_t kNone = SIZE_MAX;
constexpr size_t kScratchLimit = size_t{1} << 16;

// The state of one node on the depth-first path of the biconnected split.
struct SplitFrame {
  size_t node;
  size_t parent;
  RingGraph::NeighborRange::iterator next;
  size_t child_edge;
};

// Per-thread scratch of one computation, kept between graphs.
struct ComputeScratch {
  std::vector<SplitFrame> frames;
  std::vector<size_t> discovery;
  std::vector<size_t> low;
  std::vector<size_t> edge_stack;
  std::vector<size_t> edge_component;
  std::vector<size_t> edges_in;
  std::vector<size_t> cyclic_index;
  std::vector<size_t> edge_offsets;
  std::vector<size_t> fill;
  std::vector<size_t> component_edges;
  std::vector<size_t> local;
  std::vector<size_t> numbered_in;
  std::vector<uint32_t> memo_key;
  ComponentOrder order;
  ComponentMemo memo;

  void release_if_large() {
    ringdecomposer::release_if_large(order.step_edges, kScratchLimit);
    ringdecomposer::release_if_large(frames, kScratchLimit);
    for (std::vector<size_t>* v : {&discovery, &low, &edge_stack, &edge_component, &edges_in, &cyclic_index,
                                   &edge_offsets, &fill, &component_edges, &local, &numbered_in}) {
      ringdecomposer::release_if_large(*v, kScratchLimit);
    }
  }
};

ComputeScratch& compute_scratch() {
  thread_local ComputeScratch scratch;
  return scratch;
}

RingDecomposition acyclic(RingGraph graph) { return RingDecomposition{std::move(graph), {}, 0.0, {}}; }

struct SplitCounts {
  size_t components = 0;  // biconnected components
  size_t trees = 0;       // connected components, isolated nodes included
};

// Splits into `edge_component` (one entry per edge, components numbered from
// 1 in the order the depth-first search closes them) and counts the
// biconnected and the connected components.
SplitCounts split_biconnected(const RingGraph& graph, std::vector<size_t>& edge_component,
                              ComputeScratch& s) {
  const size_t n = graph.node_count();
  const size_t m = graph.edge_count();
  edge_component.assign(m, 0);
  s.discovery.assign(n, 0);
  s.low.resize(n);
  // Every edge is pushed once: tree edges on the way down, back edges from
  // their lower end.
  s.edge_stack.resize(m);
  s.frames.resize(n);
  size_t* const discovery = s.discovery.data();
  size_t* const low = s.low.data();
  size_t* const edge_stack = s.edge_stack.data();
  size_t* const component_of = edge_component.data();
  SplitFrame* const frames = s.frames.data();
  const RingGraph::NeighborRange::iterator end(&graph, SIZE_MAX);
  SplitCounts counts;
  size_t top = 0;
  size_t timer = 0;

  // One frame per node on the depth-first path: the recursion's locals.
  for (size_t start = 0; start < n; ++start) {
    if (discovery[start] != 0) continue;
    ++counts.trees;
    size_t depth = 0;
    discovery[start] = low[start] = ++timer;
    frames[0] = {start, kNone, graph.adjacency(start).begin(), kNone};
    for (;;) {
      SplitFrame& f = frames[depth];
      const size_t u = f.node;
      bool descended = false;
      while (f.next != end) {
        const RingNeighbor nb = *f.next;
        ++f.next;
        const size_t v = nb.node;
        if (discovery[v] == 0) {
          edge_stack[top++] = nb.edge;
          f.child_edge = nb.edge;
          discovery[v] = low[v] = ++timer;
          frames[++depth] = {v, u, graph.adjacency(v).begin(), kNone};
          descended = true;
          break;
        }
        if (v != f.parent && discovery[v] < discovery[u]) {
          edge_stack[top++] = nb.edge;
          low[u] = std::min(low[u], discovery[v]);
        }
      }
      if (descended) continue;
      // u is done: its parent folds its low value in and closes the
      // component hanging from the edge to u when nothing in u's subtree
      // reaches above the parent.
      if (depth == 0) break;
      SplitFrame& p = frames[--depth];
      low[p.node] = std::min(low[p.node], low[u]);
      if (low[u] >= discovery[p.node]) {
        ++counts.components;
        for (;;) {
          const size_t e = edge_stack[--top];
          component_of[e] = counts.components;
          if (e == p.child_edge) break;
        }
      }
    }
  }
  return counts;
}

}  // namespace

ComponentMemo::Entry* remembered_component(const RingGraph& local_graph) {
  const size_t nodes = local_graph.node_count();
  if (!ComponentMemo::fits(nodes, local_graph.edge_count())) return nullptr;
  ComputeScratch& s = compute_scratch();
  std::vector<uint32_t>& key = s.memo_key;
  key.clear();
  key.push_back(static_cast<uint32_t>(nodes));
  for (const RingEdge& edge : local_graph.edges()) {
    key.push_back(static_cast<uint32_t>(edge.from));
    key.push_back(static_cast<uint32_t>(edge.to));
  }
  return s.memo.find(key);
}

BiconnectedSplit biconnected_components(const RingGraph& graph) {
  BiconnectedSplit out;
  out.component_count = split_biconnected(graph, out.edge_component, compute_scratch()).components;
  return out;
}

std::expected<RingDecomposition, RingDecomposerError> compute(RingGraph graph) {
  const size_t n = graph.node_count();
  const size_t m = graph.edge_count();
  if (n == 0) return std::unexpected(RingDecomposerError::EmptyGraph{});
  ComputeScratch& s = compute_scratch();
  std::vector<size_t>& edge_component = s.edge_component;
  const SplitCounts split = split_biconnected(graph, edge_component, s);
  if (n == m + split.trees) {
    s.release_if_large();
    return acyclic(std::move(graph));
  }
  const size_t component_count = split.components;
  // Components with more than one edge carry cycles; number them in id order.
  std::vector<size_t>& edges_in = s.edges_in;
  edges_in.assign(component_count + 1, 0);
  for (size_t c : edge_component) ++edges_in[c];
  std::vector<size_t>& cyclic_index = s.cyclic_index;
  cyclic_index.assign(component_count + 1, kNone);
  size_t cyclic_count = 0;
  for (size_t c = 1; c <= component_count; ++c) {
    if (edges_in[c] > 1) cyclic_index[c] = cyclic_count++;
  }
  if (cyclic_count == 0) return acyclic(std::move(graph));

  // The edges of cyclic component k, ascending, as compressed rows.
  std::vector<size_t>& offsets = s.edge_offsets;
  offsets.assign(cyclic_count + 1, 0);
  for (size_t c = 1; c <= component_count; ++c) {
    if (cyclic_index[c] != kNone) offsets[cyclic_index[c] + 1] = edges_in[c];
  }
  for (size_t k = 0; k < cyclic_count; ++k) offsets[k + 1] += offsets[k];
  std::vector<size_t>& fill = s.fill;
  fill.assign(offsets.begin(), offsets.end() - 1);
  std::vector<size_t>& local = s.local;
  local.resize(n);
  std::vector<size_t>& component_edges = s.component_edges;
  component_edges.resize(offsets.back());
  for (size_t e = 0; e < m; ++e) {
    const size_t k = cyclic_index[edge_component[e]];
    if (k != kNone) component_edges[fill[k]++] = e;
  }

  RingDecomposition result{std::move(graph), {}, 0.0, {}};
  result.components.reserve(cyclic_count);
  // The cycle space's dimension; a hint for the family count.
  result.urfs.reserve(m + split.trees - n);
  std::vector<size_t>& numbered_in = s.numbered_in;
  numbered_in.assign(n, kNone);
  double total = 0.0;
  for (size_t k = 0; k < cyclic_count; ++k) {
    RingComponent comp;
    comp.original_edges.assign(component_edges.begin() + static_cast<std::ptrdiff_t>(offsets[k]),
                               component_edges.begin() + static_cast<std::ptrdiff_t>(offsets[k + 1]));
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
    const size_t nodes = comp.original_nodes.size();
    const size_t edges = comp.original_edges.size();
    const bool memo_fits = ComponentMemo::fits(nodes, edges);
    std::vector<uint32_t>& key = s.memo_key;
    if (memo_fits) {
      key.clear();
      key.push_back(static_cast<uint32_t>(nodes));
      for (size_t e : comp.original_edges) {
        const RingEdge& edge = result.graph.edge(e);
        const size_t a = local[edge.from];
        const size_t b = local[edge.to];
        key.push_back(static_cast<uint32_t>(std::min(a, b)));
        key.push_back(static_cast<uint32_t>(std::max(a, b)));
      }
      if (const ComponentMemo::Entry* seen = s.memo.find(key)) {
        total += seen->relevant_cycles;
        if (!std::isfinite(total)) return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
        for (const RingFamily& family : seen->families) {
          RingFamily mapped;
          mapped.nodes.reserve(family.nodes.size());
          mapped.edges.reserve(family.edges.size());
          for (size_t v : family.nodes) mapped.nodes.push_back(comp.original_nodes[v]);
          for (size_t e : family.edges) mapped.edges.push_back(comp.original_edges[e]);
          result.urfs.push_back(std::move(mapped));
        }
        result.components.push_back(std::move(comp));
        result.components.back().core = seen->core;
        continue;
      }
    }

    std::shared_ptr<ComponentCore> core = std::make_shared<ComponentCore>();
    core->graph = RingGraph(nodes);
    core->graph.reserve(edges);
    for (size_t e : comp.original_edges) {
      const RingEdge& edge = result.graph.edge(e);
      if (!core->graph.add_edge(local[edge.from], local[edge.to])) {
        fatal("ring decomposer: component graph refused an edge of the input graph");
      }
    }

    s.order.assign(core->graph);
    ShortestPathTables tables = shortest_path_tables(core->graph, s.order);
    CycleFamilySearch search = cycle_family_prototypes(core->graph, tables, s.order);
    core->predecessor = std::move(tables.predecessor);
    core->distance = std::move(tables.distance);
    core->reachable = std::move(tables.reachable);
    core->directed_paths = std::move(search.directed_paths);
    core->cycle_families = std::move(search.cycle_families);

    const size_t first_family = result.urfs.size();
    const double count =
        BV_TRY(classify_families(*core, comp.original_nodes, comp.original_edges, result.urfs));
    comp.core = std::move(core);
    if (memo_fits) {
      // Back to local numbering: `local` holds the nodes' local ids and the
      // component's original edges ascend.
      ComponentMemo::Entry entry;
      entry.core = comp.core;
      entry.relevant_cycles = count;
      for (size_t f = first_family; f < result.urfs.size(); ++f) {
        RingFamily family = result.urfs[f];
        for (size_t& v : family.nodes) v = local[v];
        for (size_t& e : family.edges) {
          e = static_cast<size_t>(std::ranges::lower_bound(comp.original_edges, e) -
                                  comp.original_edges.begin());
        }
        entry.families.push_back(std::move(family));
      }
      s.memo.insert(key, std::move(entry));
    }
    total += count;
    if (!std::isfinite(total)) return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
    result.components.push_back(std::move(comp));
  }
  s.release_if_large();
  result.relevant_cycle_count = total;
  return result;
}

}  // namespace brevantis::ringdecomposer
