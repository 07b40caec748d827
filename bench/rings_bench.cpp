// Ring perception on generated graphs of growing size: chains of fused
// six-membered rings (one ring family per ring), prism cages (two n-gons
// joined by n four-membered rings, where the smallest set and the
// symmetrized set differ), and rows of lone rings or fused pairs joined by
// single bonds, the ring systems drug-like molecules mostly have, whose
// cost per ring system the sizes tell apart from the cost per molecule.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "model/topology.hpp"
#include "rings/ring_families.hpp"
#include "rings/rings_fast.hpp"
#include "rings/rings_sssr.hpp"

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

// k hexagons in a row, each joined to the next by one bond: every
// biconnected part is a lone ring. 6k atoms.
model::TopologyBlock linked_rings(size_t k) {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t r = 0; r < k; ++r) {
    const size_t a = 6 * r;
    for (size_t i = 0; i < 6; ++i) edges.emplace_back(a + i, a + (i + 1) % 6);
    if (r > 0) edges.emplace_back(a - 3, a);
  }
  return build(6 * k, edges);
}

// k naphthalene skeletons in a row, each joined to the next by one bond:
// every biconnected part is a fused pair. 10k atoms.
model::TopologyBlock linked_fused_pairs(size_t k) {
  std::vector<std::pair<size_t, size_t>> edges;
  for (size_t r = 0; r < k; ++r) {
    const size_t a = 10 * r;
    for (size_t i = 0; i < 10; ++i) edges.emplace_back(a + i, a + (i + 1) % 10);
    edges.emplace_back(a + 4, a + 9);
    if (r > 0) edges.emplace_back(a - 3, a);
  }
  return build(10 * k, edges);
}

// Ring skeletons of the sizes drug-like molecules have: a substituted
// benzene, naphthalene, a steroid nucleus with side chains, biphenyl, a
// spiro bicycle and an acyclic chain.
std::vector<model::TopologyBlock> drug_like_set() {
  std::vector<model::TopologyBlock> set;
  set.push_back(build(9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 7}, {3, 8}}));
  set.push_back(
      build(10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 3}, {8, 9}, {9, 0}}));
  set.push_back(build(21, {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 9},   {9, 0},   {4, 5},   {5, 6},
                           {6, 7},   {7, 8},   {8, 9},   {8, 10},  {10, 11}, {11, 12}, {12, 13}, {13, 7},
                           {13, 14}, {14, 15}, {15, 16}, {16, 12}, {16, 17}, {17, 18}, {2, 19},  {12, 20}}));
  set.push_back(build(12, {{0, 1},
                           {1, 2},
                           {2, 3},
                           {3, 4},
                           {4, 5},
                           {5, 0},
                           {0, 6},
                           {6, 7},
                           {7, 8},
                           {8, 9},
                           {9, 10},
                           {10, 11},
                           {11, 6}}));
  set.push_back(build(
      11, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 0}, {7, 10}}));
  set.push_back(build(8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {2, 7}}));
  return set;
}

// Molecules per second over the drug-like set, for each perception.
void BM_DrugLike(benchmark::State& state) {
  const std::vector<model::TopologyBlock> set = drug_like_set();
  const int64_t kind = state.range(0);
  for (auto _ : state) {
    for (const model::TopologyBlock& m : set) {
      if (kind == 0) {
        auto info = rings::find_rings_fast(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
        benchmark::DoNotOptimize(info);
      } else if (kind == 1) {
        auto info =
            rings::ring_info_with_sssr(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
        benchmark::DoNotOptimize(info);
      } else {
        auto info = rings::ring_info_with_families(m, false);
        benchmark::DoNotOptimize(info);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.size()));
  state.SetLabel(kind == 0 ? "fast" : kind == 1 ? "sssr" : "families");
}

template <model::TopologyBlock (*Make)(size_t)>
void BM_FastRings(benchmark::State& state) {
  const model::TopologyBlock m = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto info = rings::find_rings_fast(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
    benchmark::DoNotOptimize(info);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(m.atom_count());
}

template <model::TopologyBlock (*Make)(size_t)>
void BM_Sssr(benchmark::State& state) {
  const model::TopologyBlock m = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto info = rings::ring_info_with_sssr(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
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
    auto info = rings::ring_info_with_families(m, false);
    if (!info) state.SkipWithError("ring perception failed");
    benchmark::DoNotOptimize(info);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(m.atom_count());
}

BENCHMARK(BM_DrugLike)->DenseRange(0, 2);
BENCHMARK(BM_FastRings<fused_chain>)->RangeMultiplier(4)->Range(1, 1024);
BENCHMARK(BM_Sssr<fused_chain>)->RangeMultiplier(4)->Range(1, 256);
BENCHMARK(BM_RingFamilies<fused_chain>)->RangeMultiplier(4)->Range(1, 256);
BENCHMARK(BM_RingFamilies<linked_rings>)->RangeMultiplier(2)->Range(1, 8);
BENCHMARK(BM_RingFamilies<linked_fused_pairs>)->RangeMultiplier(2)->Range(1, 8);
BENCHMARK(BM_FastRings<prism>)->RangeMultiplier(4)->Range(4, 1024);
BENCHMARK(BM_Sssr<prism>)->RangeMultiplier(4)->Range(4, 256);
BENCHMARK(BM_RingFamilies<prism>)->RangeMultiplier(4)->Range(4, 256);

}  // namespace
