#include "ringdecomposer/family_paths.hpp"

#include <algorithm>

#include "diagnostics/fatal.hpp"

namespace brevantis::ringdecomposer {

PathScratch::PathScratch(size_t node_count)
    : visited(node_count, 0), count(node_count, 0), value(node_count, 0.0), node_count_(node_count) {}

void PathScratch::prepare(size_t node_count) {
  // Every entry a walk set is listed in `touched`, so after the reset all
  // entries are zero again and only growing needs filling.
  reset();
  if (visited.size() < node_count) {
    visited.resize(node_count, 0);
    count.resize(node_count, 0);
    value.resize(node_count, 0.0);
  }
  node_count_ = node_count;
}

std::vector<size_t> MarkSet::sorted() const {
  std::vector<size_t> out = marked_;
  std::sort(out.begin(), out.end());
  return out;
}

std::span<const size_t> MarkSet::sort_marked() {
  std::sort(marked_.begin(), marked_.end());
  return marked_;
}

void MarkSet::clear() {
  for (size_t i : marked_) flags_[i] = 0;
  marked_.clear();
}

void PathScratch::reset() {
  for (size_t v : touched) {
    visited[v] = 0;
    count[v] = 0;
    value[v] = 0.0;
  }
  touched.clear();
  stack.clear();
}

std::expected<double, RingDecomposerError> count_shortest_paths(size_t r, size_t t,
                                                                const DirectedPaths& paths, PathScratch& s) {
  const auto invalid = [&] { return std::unexpected(RingDecomposerError::InvalidShortestPathDag{r, t}); };
  if (t >= s.node_count()) return invalid();
  s.reset();

  // Every node on a path from t back to r, with the number of its visited
  // successors (nodes that list it as a predecessor).
  s.visited[t] = 1;
  s.touched.push_back(t);
  s.stack.push_back(t);
  while (!s.stack.empty()) {
    const size_t v = s.stack.back();
    s.stack.pop_back();
    if (v == r) continue;
    for (uint32_t u : paths.list(r, v)) {
      if (s.visited[u] == 0) {
        s.visited[u] = 1;
        s.touched.push_back(u);
        s.stack.push_back(u);
      }
      ++s.count[u];
    }
  }

  size_t sources = 0;
  for (size_t v : s.touched) {
    if (s.count[v] == 0) {
      s.value[v] = 1.0;
      ++sources;
    }
  }
  if (sources != 1 || s.count[t] != 0) return invalid();

  // Push path counts toward r in topological order: a node is released once
  // all its successors have passed their counts on.
  s.stack.push_back(t);
  while (!s.stack.empty()) {
    const size_t v = s.stack.back();
    s.stack.pop_back();
    for (uint32_t u : paths.list(r, v)) {
      if (s.visited[u] == 0 || s.count[u] == 0) return invalid();
      s.value[u] += s.value[v];
      if (--s.count[u] == 0) s.stack.push_back(u);
    }
  }
  return r < s.node_count() && s.visited[r] != 0 ? s.value[r] : 0.0;
}

namespace {

size_t edge_between(const RingGraph& graph, size_t a, size_t b) {
  std::optional<size_t> e = graph.find_edge(a, b);
  if (!e) fatal("ring decomposer: shortest-path DAG step is not an edge");
  return *e;
}

// Marks every edge of r's DAG on a path from v back to r.
void mark_path_edges(size_t r, size_t v, MarkSet& edge_marks, const RingGraph& graph,
                     const DirectedPaths& paths, PathScratch& s) {
  s.reset();
  if (v == r) return;
  s.visited[v] = 1;
  s.touched.push_back(v);
  s.stack.push_back(v);
  while (!s.stack.empty()) {
    const size_t w = s.stack.back();
    s.stack.pop_back();
    for (uint32_t u : paths.list(r, w)) {
      edge_marks.mark(edge_between(graph, w, u));
      if (u != r && s.visited[u] == 0) {
        s.visited[u] = 1;
        s.touched.push_back(u);
        s.stack.push_back(u);
      }
    }
  }
}

}  // namespace

void family_edge_set(const RingCycleFamily& family, MarkSet& edge_marks, const RingGraph& graph,
                     const DirectedPaths& paths, PathScratch& scratch) {
  mark_path_edges(family.root, family.p, edge_marks, graph, paths, scratch);
  mark_path_edges(family.root, family.q, edge_marks, graph, paths, scratch);
  if (family.x) {
    edge_marks.mark(edge_between(graph, *family.x, family.p));
    edge_marks.mark(edge_between(graph, *family.x, family.q));
  } else {
    edge_marks.mark(edge_between(graph, family.p, family.q));
  }
}

void mark_path_vertices(size_t r, size_t v, MarkSet& node_marks, const DirectedPaths& paths, PathScratch& s) {
  s.reset();
  s.visited[v] = 1;
  s.touched.push_back(v);
  s.stack.push_back(v);
  while (!s.stack.empty()) {
    const size_t w = s.stack.back();
    s.stack.pop_back();
    node_marks.mark(w);
    if (w == r) continue;
    for (uint32_t u : paths.list(r, w)) {
      if (s.visited[u] == 0) {
        s.visited[u] = 1;
        s.touched.push_back(u);
        s.stack.push_back(u);
      }
    }
  }
}

}  // namespace brevantis::ringdecomposer
