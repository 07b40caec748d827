#include "ringdecomposer/compute.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <utility>

#include "ringdecomposer/component_memo.hpp"
#include "ringdecomposer/shortest_paths.hpp"
#include "support/fatal.hpp"
#include "support/try.hpp"

namespace brevantis::ringdecomposer {

namespace {

constexpr size_t kScratchLimit = size_t{1} << 16;
constexpr uint32_t kNoEdge = UINT32_MAX;
// Spare records kept for the next decomposition; more are let go.
constexpr size_t kSpareLimit = 64;

// The state of one node on the depth-first path of the biconnected split.
struct SplitFrame {
  uint32_t node;
  uint32_t parent_edge;
  uint32_t child_edge;
  size_t next_half;
};

// Per-thread scratch of one computation, kept between graphs.
struct ComputeScratch {
  std::vector<SplitFrame> frames;
  std::vector<uint32_t> discovery;
  std::vector<uint32_t> low;
  std::vector<uint32_t> edge_stack;
  std::vector<uint32_t> edge_component;
  std::vector<uint32_t> edges_in;
  std::vector<uint32_t> cyclic_index;
  std::vector<uint32_t> edge_offsets;
  std::vector<uint32_t> fill;
  std::vector<uint32_t> component_edges;
  std::vector<uint32_t> local;
  std::vector<uint32_t> numbered_in;
  std::vector<uint32_t> memo_key;
  std::vector<ComponentMemo::Entry*> remembered;
  // Families of a component computed afresh, before they take their places.
  std::vector<RingFamily> fresh;
  // Records a decomposition no longer needed, with their storage, for the
  // next one to fill.
  std::vector<RingComponent> spare_components;
  std::vector<RingFamily> spare_families;
  ComponentOrder order;
  ComponentMemo memo;

  // Only a graph this large can have grown a vector past the limit.
  static bool may_have_grown(size_t n, size_t m) { return 4 * (n + m) + 8 > kScratchLimit; }

  void release_if_large() {
    ringdecomposer::release_if_large(order.step_edges, kScratchLimit);
    ringdecomposer::release_if_large(frames, kScratchLimit);
    for (std::vector<uint32_t>* v :
         {&discovery, &low, &edge_stack, &edge_component, &edges_in, &cyclic_index, &edge_offsets, &fill,
          &component_edges, &local, &numbered_in, &memo_key}) {
      ringdecomposer::release_if_large(*v, kScratchLimit);
    }
  }
};

ComputeScratch& compute_scratch() {
  thread_local ComputeScratch scratch;
  return scratch;
}

// Record `i` of `v`, reusing an existing or spare record with its storage.
template <class T>
T& slot(std::vector<T>& v, size_t i, std::vector<T>& spare) {
  if (i < v.size()) return v[i];
  if (spare.empty()) return v.emplace_back();
  v.push_back(std::move(spare.back()));
  spare.pop_back();
  return v.back();
}

bool small(const RingComponent& c) {
  return c.original_nodes.capacity() + c.original_edges.capacity() <= kScratchLimit;
}
bool small(const RingFamily& f) { return f.nodes.capacity() + f.edges.capacity() <= kScratchLimit; }

// Shortens `v` to `used` records, keeping the dropped ones as spares.
template <class T>
void trim(std::vector<T>& v, size_t used, std::vector<T>& spare) {
  while (v.size() > used) {
    if (spare.size() < kSpareLimit && small(v.back())) {
      spare.push_back(std::move(v.back()));
      if constexpr (std::is_same_v<T, RingComponent>) spare.back().core.reset();
    }
    v.pop_back();
  }
}

void acyclic(RingDecomposition& d, ComputeScratch& s) {
  trim(d.components, 0, s.spare_components);
  trim(d.urfs, 0, s.spare_families);
  d.relevant_cycle_count = 0.0;
}

struct SplitCounts {
  size_t components = 0;  // biconnected components
  size_t trees = 0;       // connected components, isolated nodes included
};

// Splits into `s.edge_component` (one entry per edge, components numbered
// from 1 in the order the depth-first search closes them) and counts the
// biconnected and the connected components.
SplitCounts split_biconnected(const RingGraph& graph, ComputeScratch& s) {
  const size_t n = graph.node_count();
  const size_t m = graph.edge_count();
  s.edge_component.assign(m, 0);
  s.discovery.assign(n, 0);
  s.low.resize(n);
  // Every edge is pushed once: tree edges on the way down, back edges from
  // their lower end.
  s.edge_stack.resize(m);
  s.frames.resize(n);
  uint32_t* const discovery = s.discovery.data();
  uint32_t* const low = s.low.data();
  uint32_t* const edge_stack = s.edge_stack.data();
  uint32_t* const component_of = s.edge_component.data();
  SplitFrame* const frames = s.frames.data();
  SplitCounts counts;
  size_t top = 0;
  uint32_t timer = 0;

  // One frame per node on the depth-first path: the recursion's locals.
  for (size_t start = 0; start < n; ++start) {
    if (discovery[start] != 0) continue;
    ++counts.trees;
    discovery[start] = low[start] = ++timer;
    const size_t first = graph.first_half(start);
    if (first == RingGraph::kNoHalf) continue;
    size_t depth = 0;
    frames[0] = {static_cast<uint32_t>(start), kNoEdge, kNoEdge, first};
    for (;;) {
      SplitFrame& f = frames[depth];
      const uint32_t u = f.node;
      size_t half = f.next_half;
      bool descended = false;
      while (half != RingGraph::kNoHalf) {
        const auto edge = static_cast<uint32_t>(half / 2);
        const size_t v = graph.half_target(half);
        half = graph.next_half(half);
        if (discovery[v] == 0) {
          f.next_half = half;
          edge_stack[top++] = edge;
          f.child_edge = edge;
          discovery[v] = low[v] = ++timer;
          frames[++depth] = {static_cast<uint32_t>(v), edge, kNoEdge, graph.first_half(v)};
          descended = true;
          break;
        }
        // In a simple graph the parent is reached only through the tree edge.
        if (edge != f.parent_edge && discovery[v] < discovery[u]) {
          edge_stack[top++] = edge;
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
          const uint32_t e = edge_stack[--top];
          component_of[e] = static_cast<uint32_t>(counts.components);
          if (e == p.child_edge) break;
        }
      }
    }
  }
  return counts;
}

}  // namespace

std::span<ComponentMemo::Entry* const> remembered_components() { return compute_scratch().remembered; }

BiconnectedSplit biconnected_components(const RingGraph& graph) {
  ComputeScratch& s = compute_scratch();
  BiconnectedSplit out;
  out.component_count = split_biconnected(graph, s).components;
  out.edge_component.assign(s.edge_component.begin(), s.edge_component.end());
  return out;
}

std::expected<RingDecomposition, RingDecomposerError> compute(RingGraph graph) {
  RingDecomposition result{std::move(graph), {}, 0.0, {}};
  BV_TRY(compute_into(result));
  return result;
}

std::expected<void, RingDecomposerError> compute_into(RingDecomposition& result) {
  const RingGraph& graph = result.graph;
  const size_t n = graph.node_count();
  const size_t m = graph.edge_count();
  ComputeScratch& s = compute_scratch();
  s.remembered.clear();
  if (n == 0) return std::unexpected(RingDecomposerError::EmptyGraph{});
  // Tables below hold 32-bit node and edge numbers.
  if (n >= UINT32_MAX || m >= UINT32_MAX) throw std::bad_alloc();
  const SplitCounts split = split_biconnected(graph, s);
  if (n == m + split.trees) {
    if (ComputeScratch::may_have_grown(n, m)) s.release_if_large();
    acyclic(result, s);
    return {};
  }
  const size_t component_count = split.components;
  const uint32_t* const edge_component = s.edge_component.data();
  // Components with more than one edge carry cycles; number them in id order.
  std::vector<uint32_t>& edges_in = s.edges_in;
  edges_in.assign(component_count + 1, 0);
  for (size_t e = 0; e < m; ++e) ++edges_in[edge_component[e]];
  std::vector<uint32_t>& cyclic_index = s.cyclic_index;
  cyclic_index.assign(component_count + 1, kNoEdge);
  uint32_t cyclic_count = 0;
  for (size_t c = 1; c <= component_count; ++c) {
    if (edges_in[c] > 1) cyclic_index[c] = cyclic_count++;
  }
  if (cyclic_count == 0) {
    acyclic(result, s);
    return {};
  }

  // The edges of cyclic component k, ascending, as compressed rows.
  std::vector<uint32_t>& offsets = s.edge_offsets;
  offsets.assign(cyclic_count + 1, 0);
  for (size_t c = 1; c <= component_count; ++c) {
    if (cyclic_index[c] != kNoEdge) offsets[cyclic_index[c] + 1] = edges_in[c];
  }
  for (size_t k = 0; k < cyclic_count; ++k) offsets[k + 1] += offsets[k];
  std::vector<uint32_t>& fill = s.fill;
  fill.assign(offsets.begin(), offsets.end() - 1);
  s.local.resize(n);
  uint32_t* const local = s.local.data();
  std::vector<uint32_t>& component_edges = s.component_edges;
  component_edges.resize(offsets.back());
  for (size_t e = 0; e < m; ++e) {
    const uint32_t k = cyclic_index[edge_component[e]];
    if (k != kNoEdge) component_edges[fill[k]++] = static_cast<uint32_t>(e);
  }

  const std::span<const RingEdge> graph_edges = graph.edges();
  trim(result.components, cyclic_count, s.spare_components);
  // The cycle space's dimension; a hint for the family count.
  result.urfs.reserve(m + split.trees - n);
  size_t family_count = 0;
  s.numbered_in.assign(n, kNoEdge);
  uint32_t* const numbered_in = s.numbered_in.data();
  double total = 0.0;
  for (uint32_t k = 0; k < cyclic_count; ++k) {
    RingComponent& comp = slot(result.components, k, s.spare_components);
    comp.original_edges.assign(component_edges.begin() + offsets[k],
                               component_edges.begin() + offsets[k + 1]);
    comp.original_nodes.clear();
    for (size_t e : comp.original_edges) {
      const RingEdge& edge = graph_edges[e];
      for (size_t v : {edge.from, edge.to}) {
        if (numbered_in[v] == k) continue;
        numbered_in[v] = k;
        local[v] = static_cast<uint32_t>(comp.original_nodes.size());
        comp.original_nodes.push_back(v);
      }
    }
    const size_t nodes = comp.original_nodes.size();
    const size_t edges = comp.original_edges.size();
    const bool memo_fits = ComponentMemo::fits(nodes, edges);
    std::vector<uint32_t>& key = s.memo_key;
    if (memo_fits) {
      key.resize(1 + 2 * edges);
      uint32_t* out = key.data();
      *out++ = static_cast<uint32_t>(nodes);
      for (size_t e : comp.original_edges) {
        const RingEdge& edge = graph_edges[e];
        const uint32_t a = local[edge.from];
        const uint32_t b = local[edge.to];
        *out++ = std::min(a, b);
        *out++ = std::max(a, b);
      }
      if (ComponentMemo::Entry* seen = s.memo.find(key)) {
        s.remembered.push_back(seen);
        total += seen->relevant_cycles;
        if (!std::isfinite(total)) return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
        for (const RingFamily& family : seen->families) {
          RingFamily& mapped = slot(result.urfs, family_count++, s.spare_families);
          mapped.nodes.resize(family.nodes.size());
          mapped.edges.resize(family.edges.size());
          for (size_t i = 0; i < family.nodes.size(); ++i)
            mapped.nodes[i] = comp.original_nodes[family.nodes[i]];
          for (size_t i = 0; i < family.edges.size(); ++i)
            mapped.edges[i] = comp.original_edges[family.edges[i]];
        }
        comp.core = seen->core;
        continue;
      }
    }

    std::shared_ptr<ComponentCore> core = std::make_shared<ComponentCore>();
    core->graph = RingGraph(nodes);
    core->graph.reserve(edges);
    for (size_t e : comp.original_edges) {
      const RingEdge& edge = graph_edges[e];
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

    s.fresh.clear();
    const double count = BV_TRY(classify_families(*core, comp.original_nodes, comp.original_edges, s.fresh));
    comp.core = std::move(core);
    if (memo_fits) {
      // Back to local numbering: `local` holds the nodes' local ids and the
      // component's original edges ascend.
      ComponentMemo::Entry entry;
      entry.core = comp.core;
      entry.relevant_cycles = count;
      for (const RingFamily& fresh : s.fresh) {
        RingFamily family = fresh;
        for (size_t& v : family.nodes) v = local[v];
        for (size_t& e : family.edges) {
          e = static_cast<size_t>(std::ranges::lower_bound(comp.original_edges, e) -
                                  comp.original_edges.begin());
        }
        entry.families.push_back(std::move(family));
      }
      bool emptied = false;
      ComponentMemo::Entry* kept = s.memo.insert(key, std::move(entry), emptied);
      // Entries handed out earlier in this computation are gone with the rest.
      if (emptied) std::ranges::fill(s.remembered, nullptr);
      s.remembered.push_back(kept);
    } else {
      s.remembered.push_back(nullptr);
    }
    for (RingFamily& fresh : s.fresh) slot(result.urfs, family_count++, s.spare_families) = std::move(fresh);
    total += count;
    if (!std::isfinite(total)) return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
  }
  trim(result.urfs, family_count, s.spare_families);
  if (ComputeScratch::may_have_grown(n, m) || s.order.step_edges.capacity() > kScratchLimit)
    s.release_if_large();
  result.relevant_cycle_count = total;
  return {};
}

}  // namespace brevantis::ringdecomposer
