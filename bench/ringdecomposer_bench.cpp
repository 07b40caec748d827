// How the decomposer's cost grows with the size of a ring system.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "ringdecomposer/compute.hpp"

namespace {

using brevantis::ringdecomposer::compute;
using brevantis::ringdecomposer::RingGraph;

RingGraph build(size_t n, const std::vector<std::pair<size_t, size_t>>& edges) {
  RingGraph g(n);
  for (auto [a, b] : edges) (void)g.add_edge(a, b);
  return g;
}

// k six-rings fused in a row (an acene): one component of 4k + 2 nodes.
RingGraph acene(size_t k) {
  std::vector<std::pair<size_t, size_t>> edges;
  // Rungs 0..k join top node 2i and bottom node 2i + 1; rings alternate
  // between sharing a rung and being spanned by two-edge sides.
  size_t next = 2 * (k + 1);
  for (size_t i = 0; i <= k; ++i) edges.push_back({2 * i, 2 * i + 1});
  for (size_t i = 0; i < k; ++i) {
    const size_t top = next++;
    const size_t bottom = next++;
    edges.push_back({2 * i, top});
    edges.push_back({top, 2 * i + 2});
    edges.push_back({2 * i + 1, bottom});
    edges.push_back({bottom, 2 * i + 3});
  }
  return build(next, edges);
}

// A k × k square grid: many equal four-rings and long non-relevant families.
RingGraph grid(size_t k) {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t r = 0; r < k; ++r) {
    for (size_t c = 0; c < k; ++c) {
      const size_t v = r * k + c;
      if (c + 1 < k) edges.push_back({v, v + 1});
      if (r + 1 < k) edges.push_back({v, v + k});
    }
  }
  return build(k * k, edges);
}

// A prism over a k-ring: a cage whose two k-rings are relevant beside the
// k four-rings.
RingGraph prism(size_t k) {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t i = 0; i < k; ++i) {
    edges.push_back({i, (i + 1) % k});
    edges.push_back({k + i, k + (i + 1) % k});
    edges.push_back({i, k + i});
  }
  return build(2 * k, edges);
}

// k separate six-rings hung on a chain (a polymer of rings): many small
// components.
RingGraph ring_polymer(size_t k) {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t i = 0; i < k; ++i) {
    const size_t base = 6 * i;
    for (size_t j = 0; j < 6; ++j) edges.push_back({base + j, base + (j + 1) % 6});
    if (i > 0) edges.push_back({base - 3, base});
  }
  return build(6 * k, edges);
}

template <RingGraph (*Make)(size_t)>
void run(benchmark::State& state) {
  const RingGraph graph = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto result = compute(graph);
    benchmark::DoNotOptimize(result);
  }
  state.counters["nodes"] = static_cast<double>(graph.node_count());
  state.SetComplexityN(static_cast<int64_t>(graph.node_count()));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(run<acene>)->Name("BM_DecomposeAcene")->RangeMultiplier(4)->Range(1, 2048)->Complexity();
BENCHMARK(run<grid>)->Name("BM_DecomposeGrid")->DenseRange(4, 28, 8)->Complexity();
BENCHMARK(run<prism>)->Name("BM_DecomposePrism")->RangeMultiplier(4)->Range(4, 256)->Complexity();
BENCHMARK(run<ring_polymer>)->Name("BM_DecomposeRingPolymer")->RangeMultiplier(8)->Range(1, 4096)->Complexity();

}  // namespace
