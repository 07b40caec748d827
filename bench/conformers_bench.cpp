// Distance-geometry conformers of screening-collection molecules: the
// smoothed bounds matrix alone, and one seeded conformer per molecule on
// one worker. Both need the built-in UFF table and skip without it.
// Reports molecules per second.

#include <benchmark/benchmark.h>

#include <vector>

#include "conformers/bounds_entry.hpp"
#include "conformers/generation.hpp"
#include "forcefield/uff/params.hpp"
#include "perceived_molecules.hpp"

namespace {

using namespace brevantis;

bool table_present(benchmark::State& state) {
  if (forcefield::uff::load_parameter_table()) return true;
  state.SkipWithError("the UFF parameter table is not part of this build");
  return false;
}

void BM_DgBoundsMatrixMuv(benchmark::State& state) {
  if (!table_present(state)) return;
  const auto molecules = bench::read_perceived_molecules("muv.smi", 600, 500);
  for (auto _ : state) {
    for (const auto& m : molecules)
      benchmark::DoNotOptimize(conformers::bounds::dg_bounds_matrix(m->topology));
  }
  state.counters["mol/s"] = benchmark::Counter(static_cast<double>(molecules.size()),
                                               benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DgBoundsMatrixMuv)->Unit(benchmark::kMillisecond);

void BM_EmbedOneConformerMuv(benchmark::State& state) {
  if (!table_present(state)) return;
  const auto molecules = bench::read_perceived_molecules("muv.smi", 200, 100);
  for (auto _ : state) {
    for (const auto& m : molecules) {
      conformers::EmbedParams params;
      params.random_seed = 7;
      benchmark::DoNotOptimize(conformers::generation::embed_multiple_confs(m->topology, 1, params));
    }
  }
  state.counters["mol/s"] = benchmark::Counter(static_cast<double>(molecules.size()),
                                               benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EmbedOneConformerMuv)->Unit(benchmark::kMillisecond);

}  // namespace
