// Building validated topologies, the last step of every parser and edit.
// Ladder graphs (two chains joined by rungs: fused rings) stand in for
// molecules until the parsers exist: 30 atoms is a drug-like size, 10,000 a
// polymer.

#include <benchmark/benchmark.h>

#include "model/topology.hpp"

namespace {

using namespace brevantis;
using namespace brevantis::model;

struct Rows {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
};

Rows ladder(size_t atom_count) {
  Rows rows;
  const size_t half = atom_count / 2;
  for (size_t i = 0; i < 2 * half; ++i) rows.atoms.push_back(Atom::new_(AtomId(i), 6));
  auto add = [&](size_t a, size_t b) {
    rows.bonds.push_back(Bond::new_(BondId(rows.bonds.size()), AtomId(a), AtomId(b), BondOrder::Single));
  };
  for (size_t i = 0; i < half; ++i) {
    if (i + 1 < half) {
      add(i, i + 1);
      add(half + i, half + i + 1);
    }
    if (i % 2 == 0) add(i, half + i);
  }
  return rows;
}

// Copying the rows is part of each iteration (pausing the timer costs more
// than a small build); BM_CopyRows measures that share alone.
void BM_FromParts(benchmark::State& state) {
  const Rows rows = ladder(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Rows copy = rows;
    auto block = TopologyBlock::from_parts(std::move(copy.atoms), std::move(copy.bonds), {}, {});
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(rows.atoms.size());
}
BENCHMARK(BM_FromParts)->Arg(30)->Arg(10'000);

void BM_CopyRows(benchmark::State& state) {
  const Rows rows = ladder(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Rows copy = rows;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyRows)->Arg(30)->Arg(10'000);

void BM_AdjacencyBuild(benchmark::State& state) {
  const Rows rows = ladder(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto adj = Adjacency::build(rows.atoms.size(), rows.bonds);
    benchmark::DoNotOptimize(adj);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdjacencyBuild)->Arg(30)->Arg(10'000);

void BM_NeighborWalk(benchmark::State& state) {
  const Rows rows = ladder(static_cast<size_t>(state.range(0)));
  const Adjacency adj = Adjacency::build(rows.atoms.size(), rows.bonds).value();
  for (auto _ : state) {
    size_t sum = 0;
    for (size_t a = 0; a < rows.atoms.size(); ++a) {
      for (const AdjacencyEntry& e : adj.neighbors(a)) sum += e.neighbor.value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NeighborWalk)->Arg(30)->Arg(10'000);

}  // namespace
