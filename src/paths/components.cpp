/*
 * Splits molecule and query graphs into connected components and finds a shortest atom path by
 * breadth-first search. Both graph kinds share one labelling routine, which sees the graph only
 * through a neighbour callback, and one grouping step that turns labels into atom lists.
 */
#include "paths/components.hpp"

#include <limits>

namespace brevantis::paths {
namespace {

// Marks an atom not yet labelled, or one without a predecessor; as the largest size_t it cannot
// equal a component number or an atom index.
constexpr size_t kUnassigned = std::numeric_limits<size_t>::max();

// Depth-first over an explicit stack, so that long chains cannot exhaust
// the call stack. `neighbours(a, visit)` calls `visit` with every neighbour.
template <class Neighbours>
size_t label_with(size_t atom_count, std::vector<size_t>& labels, std::vector<size_t>& stack,
                  const Neighbours& neighbours) {
  labels.assign(atom_count, kUnassigned);
  stack.clear();
  size_t count = 0;
  for (size_t start = 0; start < atom_count; ++start) {
    if (labels[start] != kUnassigned) continue;
    // Labelled when pushed, not when popped, so an atom enters the stack at most once even in a
    // ring.
    labels[start] = count;
    stack.push_back(start);
    while (!stack.empty()) {
      const size_t a = stack.back();
      stack.pop_back();
      neighbours(a, [&](size_t x) {
        if (x < atom_count && labels[x] == kUnassigned) {
          labels[x] = count;
          stack.push_back(x);
        }
      });
    }
    // With bonds 0-2 and 1-3, atom 0 labels itself and 2 with 0, then atom 1 labels itself and 3
    // with 1: the labels are 0, 1, 0, 1 and the count is 2.
    ++count;
  }
  return count;
}

// Needs every label to be below `count`, since labels index both `sizes` and the component lists.
ConnectedComponents grouped(std::vector<size_t> labels, size_t count) {
  ConnectedComponents result{std::move(labels), std::vector<std::vector<size_t>>(count)};
  // Sized first, so that each list is one allocation.
  std::vector<size_t> sizes(count, 0);
  for (size_t label : result.labels) ++sizes[label];
  for (size_t c = 0; c < count; ++c) result.components[c].reserve(sizes[c]);
  for (size_t a = 0; a < result.labels.size(); ++a) result.components[result.labels[a]].push_back(a);
  return result;
}

}  // namespace

size_t label_components(const model::Adjacency& adjacency, size_t atom_count, std::vector<size_t>& labels,
                        std::vector<size_t>& stack) {
  return label_with(atom_count, labels, stack, [&](size_t a, const auto& visit) {
    for (const model::AdjacencyEntry& e : adjacency.neighbors(a)) visit(e.neighbor.value);
  });
}

std::expected<ConnectedComponents, PathError> connected_components(const model::TopologyBlock& topology) {
  std::vector<size_t> labels, stack;
  const size_t count = label_components(topology.adjacency(), topology.atom_count(), labels, stack);
  return grouped(std::move(labels), count);
}

std::expected<ConnectedComponents, PathError> query_graph_components(const model::query::QueryGraph& graph) {
  std::vector<size_t> labels, stack;
  const size_t count = label_with(graph.atoms.size(), labels, stack, [&](size_t a, const auto& visit) {
    // The adjacency may have fewer rows than there are atoms; an atom without a row adds no
    // neighbours.
    if (a >= graph.adjacency.size()) return;
    for (const auto& [neighbour, bond] : graph.adjacency[a]) visit(neighbour);
  });
  return grouped(std::move(labels), count);
}

std::expected<std::vector<size_t>, PathError> shortest_path(const model::TopologyBlock& topology,
                                                            size_t begin, size_t end) {
  const size_t n = topology.atom_count();
  if (begin >= n) return std::unexpected(PathError::AtomOutOfRange{"begin", AtomId(begin), n});
  if (end >= n) return std::unexpected(PathError::AtomOutOfRange{"end", AtomId(end), n});
  // Equal endpoints are an error, not a path of one atom.
  if (begin == end) return std::unexpected(PathError::EqualShortestPathEndpoints{AtomId(begin)});

  std::vector<bool> visited(n, false);
  std::vector<size_t> predecessor(n, kUnassigned);
  // Atoms are never removed from the queue; `front` walks along it, so it ends up listing the
  // visited atoms in search order.
  std::vector<size_t> queue{begin};
  visited[begin] = true;
  // The target is never marked visited: it is reached the first time a
  // dequeued atom lists it.
  for (size_t front = 0; front < queue.size(); ++front) {
    const size_t u = queue[front];
    for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(u)) {
      const size_t v = e.neighbor.value;
      if (v == end) {
        predecessor[end] = u;
        std::vector<size_t> path{end};
        // Walks back from `u` to `begin`, so the path is built reversed: on the chain 0-1-3 it
        // collects 3, 1, 0 and returns 0, 1, 3.
        for (size_t a = u; a != begin; a = predecessor[a]) path.push_back(a);
        path.push_back(begin);
        return std::vector<size_t>(path.rbegin(), path.rend());
      }
      if (!visited[v]) {
        // Marked when queued, so the first atom to reach `v` stays its predecessor.
        visited[v] = true;
        predecessor[v] = u;
        queue.push_back(v);
      }
    }
  }
  return std::vector<size_t>{};
}

}  // namespace brevantis::paths
