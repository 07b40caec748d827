#include "ringdecomposer/compute.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <utility>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "ringdecomposer/component_memo.hpp"
#include "ringdecomposer/list_sizing.hpp"
#include "ringdecomposer/shortest_paths.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::ringdecomposer {

namespace {

constexpr uint32_t kNoEdge = UINT32_MAX;
// Spare records kept for the next decomposition; more are let go.
constexpr size_t kSpareLimit = 64;

// A node waiting on the depth-first path of the biconnected split while its
// child's subtree is searched: where it stands in its list and where the
// list ends, its discovery time and low value so far, the edge it was
// entered by, and the edge stack's height below the edge to the child,
// where the child's component starts when it closes. Places in a list are
// kept in 32 bits.
struct SplitFrame {
  uint32_t next;
  uint32_t end;
  uint32_t disc;
  uint32_t low;
  uint32_t parent_edge;
  uint32_t child_at;
};

// Per node the mark of the last component that numbered it and the local
// number it got there, side by side so that numbering a node reads one
// place. Marks only grow from graph to graph, so a mark left by an earlier
// graph never equals a new one and the table is refilled only when they run
// out.
struct NodeMark {
  uint32_t mark;
  uint32_t local;
};

// Scratch of one computation, kept between graphs.
struct ComputeScratch {
  std::vector<SplitFrame> frames;
  std::vector<uint32_t> discovery;
  std::vector<uint32_t> edge_stack;
  // The edges of each cyclic component, ascending, as compressed rows in
  // the order the components close.
  std::vector<uint32_t> edge_offsets;
  std::vector<uint32_t> component_edges;
  std::vector<NodeMark> marks;
  uint32_t last_mark = 0;
  std::vector<ComponentMemo::Entry*> remembered;
  // Families of a component computed afresh, before they take their places.
  std::vector<RingFamily> fresh;
  // Records a decomposition no longer needed, with their storage, for the
  // next one to fill.
  std::vector<RingComponent> spare_components;
  ComponentOrder order;

  // The lists grow with the graph (about 4 (n + m) entries).
  static size_t size_of(size_t n, size_t m) { return 4 * (n + m) + 8; }
};

// The results of the components seen on this thread, for the next molecules
// with the same ring systems, and the entry of each component of the last
// computation (read by the caller after it). A cache, not scratch: the memo
// bounds its own size.
struct ComponentCache {
  ComponentMemo memo;
  std::vector<ComponentMemo::Entry*> remembered;
};

ComponentCache& component_cache() {
  thread_local ComponentCache cache;
  return cache;
}

// Record `i` of `v`, reusing an existing or spare record with its storage.
// A decomposition refilled per molecule mostly has the record already; the
// growth stays out of line.
template <class T>
T& grow_slot(std::vector<T>& v, std::vector<T>& spare) {
  if (spare.empty()) return v.emplace_back();
  v.push_back(std::move(spare.back()));
  spare.pop_back();
  return v.back();
}
template <class T>
T& slot(std::vector<T>& v, size_t i, std::vector<T>& spare) {
  if (i < v.size())
    return v[i];
  return grow_slot(v, spare);
}

// Spare records are kept only while small, so that the spares of one thread
// stay within kSpareLimit * kSpareEntries entries.
constexpr size_t kSpareEntries = 1024;
bool small(const RingComponent& c) {
  return c.original_nodes.capacity() + c.original_edges.capacity() <= kSpareEntries;
}

template <class T>
void drop_records_past(std::vector<T>& v, size_t used, std::vector<T>& spare) {
  while (v.size() > used) {
    if (spare.size() < kSpareLimit && small(v.back())) {
      spare.push_back(std::move(v.back()));
      if constexpr (std::is_same_v<T, RingComponent>) spare.back().core.reset();
    }
    v.pop_back();
  }
}
// Shortens `v` to `used` records, keeping the dropped ones as spares. A
// decomposition refilled per molecule mostly has no records to drop; that
// test stays inline.
template <class T>
void trim(std::vector<T>& v, size_t used, std::vector<T>& spare) {
  if (v.size() > used) drop_records_past(v, used, spare);
}

void acyclic(RingDecomposition& d, ComputeScratch& s) {
  trim(d.components, 0, s.spare_components);
  d.urfs.clear();
  d.relevant_cycle_count = 0.0;
}

// Ascending. A ring system's edges leave the stack nearly in order, and in
// small numbers, where insertion does best.
void sort_edges(uint32_t* edges, size_t count) {
  if (count > 32) {
    std::sort(edges, edges + count);
    return;
  }
  // Mostly they are in order already: the insertion starts at the first
  // edge below its predecessor.
  size_t first = 1;
  while (first < count && edges[first - 1] <= edges[first]) ++first;
  for (size_t i = first; i < count; ++i) {
    const uint32_t e = edges[i];
    size_t j = i;
    for (; j > 0 && edges[j - 1] > e; --j) edges[j] = edges[j - 1];
    edges[j] = e;
  }
}

// The two ways the split walks a node's neighbours: the graph's own
// half-edge lists, or compressed rows a caller laid the graph out from. A
// place in a list (Pos) is kept in 32 bits in a frame while the walk is
// elsewhere, which holds for graphs of fewer than 2^31 edges.
struct HalfEdgeWalk {
  using Pos = size_t;
  const RingEdge* edges;
  const uint32_t* next_half;
  const RingGraph* graph;
  size_t begin(size_t u) const { return graph->first_half(u); }
  size_t end(size_t) const { return RingGraph::kNoHalf; }
  size_t next(size_t at) const { return next_half[at]; }
  // Half-edges and the list end (kNoHalf) are 32-bit values already.
  uint32_t pack(size_t at) const { return static_cast<uint32_t>(at); }
  size_t unpack(uint32_t at) const { return at; }
  uint32_t edge(size_t at) const { return static_cast<uint32_t>(at / 2); }
  size_t target(size_t at) const { return (at & 1) != 0 ? edges[at / 2].from : edges[at / 2].to; }
};

// A place in the rows is a pointer to its entry, so that the walk needs no
// base pointer beside it.
struct RowWalk {
  using Pos = const AdjacencyEntry*;
  const AdjacencyOffset* offsets;
  const AdjacencyEntry* entries;
  Pos begin(size_t u) const { return entries + offsets[u]; }
  Pos end(size_t u) const { return entries + offsets[u + 1]; }
  Pos next(Pos at) const { return at + 1; }
  uint32_t pack(Pos at) const { return static_cast<uint32_t>(at - entries); }
  Pos unpack(uint32_t at) const { return entries + at; }
  uint32_t edge(Pos at) const { return static_cast<uint32_t>(at->bond.value); }
  size_t target(Pos at) const { return at->neighbor.value; }
};

struct SplitCounts {
  size_t components = 0;  // biconnected components, when counted
  size_t trees = 0;       // connected components, isolated nodes included
};

// Splits the graph into its biconnected components by a depth-first search
// and counts them and the connected components. The edges of every component
// with more than one (those holding cycles) go to `s.component_edges` and
// `s.edge_offsets`, ascending, components in the order the search closes
// them. Only when `kNumbered` are the biconnected components counted and
// every edge's component number (1, 2, ... in that order) written to
// `per_edge`.
// Out of line: inside the caller's large body its loop state spills to the
// stack.
template <bool kNumbered, class Walk>
SplitCounts split_biconnected(const Walk walk, size_t n, size_t m, ComputeScratch& s,
                              uint32_t* per_edge) {
  // Frames keep a place among the 2m half-edges in 32 bits.
  if (m >= UINT32_MAX / 2) throw std::bad_alloc();
  s.discovery.assign(n, 0);
  // Written before they are read, so they only grow. Every edge is pushed
  // once: tree edges on the way down, back edges from their lower end.
  if (s.edge_stack.size() < m) s.edge_stack.resize(m);
  // The path grows as deep as the search goes: in a ring system far less
  // than the node count, in a chain of rings nearly all of it. Its list
  // only grows; frames [0, depth) wait on it.
  std::vector<SplitFrame>& frames = s.frames;
  SplitFrame* path = frames.data();
  size_t room = frames.size();
  size_t depth = 0;
  s.edge_offsets.assign(1, 0);
  // Components share no edge, so m entries hold them all; the list only
  // grows, and the offsets tell how much of it is filled.
  if (s.component_edges.size() < m) s.component_edges.resize(m);
  uint32_t* const component_edges = s.component_edges.data();
  uint32_t listed = 0;
  uint32_t* const discovery = s.discovery.data();
  uint32_t* const edge_stack = s.edge_stack.data();
  SplitCounts counts;
  uint32_t top = 0;
  uint32_t timer = 0;

  // The timer counts the nodes found; once it reaches n nothing is left to
  // start from, which for a connected graph is right after the first search.
  for (size_t start = 0; start < n && timer < n; ++start) {
    if (discovery[start] != 0) continue;
    ++counts.trees;
    discovery[start] = ++timer;
    using Pos = typename Walk::Pos;
    Pos half = walk.begin(start);
    Pos half_end = walk.end(start);
    if (half == half_end) continue;
    // The node being searched lives in locals; the ones above it on the path
    // wait in `frames`.
    uint32_t parent_edge = kNoEdge;
    uint32_t disc_u = timer;
    uint32_t low_u = timer;
    for (;;) {
      while (half != half_end) {
        const uint32_t edge = walk.edge(half);
        const size_t v = walk.target(half);
        half = walk.next(half);
        const uint32_t disc_v = discovery[v];
        if (disc_v == 0) {
          const Pos v_half = walk.begin(v);
          const Pos v_end = walk.end(v);
          if (walk.next(v_half) == v_end) {
            // A node whose one edge leads back here (a side atom) is done as
            // soon as it is found: its edge is a component of its own, closed
            // before u goes on, and nothing it could reach lies above u.
            discovery[v] = ++timer;
            if constexpr (kNumbered) per_edge[edge] = static_cast<uint32_t>(++counts.components);
            continue;
          }
          if (depth == room) {
            frames.resize(std::max<size_t>(2 * room, 16));
            path = frames.data();
            room = frames.size();
          }
          path[depth++] = {walk.pack(half), walk.pack(half_end), disc_u, low_u, parent_edge, top};
          edge_stack[top++] = edge;
          parent_edge = edge;
          disc_u = low_u = discovery[v] = ++timer;
          half = v_half;
          half_end = v_end;
          continue;
        }
        // In a simple graph the parent is reached only through the tree edge.
        if (edge != parent_edge && disc_v < disc_u) {
          edge_stack[top++] = edge;
          low_u = std::min(low_u, disc_v);
        }
      }
      // u is done: its parent folds its low value in and closes the
      // component hanging from the edge to u when nothing in u's subtree
      // reaches above the parent.
      if (depth == 0) break;
      const SplitFrame p = path[--depth];
      const uint32_t child_low = low_u;
      parent_edge = p.parent_edge;
      half = walk.unpack(p.next);
      half_end = walk.unpack(p.end);
      disc_u = p.disc;
      low_u = std::min(p.low, child_low);
      if (child_low >= disc_u) {
        // The component is the edge to the child and every edge above it.
        const uint32_t bottom = p.child_at;
        if constexpr (kNumbered) {
          ++counts.components;
          for (uint32_t k = bottom; k < top; ++k)
            per_edge[edge_stack[k]] = static_cast<uint32_t>(counts.components);
        }
        if (top - bottom > 1) {
          std::copy(edge_stack + bottom, edge_stack + top, component_edges + listed);
          sort_edges(component_edges + listed, top - bottom);
          listed += top - bottom;
          s.edge_offsets.push_back(listed);
        }
        top = bottom;
      }
    }
  }
  return counts;
}

}  // namespace

std::span<ComponentMemo::Entry* const> remembered_components() { return component_cache().remembered; }

namespace {

// Per node the node it was joined to, towards the lowest node of its tree.
struct ForestScratch {
  std::vector<uint32_t> joined_to;
};

}  // namespace

bool is_forest(const RingGraph& graph) {
  const size_t n = graph.node_count();
  const std::span<const RingEdge> edges = graph.edges();
  // A forest on n nodes has at most n - 1 edges.
  if (edges.size() >= n) return false;
  if (n >= UINT32_MAX) throw std::bad_alloc();
  ScratchLease<ForestScratch> lease(n);
  std::vector<uint32_t>& joined_to = lease.get().joined_to;
  joined_to.resize(n);
  for (size_t v = 0; v < n; ++v) joined_to[v] = static_cast<uint32_t>(v);
  // The lowest node of v's tree, halving the way there for the next look.
  const auto tree_of = [&](uint32_t v) {
    while (joined_to[v] != v) {
      joined_to[v] = joined_to[joined_to[v]];
      v = joined_to[v];
    }
    return v;
  };
  for (const RingEdge& edge : edges) {
    const uint32_t a = tree_of(edge.from);
    const uint32_t b = tree_of(edge.to);
    // An edge within one tree closes a cycle.
    if (a == b) return false;
    joined_to[std::max(a, b)] = std::min(a, b);
  }
  return true;
}

BiconnectedSplit biconnected_components(const RingGraph& graph) {
  // The search counts in 32 bits.
  if (graph.node_count() >= UINT32_MAX || graph.edge_count() >= UINT32_MAX) throw std::bad_alloc();
  BiconnectedSplit out;
  out.edge_component.assign(graph.edge_count(), 0);
  std::vector<uint32_t> per_edge(graph.edge_count(), 0);
  const HalfEdgeWalk walk{graph.edges().data(), graph.next_halves(), &graph};
  ScratchLease<ComputeScratch> lease(ComputeScratch::size_of(graph.node_count(), graph.edge_count()));
  out.component_count =
      split_biconnected<true>(walk, graph.node_count(), graph.edge_count(), lease.get(), per_edge.data())
          .components;
  std::ranges::copy(per_edge, out.edge_component.begin());
  return out;
}

std::expected<RingDecomposition, RingDecomposerError> compute(RingGraph graph) {
  return compute(std::move(graph), FamilyReach::bounded);
}

std::expected<RingDecomposition, RingDecomposerError> compute(RingGraph graph, FamilyReach reach) {
  RingDecomposition result{std::move(graph), {}, 0.0, {}};
  BV_TRY(compute_into(result, nullptr, reach));
  return result;
}

std::expected<void, RingDecomposerError> compute_into(RingDecomposition& result) {
  return compute_into(result, nullptr);
}

namespace {

// Where the component being filled stands: the graph's edges, the
// component's edges (ascending) and the local number of each node seen.
struct ComponentInput {
  std::span<const RingEdge> graph_edges;
  std::span<const uint32_t> edges;
  NodeMark* marks;
  // The component's mark in `marks`.
  uint32_t index;
};

// Numbers the component's nodes locally as they first appear along its
// ascending edges, filling its original nodes and edges, and writes the memo
// key along when it has few enough edges. Returns the node count.
size_t number_component(const ComponentInput& in, RingComponent& comp, ComponentMemo::Key& key) {
  const size_t edges = in.edges.size();
  // A cyclic biconnected component has no more nodes than edges.
  comp.original_edges.resize(edges);
  comp.original_nodes.resize(edges);
  uint32_t* const original_edges = comp.original_edges.data();
  uint32_t* const original_nodes = comp.original_nodes.data();
  NodeMark* const marks = in.marks;
  const uint32_t k = in.index;
  uint32_t nodes = 0;
  // Whether the nodes numbered so far ascend: each new one must be at
  // least `above`.
  bool ascend = true;
  size_t above = 0;
  // A node's local number, given on its first appearance.
  const auto number = [&](size_t node) -> uint32_t {
    NodeMark& at = marks[node];
    if (at.mark == k) return at.local;
    at = {k, nodes};
    // The graph's node count is below 2^32, checked before the split.
    original_nodes[nodes] = static_cast<uint32_t>(node);
    ascend &= node >= above;
    above = node + 1;
    return nodes++;
  };
  const bool keyed = edges <= ComponentMemo::kMaxEdges;
  uint8_t* const key_bytes = key.start(keyed ? 1 + 2 * edges : 0);
  if (keyed) {
    uint8_t* out = key_bytes + 1;
    for (size_t i = 0; i < edges; ++i) {
      const uint32_t e = in.edges[i];
      original_edges[i] = e;
      const RingEdge& edge = in.graph_edges[e];
      const uint32_t a = number(edge.from);
      const uint32_t b = number(edge.to);
      // Local numbers stay below the edge count, so below a byte's range.
      *out++ = static_cast<uint8_t>(std::min(a, b));
      *out++ = static_cast<uint8_t>(std::max(a, b));
    }
  } else {
    for (size_t i = 0; i < edges; ++i) {
      const uint32_t e = in.edges[i];
      original_edges[i] = e;
      const RingEdge& edge = in.graph_edges[e];
      number(edge.from);
      number(edge.to);
    }
  }
  comp.original_nodes.resize(nodes);
  comp.nodes_ascend = ascend;
  if (keyed) key_bytes[0] = static_cast<uint8_t>(nodes);
  return nodes;
}

// The families a remembered component holds, numbered into the graph
// through the component's original nodes and edges, appended to the result.
void map_remembered_families(const ComponentMemo::Entry& seen, RingComponent& comp, RingDecomposition& result) {
  if (seen.whole) {
    result.urfs.push_back(comp.original_nodes, comp.original_edges);
  } else {
    for (const RingFamily& family : seen.families) {
      const size_t f = result.urfs.size();
      result.urfs.append(family.nodes.size(), family.edges.size());
      const std::span<uint32_t> nodes = result.urfs.nodes_mut(f);
      const std::span<uint32_t> edges = result.urfs.edges_mut(f);
      for (size_t i = 0; i < family.nodes.size(); ++i) nodes[i] = comp.original_nodes[family.nodes[i]];
      for (size_t i = 0; i < family.edges.size(); ++i) edges[i] = comp.original_edges[family.edges[i]];
    }
  }
  // A reused record often holds this core already.
  if (comp.core != seen.core) comp.core = seen.core;
}

// Ring systems past this many nodes search near each root first; smaller
// ones search every root across the whole system. Their decomposition is
// then the one the archive keeps, which holds every family found.
constexpr size_t kBoundedSearchFrom = 128;
// The first reach of a bounded search, finding the families up to 2 * 8 + 1
// edges: the rings of ordinary fused and bridged systems. Each retry doubles
// it.
constexpr uint32_t kFirstDepth = 8;

// Keeps a search's results in the component's core and classifies them,
// the families going to `s.fresh`. Returns the relevant cycle count.
std::expected<double, RingDecomposerError> classify_search(ComponentCore& core, CycleFamilySearch search,
                                                           const RingComponent& comp, ComputeScratch& s,
                                                           size_t* spanned) {
  core.directed_paths = std::move(search.directed_paths);
  core.cycle_families = std::move(search.cycle_families);
  core.prototypes = std::move(search.prototypes);
  s.fresh.clear();
  return classify_families(core, comp.original_nodes, comp.original_edges, s.fresh, spanned);
}

// The families of a component found by searching each root no farther than
// needed: up to a depth whose families span the cycle space, from which on
// no family is relevant (the classification stops at the first weight whose
// lighter families span it). A family's relevance and relations depend only
// on the families no heavier than it, all of which a search deep enough for
// its weight finds, in the same order; so the relevant families, their
// unique ring families and counts come out as from the whole search.
std::expected<double, RingDecomposerError> classify_bounded(ComponentCore& core, const RingComponent& comp,
                                                            ComputeScratch& s) {
  const size_t n = core.graph.node_count();
  const size_t dimension = core.graph.edge_count() + 1 - n;
  for (uint32_t depth = kFirstDepth;; depth *= 2) {
    // No cycle is longer than the system, so a depth of half its size finds
    // every family.
    const bool whole = 2 * size_t{depth} + 1 >= n;
    size_t spanned = 0;
    const double count = BV_TRY(classify_search(
        core, cycle_family_prototypes(core.graph, s.order, whole ? kWholeDepth : depth), comp, s, &spanned));
    if (whole || spanned == dimension) return count;
  }
}

// Decomposes a component not remembered: its own graph in local numbers,
// the cycle-family prototypes with their shortest-path DAGs and their
// classification, whose families go to `s.fresh`. Returns its relevant
// cycle count.
std::expected<double, RingDecomposerError> decompose_component(RingComponent& comp,
                                                               std::span<const RingEdge> graph_edges,
                                                               const NodeMark* marks, ComputeScratch& s,
                                                               FamilyReach reach) {
  std::shared_ptr<ComponentCore> core = std::make_shared<ComponentCore>();
  core->graph = RingGraph(comp.original_nodes.size());
  core->graph.reserve(comp.original_edges.size());
  for (size_t e : comp.original_edges) {
    const RingEdge& edge = graph_edges[e];
    if (!core->graph.add_edge(marks[edge.from].local, marks[edge.to].local)) {
      fatal("ring decomposer: component graph refused an edge of the input graph");
    }
  }
  s.order.assign(core->graph);
  double count = 0.0;
  if (holds_one_long_cycle(core->graph)) {
    count = BV_TRY(classify_search(*core, single_cycle_family(core->graph, s.order), comp, s, nullptr));
  } else if (reach == FamilyReach::bounded && core->graph.node_count() > kBoundedSearchFrom) {
    count = BV_TRY(classify_bounded(*core, comp, s));
  } else {
    count = BV_TRY(classify_search(*core, cycle_family_prototypes(core->graph, s.order), comp, s, nullptr));
  }
  comp.core = std::move(core);
  return count;
}

// Keeps a freshly decomposed component in the memo, its families back in
// local numbering (`marks` holds the nodes' local ids and the component's
// original edges ascend), and notes its entry for the caller.
void remember_component(ComponentCache& cache, const ComponentMemo::Key& key, const RingComponent& comp,
                        double count, const NodeMark* marks, const std::vector<RingFamily>& fresh) {
  ComponentMemo::Entry entry;
  entry.core = comp.core;
  entry.relevant_cycles = count;
  entry.whole = fresh.size() == 1 && fresh[0].nodes.size() == comp.original_nodes.size() &&
                fresh[0].edges.size() == comp.original_edges.size();
  for (const RingFamily& f : fresh) {
    RingFamily family = f;
    for (uint32_t& v : family.nodes) v = marks[v].local;
    for (uint32_t& e : family.edges) {
      e = static_cast<uint32_t>(std::ranges::lower_bound(comp.original_edges, e) - comp.original_edges.begin());
    }
    entry.families.push_back(std::move(family));
  }
  bool emptied = false;
  ComponentMemo::Entry* kept = cache.memo.insert(key, std::move(entry), emptied);
  // Entries handed out earlier in this computation are gone with the rest.
  if (emptied) std::ranges::fill(cache.remembered, nullptr);
  cache.remembered.push_back(kept);
}

// Adds a component's relevant cycles to the running total, which must stay
// finite.
std::expected<void, RingDecomposerError> add_cycles(double& total, double count) {
  total += count;
  if (!std::isfinite(total)) return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
  return {};
}

}  // namespace

std::expected<void, RingDecomposerError> compute_into(RingDecomposition& result, const GraphRows* rows,
                                                     FamilyReach reach) {
  const RingGraph& graph = result.graph;
  const size_t n = graph.node_count();
  const size_t m = graph.edge_count();
  ScratchLease<ComputeScratch> lease(ComputeScratch::size_of(n, m));
  ComputeScratch& s = lease.get();
  ComponentCache& cache = component_cache();
  cache.remembered.clear();
  if (n == 0) return std::unexpected(RingDecomposerError::EmptyGraph{});
  // Tables below hold 32-bit node and edge numbers.
  if (n >= UINT32_MAX || m >= UINT32_MAX) throw std::bad_alloc();
  // A graph without cycles has nothing to split: the test takes a table of
  // one entry per node, the search a path as deep as the graph's longest
  // chain.
  if (is_forest(graph)) {
    acyclic(result, s);
    return {};
  }
  // The half-edge lists are linked only when walked.
  const SplitCounts split =
      rows != nullptr
          ? split_biconnected<false>(RowWalk{rows->offsets, rows->entries}, n, m, s, nullptr)
          : split_biconnected<false>(HalfEdgeWalk{graph.edges().data(), graph.next_halves(), &graph}, n, m, s,
                                     nullptr);
  const size_t cyclic_count = s.edge_offsets.size() - 1;
  if (n == m + split.trees || cyclic_count == 0) {
    acyclic(result, s);
    return {};
  }
  // A decomposition with no component records yet is a new one.
  const bool fresh = result.components.capacity() == 0;
  trim(result.components, cyclic_count, s.spare_components);
  // A new decomposition (every reusable one is held by a molecule kept
  // alive) takes its component records in one allocation, not by growing.
  if (result.components.capacity() < cyclic_count) result.components.reserve(cyclic_count);
  // The cycle space's dimension; a hint for the family count.
  const size_t cycle_space = m + split.trees - n;
  result.urfs.clear();
  result.urfs.reserve(cycle_space);
  if (s.marks.size() < n) s.marks.resize(n, NodeMark{0, 0});
  if (s.last_mark > UINT32_MAX - cyclic_count) {
    std::ranges::fill(s.marks, NodeMark{0, 0});
    s.last_mark = 0;
  }
  ComponentInput in{graph.edges(), {}, s.marks.data(), 0};
  double total = 0.0;
  ComponentMemo::Key key;
  for (uint32_t k = 0; k < cyclic_count; ++k) {
    RingComponent& comp = slot(result.components, k, s.spare_components);
    in.index = ++s.last_mark;
    in.edges = std::span<const uint32_t>(s.component_edges.data() + s.edge_offsets[k],
                                         s.edge_offsets[k + 1] - s.edge_offsets[k]);
    const size_t nodes = number_component(in, comp, key);
    const bool memo_fits = ComponentMemo::fits(nodes, in.edges.size());
    if (memo_fits) {
      if (ComponentMemo::Entry* seen = cache.memo.find(key)) {
        cache.remembered.push_back(seen);
        BV_TRY(add_cycles(total, seen->relevant_cycles));
        map_remembered_families(*seen, comp, result);
        continue;
      }
    }
    const double count = BV_TRY(decompose_component(comp, in.graph_edges, in.marks, s, reach));
    if (memo_fits) {
      remember_component(cache, key, comp, count, in.marks, s.fresh);
    } else {
      cache.remembered.push_back(nullptr);
    }
    for (const RingFamily& fresh : s.fresh) result.urfs.push_back(fresh);
    BV_TRY(add_cycles(total, count));
  }
  result.relevant_cycle_count = total;
  // A new decomposition is made when every reusable one is held by a
  // molecule kept alive, as this one will likely be: its family table gives
  // back the room it grew. A refilled one keeps its room for the next fill.
  if (fresh) result.urfs.fit_storage();
  return {};
}

}  // namespace brevantis::ringdecomposer
