// Ring perception on generated graphs of growing size: chains of fused
// six-membered rings (one ring family per ring) and prism cages (two n-gons
// joined by n four-membered rings, where the smallest set and the
// symmetrized set differ).

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "core/ring_families.hpp"
#include "core/rings_fast.hpp"
#include "core/rings_sssr.hpp"
#include "model/topology.hpp"
#include "support/fatal.hpp"

namespace {

using namespace brevantis;

model::TopologyBlock build(size_t atom_count, const std::vector<std::pair<size_t, size_t>>& edges) {
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i < atom_count; ++i) atoms.push_back(model::Atom::new_(AtomId(i), 6));
  std::vector<model::Bond> bonds;
  for (size_t j = 0; j < edges.size(); ++j) {
    bonds.push_back(model::Bond::new_(BondId(j), AtomId(edges[j].first), AtomId(edges[j].second),
                                      model::BondOrder::Single));
  }
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  if (!topology) fatal("benchmark molecule is invalid");
  return std::move(*topology);
}

// k hexagons fused in a row (an acene skeleton): 4k + 2 atoms.
model::TopologyBlock fused_chain(size_t k) {
  // Rungs (2i, 2i+1) for i = 0..k; each ring adds two atoms on the top and
  // bottom rails between consecutive rungs.
  std::vector<std::pair<size_t, size_t>> edges;
  const size_t rungs = k + 1;
  size_t next = 2 * rungs;
  for (size_t i = 0; i < rungs; ++i) edges.emplace_back(2 * i, 2 * i + 1);
  for (size_t i = 0; i < k; ++i) {
    const size_t top = next++;
    const size_t bottom = next++;
    edges.emplace_back(2 * i, top);
    edges.emplace_back(top, 2 * (i + 1));
    edges.emplace_back(2 * i + 1, bottom);
    edges.emplace_back(bottom, 2 * (i + 1) + 1);
  }
  return build(next, edges);
}

// Two n-gons joined rung by rung: 2n atoms, 3n bonds (n = 4 is cubane).
model::TopologyBlock prism(size_t n) {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t i = 0; i < n; ++i) {
    edges.emplace_back(i, (i + 1) % n);
    edges.emplace_back(n + i, n + (i + 1) % n);
    edges.emplace_back(i, n + i);
  }
  return build(2 * n, edges);
}

template <model::TopologyBlock (*Make)(size_t)>
void BM_FastRings(benchmark::State& state) {
  const model::TopologyBlock m = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto info = core::rings::find_rings_fast(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
    benchmark::DoNotOptimize(info);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(m.atom_count());
}

template <model::TopologyBlock (*Make)(size_t)>
void BM_Sssr(benchmark::State& state) {
  const model::TopologyBlock m = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto info = core::rings::ring_info_with_sssr(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
    if (!info) state.SkipWithError("ring perception failed");
    benchmark::DoNotOptimize(info);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(m.atom_count());
}

template <model::TopologyBlock (*Make)(size_t)>
void BM_RingFamilies(benchmark::State& state) {
  const model::TopologyBlock m = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto info = core::rings::ring_info_with_families(m, false);
    if (!info) state.SkipWithError("ring perception failed");
    benchmark::DoNotOptimize(info);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(m.atom_count());
}

BENCHMARK(BM_FastRings<fused_chain>)->RangeMultiplier(4)->Range(1, 1024);
BENCHMARK(BM_Sssr<fused_chain>)->RangeMultiplier(4)->Range(1, 256);
BENCHMARK(BM_RingFamilies<fused_chain>)->RangeMultiplier(4)->Range(1, 256);
BENCHMARK(BM_FastRings<prism>)->RangeMultiplier(4)->Range(4, 1024);
BENCHMARK(BM_Sssr<prism>)->RangeMultiplier(4)->Range(4, 256);
BENCHMARK(BM_RingFamilies<prism>)->RangeMultiplier(4)->Range(4, 256);

}  // namespace
