/*
 * Writes the records of a ring decomposition as debug text, the larger ones by passing named
 * fields to `debug_record`. Data held in compact form is first unfolded into plain vectors, maps
 * or stored records, so the text shows contents rather than storage. Several labels name the
 * record being represented, not the C++ type that carries it here.
 */
#include <map>
#include <utility>
#include <vector>

#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/kept_decomposition.hpp"
#include "ringdecomposer/restore.hpp"

namespace brevantis::ringdecomposer {

void debug_fmt(DebugWriter& w, const BitVector& bits) {
  w.begin("", '[');
  for (size_t i = 0; i < bits.size(); ++i) {
    w.item_start();
    debug_fmt(w, bits.get(i));
    w.item_end();
  }
  w.end(']');
}

namespace {

// An edge with its id, its place in the graph's list.
struct NumberedEdge {
  size_t id = 0;
  RingEdge edge;
};

// Printed as a RingEdge with its id in front; the id is the edge's position in the graph, which
// RingEdge itself is not given here.
void debug_fmt(DebugWriter& w, const NumberedEdge& e) {
  debug_record(w, "RingEdge", "id", e.id, "from", e.edge.from, "to", e.edge.to);
}

}  // namespace

void debug_fmt(DebugWriter& w, const RingGraph& graph) {
  std::vector<std::vector<std::pair<size_t, size_t>>> adjacency(graph.node_count());
  for (size_t v = 0; v < graph.node_count(); ++v) {
    for (RingNeighbor nb : graph.adjacency(v)) adjacency[v].emplace_back(nb.node, nb.edge);
  }
  std::vector<NumberedEdge> edges;
  std::map<std::pair<size_t, size_t>, size_t> by_endpoints;
  for (size_t id = 0; id < graph.edge_count(); ++id) {
    edges.push_back({id, graph.edge(id)});
    // Keys keep each edge's own (from, to) order, and the map sorts them: edges 0 = (2,5) and 1 =
    // (0,1) print as (0,1) → 1, then (2,5) → 0. Should a pair repeat, `emplace` keeps the lowest
    // id.
    by_endpoints.emplace(std::pair(graph.edge(id).from, graph.edge(id).to), id);
  }
  debug_record(w, "RingGraph", "node_count", graph.node_count(), "adjacency", adjacency, "edges", edges,
               "edge_ids_by_endpoints", by_endpoints);
}

void debug_fmt(DebugWriter& w, const RingFamily& family) {
  debug_record(w, "RingFamily", "nodes", family.nodes, "edges", family.edges);
}

// Copies the view's rows into vectors and uses the same label and field names as the RingFamily
// overload, so that both forms read alike.
void debug_fmt(DebugWriter& w, const RingFamilyView& family) {
  debug_record(w, "RingFamily", "nodes", std::vector<uint32_t>(family.nodes.begin(), family.nodes.end()), "edges",
               std::vector<uint32_t>(family.edges.begin(), family.edges.end()));
}

void debug_fmt(DebugWriter& w, const FamilyRows& families) {
  w.begin("", '[');
  for (const RingFamilyView family : families) {
    w.item_start();
    debug_fmt(w, family);
    w.item_end();
  }
  w.end(']');
}

void debug_fmt(DebugWriter& w, const RingComponent& component) {
  // The stored form holds exactly the nested lists the Debug text shows.
  const persistence::StoredRingComponent c = persistence::stored_form(component);
  // The core keeps no predecessor, distance or reachable tables, so these can come only from the
  // stored form. `nodes_ascend` is left out, as it follows from `original_nodes`. Components that
  // share a core each print it in full.
  debug_record(w, "RingComponent", "graph", c.graph, "original_nodes", c.original_nodes, "original_edges",
               c.original_edges, "predecessor", c.predecessor, "distance", c.distance, "reachable",
               c.reachable, "directed_paths", c.directed_paths, "cycle_families", c.cycle_families,
               "prototype_counts", c.prototype_counts, "relations", c.relations, "urfs", c.urfs);
}

void debug_fmt(DebugWriter& w, const RingDecomposition& d) {
  debug_record(w, "RingDecomposition", "graph", d.graph, "urfs", d.urfs, "relevant_cycle_count",
               d.relevant_cycle_count, "components", d.components);
}

void debug_fmt(DebugWriter& w, const KeptDecomposition& kept) {
  debug_record(w, "KeptDecomposition", "node_count", kept.node_count, "edge_count", kept.edge_count,
               "left_out_orders", kept.left_out_orders, "family_count", kept.family_count,
               "relevant_cycle_count", kept.relevant_cycle_count, "components", kept.components);
}

namespace persistence {

// Takes the label of RingCycleFamily, but prints the prototype held in the stored record where the
// in-memory family has only a slot into its pool.
void debug_fmt(DebugWriter& w, const StoredCycleFamily& f) {
  debug_record(w, "RingCycleFamily", "weight", f.weight, "root", f.root, "p", f.p, "q", f.q, "x", f.x,
               "prototype", f.prototype, "relevant", f.relevant);
}

}  // namespace persistence

}  // namespace brevantis::ringdecomposer
