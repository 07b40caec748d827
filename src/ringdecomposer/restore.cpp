/*
 * Turns stored ring components into decomposition components and back again. Restoring settles the
 * whole input first, the global counts and indices and then each component in turn, and converts
 * only once all have passed, so the conversion indexes without range checks of its own. Within a
 * component the checks also build on one another: sizes come before indices, and indices before
 * the walks that follow them. The way back recomputes the tables that a component does not hold.
 */
#include "ringdecomposer/restore.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "ringdecomposer/shortest_paths.hpp"

namespace brevantis::ringdecomposer::persistence {

namespace {

using Failure = std::unexpected<std::string_view>;

// The row count is compared first; with n = 2 there must be two rows of two entries each.
bool is_square(const auto& rows, size_t n) {
  return rows.size() == n &&
         std::all_of(rows.begin(), rows.end(), [n](const auto& r) { return r.size() == n; });
}

// True when the stored tables are the ones the component's graph gives: a
// decomposition keeps none of them and builds them from its graph wherever
// they are read, so tables that disagree with it could not be written back.
bool tables_match_graph(const StoredRingComponent& c) {
  // Needs tables already known to be n by n, since the loops index them directly. One differing
  // entry is enough to reject the component.
  const ShortestPathTables own = shortest_path_tables(c.graph);
  const size_t n = c.graph.node_count();
  for (size_t r = 0; r < n; ++r) {
    for (size_t v = 0; v < n; ++v) {
      if (c.predecessor[r][v] != own.predecessor.get(r, v) || c.distance[r][v] != own.distance.get(r, v) ||
          c.reachable[r][v] != own.reachable.get(r, v))
        return false;
    }
  }
  return true;
}

// Walks the predecessor lists of `root`'s table back from p and q; every node
// reached other than the root must lead on.
// `seen` holds a stamp per node; a fresh stamp per walk saves clearing it.
bool family_paths_complete(const StoredCycleFamily& f, const std::vector<std::vector<size_t>>& table,
                           std::vector<size_t>& seen, size_t stamp, std::vector<size_t>& stack) {
  // The stack is shared by successive walks, and one that failed may have left nodes on it.
  stack.clear();
  for (size_t start : {f.p, f.q}) {
    // When p and q are the same node, the stamp keeps it from being pushed twice.
    if (seen[start] != stamp) {
      seen[start] = stamp;
      stack.push_back(start);
    }
  }
  while (!stack.empty()) {
    const size_t v = stack.back();
    stack.pop_back();
    // Must come before the test for an empty list: the root is at distance 0, so the distance
    // check has left it no predecessors, and a walk would fail on arriving there.
    if (v == f.root) continue;
    if (table[v].empty()) return false;
    for (size_t u : table[v]) {
      if (seen[u] != stamp) {
        seen[u] = stamp;
        stack.push_back(u);
      }
    }
  }
  return true;
}

// Gives the text of the first failing check, or nothing when all pass. The seen lists are sized
// for `top` and still hold the stamps of earlier components, so `stamp` must be nonzero and new
// for each call; a node may then recur in another component but not in this one.
std::optional<std::string_view> check_component(const StoredRingComponent& c, const RingGraph& top,
                                                std::vector<size_t>& node_seen,
                                                std::vector<size_t>& edge_seen, size_t stamp) {
  const size_t big_n = top.node_count();
  const size_t big_m = top.edge_count();
  const size_t n = c.graph.node_count();
  const size_t m = c.graph.edge_count();

  // A connected graph without a cycle has n - 1 edges, so n > m rules it out, while a triangle
  // passes with n = m = 3. The size tests make the lookups by local index below valid.
  if (n < 1 || n > m || c.original_nodes.size() != n || c.original_edges.size() != m) {
    return "invalid RDL cyclic component dimensions";
  }
  for (size_t v : c.original_nodes) {
    if (v >= big_n) return "RDL component node out of range";
    if (node_seen[v] == stamp) return "duplicate RDL component node";
    node_seen[v] = stamp;
  }
  for (size_t l = 0; l < m; ++l) {
    const size_t e = c.original_edges[l];
    if (e >= big_m) return "RDL component edge out of range";
    if (edge_seen[e] == stamp) return "duplicate RDL component edge";
    edge_seen[e] = stamp;
    // Local numbering may run against the global one, so the mapped ends are ordered before
    // comparing: local ends that map to 7 and 4 match the global edge from 4 to 7.
    const RingEdge& local = c.graph.edge(l);
    const size_t a = c.original_nodes[local.from];
    const size_t b = c.original_nodes[local.to];
    const RingEdge& global = top.edge(e);
    if (std::min(a, b) != global.from || std::max(a, b) != global.to)
      return "RDL component edge mapping mismatch";
  }

  // Only the outer size of the path lists is tested here; their rows are measured in the loop
  // below, before anything is read from them.
  if (!is_square(c.predecessor, n) || !is_square(c.distance, n) || !is_square(c.reachable, n) ||
      c.directed_paths.size() != n) {
    return "invalid RDL shortest-path dimensions";
  }
  for (size_t r = 0; r < n; ++r) {
    const auto& pred = c.predecessor[r];
    const auto& dist = c.distance[r];
    // An unset entry passes. A set distance must be below n because a shortest path through n
    // nodes has at most n - 1 edges.
    const auto below_n = [n](const std::optional<size_t>& x) { return !x || *x < n; };
    if (pred[r] != r || dist[r] != size_t{0} || !std::all_of(pred.begin(), pred.end(), below_n) ||
        !std::all_of(dist.begin(), dist.end(), below_n) || c.directed_paths[r].size() != n) {
      return "invalid RDL shortest-path row";
    }
    for (size_t v = 0; v < n; ++v) {
      for (size_t u : c.directed_paths[r][v]) {
        // The order of the tests matters: u is bounded before it is used as an index, and both
        // distances are known to be set before they are read. A node at distance 3 may list only
        // neighbours at distance 2, so following the lists cannot loop.
        if (u >= n || !c.graph.find_edge(u, v) || !dist[v] || !dist[u] || *dist[v] != *dist[u] + 1) {
          return "invalid RDL shortest-path DAG edge";
        }
      }
    }
  }
  if (!tables_match_graph(c)) return "invalid RDL shortest-path row";

  std::vector<size_t> seen(n, 0);
  std::vector<size_t> stack;
  // Raised before each use, so the first family walks with stamp 1 and none uses the 0 that `seen`
  // starts with.
  size_t walk = 0;
  for (const StoredCycleFamily& f : c.cycle_families) {
    // The weight must equal the number of flagged edges: a prototype cycle of six edges has weight
    // 6. The bounds on root, p, q and x also protect the edge lookups and the walk that follow.
    if (f.root >= n || f.p >= n || f.q >= n || (f.x && *f.x >= n) || f.prototype.size() != m ||
        f.prototype.count() != f.weight) {
      return "invalid RDL cycle-family prototype";
    }
    // With x set, the cycle closes through that node, which must adjoin both p and q; otherwise p
    // and q adjoin each other. Two separate paths of length 2 from the root thus close to a cycle
    // of 6 or of 5 edges.
    const bool closed = f.x ? c.graph.find_edge(*f.x, f.p) && c.graph.find_edge(*f.x, f.q)
                            : c.graph.find_edge(f.p, f.q).has_value();
    if (!closed) return "missing RDL cycle-family closing edge";
    if (!family_paths_complete(f, c.directed_paths[f.root], seen, ++walk, stack))
      return "incomplete RDL cycle-family path";
  }

  size_t family_total = 0;
  for (size_t count : c.prototype_counts) {
    // Tested before adding, since a sum that wrapped round could happen to equal the number of
    // families.
    if (count > SIZE_MAX - family_total) return "invalid RDL family-relation dimensions";
    family_total += count;
  }
  // The counts split the families into groups with one relation matrix each: counts {2, 1} call
  // for three families and two matrices, 2 by 2 and 1 by 1.
  if (family_total != c.cycle_families.size() || c.relations.size() != c.prototype_counts.size()) {
    return "invalid RDL family-relation dimensions";
  }
  for (size_t k = 0; k < c.relations.size(); ++k) {
    if (!is_square(c.relations[k], c.prototype_counts[k])) return "invalid RDL family-relation dimensions";
  }

  // Together the two passes require each relevant family to be listed exactly once: the first
  // rejects irrelevant and repeated entries, the second finds relevant families listed nowhere.
  std::vector<uint8_t> placed(c.cycle_families.size(), 0);
  for (const std::vector<size_t>& urf : c.urfs) {
    if (urf.empty()) return "empty RDL unique ring family";
    for (size_t f : urf) {
      if (f >= c.cycle_families.size()) return "RDL family index out of range";
      if (!c.cycle_families[f].relevant || placed[f] != 0) return "invalid RDL relevant family membership";
      placed[f] = 1;
    }
  }
  for (size_t f = 0; f < c.cycle_families.size(); ++f) {
    if (c.cycle_families[f].relevant && placed[f] == 0) return "incomplete RDL relevant family membership";
  }
  return std::nullopt;
}

// An empty table with room for the lists of the kept roots: a root's runs
// lie between its first listed node and its last.
DirectedPaths directed_paths_room(const StoredRingComponent& c, const std::vector<uint8_t>& kept_roots) {
  const size_t n = c.graph.node_count();
  size_t lists = 0;
  size_t entries = 0;
  for (size_t r = 0; r < n; ++r) {
    if (kept_roots[r] == 0) continue;
    std::optional<size_t> first;
    size_t last = 0;
    for (size_t v = 0; v < n; ++v) {
      if (c.directed_paths[r][v].empty()) continue;
      if (!first) first = v;
      last = v;
      entries += c.directed_paths[r][v].size();
    }
    // Gaps count too: lists at nodes 1, 2 and 4 need 4 - 1 + 1 = 4 places, including the empty one
    // at 3. A root without lists adds none.
    if (first) lists += last - *first + 1;
  }
  return DirectedPaths(n, lists, entries);
}

RingComponent convert(StoredRingComponent&& c) {
  const size_t n = c.graph.node_count();
  ComponentCore out;
  // A long cycle keeps the lists of its family's root alone, as computed.
  std::vector<uint8_t> kept_roots(n, holds_one_long_cycle(c.graph) ? 0 : 1);
  for (const StoredCycleFamily& f : c.cycle_families) kept_roots[f.root] = 1;
  out.directed_paths = directed_paths_room(c, kept_roots);
  for (size_t r = 0; r < n; ++r) {
    for (size_t v = 0; v < n && kept_roots[r] != 0; ++v) {
      if (c.directed_paths[r][v].empty()) continue;
      out.directed_paths.start_list(v);
      for (size_t u : c.directed_paths[r][v]) out.directed_paths.append(u);
    }
    // Closed even for a root whose lists are dropped, so that the position of each later root
    // still equals its number.
    out.directed_paths.close_root();
  }
  for (const std::vector<std::vector<bool>>& matrix : c.relations) {
    BoolTable table(matrix.size());
    for (size_t i = 0; i < matrix.size(); ++i) {
      for (size_t j = 0; j < matrix.size(); ++j) table.set(i, j, matrix[i][j]);
    }
    out.relations.push_back(std::move(table));
  }
  out.prototypes = PrototypePool(c.graph.edge_count());
  out.cycle_families.reserve(c.cycle_families.size());
  // The flags are copied into the shared pool, and the family takes what the pool returns in place
  // of its own bit vector.
  for (const StoredCycleFamily& f : c.cycle_families) {
    out.cycle_families.push_back(
        {f.weight, f.root, f.p, f.q, f.x, out.prototypes.add_copy(f.prototype.view()), f.relevant});
  }
  // Moved only now because the steps above still read the node and edge counts from it.
  out.graph = std::move(c.graph);
  out.prototype_counts = std::move(c.prototype_counts);
  out.urfs = std::move(c.urfs);
  // Searches for a neighbouring pair that does not strictly rise: {2, 5, 9} has none and gives
  // true, {2, 9, 5} gives false.
  const bool nodes_ascend = std::ranges::adjacent_find(c.original_nodes, std::ranges::greater_equal()) ==
                            c.original_nodes.end();
  // Checked against the graph, whose node and edge counts are below 2^32.
  return RingComponent{std::make_shared<const ComponentCore>(std::move(out)),
                       std::vector<uint32_t>(c.original_nodes.begin(), c.original_nodes.end()),
                       std::vector<uint32_t>(c.original_edges.begin(), c.original_edges.end()), nodes_ascend};
}

}  // namespace

StoredRingComponent stored_form(const RingComponent& component) {
  const ComponentCore& c = *component.core;
  const size_t n = c.graph.node_count();
  StoredRingComponent out;
  out.graph = c.graph;
  out.original_nodes.assign(component.original_nodes.begin(), component.original_nodes.end());
  out.original_edges.assign(component.original_edges.begin(), component.original_edges.end());
  out.predecessor.assign(n, std::vector<std::optional<size_t>>(n));
  out.distance.assign(n, std::vector<std::optional<size_t>>(n));
  out.reachable.assign(n, std::vector<bool>(n));
  out.directed_paths.assign(n, std::vector<std::vector<size_t>>(n));
  const ShortestPathTables tables = shortest_path_tables(c.graph);
  // Lists are needed here for every root, whereas a component that is one long cycle may hold only
  // those of its family's root.
  const DirectedPaths paths = every_root_directed_paths(c);
  for (size_t r = 0; r < n; ++r) {
    for (size_t v = 0; v < n; ++v) {
      out.predecessor[r][v] = tables.predecessor.get(r, v);
      out.distance[r][v] = tables.distance.get(r, v);
      out.reachable[r][v] = tables.reachable.get(r, v);
      const std::span<const uint32_t> list = paths.list(r, v);
      out.directed_paths[r][v].assign(list.begin(), list.end());
    }
  }
  out.cycle_families.reserve(c.cycle_families.size());
  for (const RingCycleFamily& f : c.cycle_families) {
    out.cycle_families.push_back(
        {f.weight, f.root, f.p, f.q, f.x, BitVector::copy_of(c.prototype(f)), f.relevant});
  }
  out.prototype_counts = c.prototype_counts;
  for (const BoolTable& table : c.relations) {
    std::vector<std::vector<bool>> matrix(table.size(), std::vector<bool>(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
      for (size_t j = 0; j < table.size(); ++j) matrix[i][j] = table.get(i, j);
    }
    out.relations.push_back(std::move(matrix));
  }
  out.urfs = c.urfs;
  return out;
}

std::expected<RingDecomposition, std::string_view> restore_decomposition(
    RingGraph graph, std::vector<RingFamily> urfs, std::vector<StoredRingComponent> components,
    double relevant_cycle_count) {
  // Infinity equals its own truncation, so the finite test is what stops it; 2.0 passes, while 2.5
  // and -1.0 do not.
  const double count = relevant_cycle_count;
  // The components and families hold the graph's indices in 32 bits.
  if (!std::isfinite(count) || std::trunc(count) != count || count < 0.0 || graph.node_count() < 1 ||
      graph.node_count() >= UINT32_MAX || graph.edge_count() >= UINT32_MAX) {
    return Failure("invalid RDL graph or relevant-cycle count");
  }
  for (const RingFamily& family : urfs) {
    for (size_t v : family.nodes) {
      if (v >= graph.node_count()) return Failure("RDL family index out of range");
    }
    for (size_t e : family.edges) {
      if (e >= graph.edge_count()) return Failure("RDL family index out of range");
    }
  }
  // A graph with no cyclic component is valid as long as it lists no families either.
  if (components.empty()) {
    if (!urfs.empty()) return Failure("RDL component/global family count mismatch");
    return RingDecomposition{std::move(graph), {}, count, {}};
  }
  // Components listing one and two families need exactly three global ones.
  size_t listed = 0;
  for (const StoredRingComponent& c : components) listed += c.urfs.size();
  if (listed != urfs.size()) return Failure("RDL component/global family count mismatch");

  // Zero marks an index not yet seen, which is why the stamps passed below start at k + 1 = 1.
  std::vector<size_t> node_seen(graph.node_count(), 0);
  std::vector<size_t> edge_seen(graph.edge_count(), 0);
  for (size_t k = 0; k < components.size(); ++k) {
    if (std::optional<std::string_view> failure =
            check_component(components[k], graph, node_seen, edge_seen, k + 1)) {
      return Failure(*failure);
    }
  }

  // The graph is given away only after the last component check, which still reads it.
  RingDecomposition out{std::move(graph), std::move(urfs), count, {}};
  out.components.reserve(components.size());
  for (StoredRingComponent& c : components) out.components.push_back(convert(std::move(c)));
  return out;
}

}  // namespace brevantis::ringdecomposer::persistence
