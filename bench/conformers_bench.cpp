// Distance-geometry conformers of screening-collection molecules: the
// stand-alone bounds matrix, then conformers per second of the embedding
// operations on the first 1,000 MUV molecules with their hydrogens, with
// the parameters `with_3d_conformer()` and `with_3d_conformers(10)` take
// by default (no seed), on one and on four workers, and where the time of
// one default conformer goes: the bounds, the embedding proper, and the
// torsion knowledge with the refinement (the difference to the same run
// without them).
//
// Attempts without a seed draw from the one process-wide generator, whose
// lock each holds for its whole attempt, so default runs gain nothing from
// more workers; the seeded run of ten conformers on four workers shows
// what the workers give when attempts own their generators. One conformer
// per molecule is one work item, so four workers are capped at one.
//
// For a profile of the stages instead of these counters:
//   perf record -g build/brevantis_bench --benchmark_filter=With3dConformer/

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "conformers/bond_chemistry.hpp"
#include "conformers/bounds_entry.hpp"
#include "conformers/embedding_bounds.hpp"
#include "conformers/generation.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "muv_molecules.hpp"
#include "operations/conformers/embedding.hpp"
#include "operations/hydrogens/ops_hydrogens.hpp"
#include "perceived_molecules.hpp"
#include "valence/valence.hpp"

namespace {

using namespace brevantis;
using conformers::EmbedParams;

void BM_DgBoundsMatrixMuv(benchmark::State& state) {
  const auto molecules = bench::read_perceived_molecules("muv.smi", 600, 500);
  for (auto _ : state) {
    for (const auto& m : molecules)
      benchmark::DoNotOptimize(conformers::bounds::dg_bounds_matrix(m->topology));
  }
  state.counters["mol/s"] = benchmark::Counter(static_cast<double>(molecules.size()),
                                               benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DgBoundsMatrixMuv)->Unit(benchmark::kMillisecond);

// The first 1,000 MUV molecules that parse, with explicit hydrogens.
const std::vector<operations::Molecule>& muv_with_hydrogens() {
  static const auto out = [] {
    std::vector<operations::Molecule> molecules;
    for (const auto& m : bench::muv_molecules<1000>()) {
      if (auto h = operations::with_hydrogens_with_params(m, hydrogens::AddHsParams{})) {
        molecules.push_back(std::move(*h));
      }
    }
    return molecules;
  }();
  return out;
}

// The parameters of the embedding calls without parameters.
EmbedParams defaults(int32_t threads) {
  EmbedParams params = EmbedParams::etkdg_v3();
  params.num_threads = threads;
  return params;
}

EmbedParams seeded(int32_t threads) {
  EmbedParams params = defaults(threads);
  params.random_seed = 42;
  return params;
}

// Conformers stored per second of wall time (the workers' time is not the
// caller's); a molecule that fails or embeds fewer counts only what it
// stored.
void embed_all(benchmark::State& state, uint32_t confs, const EmbedParams& params) {
  const auto& molecules = muv_with_hydrogens();
  double stored = 0;
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto r = operations::with_3d_conformers_result_with_params(m, confs, params);
      if (r) stored += static_cast<double>(r->generated_count());
    }
  }
  state.counters["conf/s"] = benchmark::Counter(stored, benchmark::Counter::kIsRate);
  state.counters["mol"] = static_cast<double>(molecules.size());
}

void BM_With3dConformerMuv(benchmark::State& state) {
  embed_all(state, 1, defaults(static_cast<int32_t>(state.range(0))));
}
BENCHMARK(BM_With3dConformerMuv)
    ->Arg(1)
    ->Arg(4)
    ->ArgName("threads")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_With3dConformers10Muv(benchmark::State& state) {
  embed_all(state, 10, defaults(static_cast<int32_t>(state.range(0))));
}
BENCHMARK(BM_With3dConformers10Muv)
    ->Arg(1)
    ->Arg(4)
    ->ArgName("threads")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_With3dConformers10SeededMuv(benchmark::State& state) {
  embed_all(state, 10, seeded(static_cast<int32_t>(state.range(0))));
}
BENCHMARK(BM_With3dConformers10SeededMuv)
    ->Arg(4)
    ->ArgName("threads")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// Seconds spent on the bounds of every molecule (with the perception they
// need) as one default run computes them, on one default conformer each, and
// on one conformer each without torsion knowledge and refinement; the
// counters split the default run by difference.
void BM_EmbeddingStagesMuv(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto& molecules = muv_with_hydrogens();
  const EmbedParams full = defaults(1), plain = EmbedParams::dg();
  double bounds_s = 0, full_s = 0, plain_s = 0;
  auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto start = Clock::now();
      auto valences = valence::update_property_cache_strict(m.topology());
      if (!valences) continue;
      auto chemistry =
          conformers::perceive_bond_chemistry<conformers::ConformerGenerationError>(m.topology(), *valences);
      if (!chemistry) continue;
      auto matrix = conformers::BoundsMatrix::new_(m.topology().atom_count());
      if (!matrix) continue;
      matrix->reset();
      conformers::EtkdgDetails details;
      std::vector<conformers::EmbedNote> notes;
      benchmark::DoNotOptimize(conformers::graph_bounds::embedding_bounds_matrix(
          *matrix, m.topology(), chemistry->rings, *valences, chemistry->hybridization, chemistry->conjugated,
          nullptr, full, details, notes));
      bounds_s += seconds(start);

      start = Clock::now();
      benchmark::DoNotOptimize(operations::with_3d_conformers_result_with_params(m, 1, full));
      full_s += seconds(start);
      start = Clock::now();
      benchmark::DoNotOptimize(operations::with_3d_conformers_result_with_params(m, 1, plain));
      plain_s += seconds(start);
    }
  }
  state.counters["bounds_s"] = bounds_s;
  state.counters["embedding_s"] = plain_s - bounds_s;
  state.counters["torsions_refinement_s"] = full_s - plain_s;
  state.counters["total_s"] = full_s;
}
BENCHMARK(BM_EmbeddingStagesMuv)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
