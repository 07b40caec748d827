// Batch calls on real drug-like molecules with 1, 2 and 4 workers: SMILES
// lists parsed into batches, a transform, and a fingerprint list, so that the
// pool's scaling and its per-call cost show in one run.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data_lines.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "fingerprints/values.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "operations/batch/molecule_batch.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using namespace brevantis::operations;

// Runs three batch calls with a varying number of workers over one shared list of SMILES texts.
// The first parses the list in each iteration; the other two start from a batch that was parsed
// once, so that only the transform or the fingerprints are timed. The benchmark argument is the
// worker count throughout.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    for (const auto& line : brevantis::bench::read_data_lines("muv.smi", 5000)) {
      // Cuts the line at the first space or tab; with neither, npos keeps the whole line.
      out.push_back(line.substr(0, line.find_first_of(" \t")));
    }
    return out;
  }();
  return lines;
}

BatchParams keep(uint64_t jobs) { return {brevantis::batch::BatchErrorMode::Keep, jobs, std::nullopt}; }

// Parses on the first call, with one worker, and hands out a clone each time, so callers never
// hold the shared batch itself.
MoleculeBatch parsed() {
  static const MoleculeBatch batch =
      *MoleculeBatch::from_smiles_list_with_params(texts(), brevantis::smiles::SmilesParseParams{}, keep(1));
  return batch.clone();
}

void BM_BatchFromSmiles(benchmark::State& state) {
  const brevantis::smiles::SmilesParseParams parse;
  for (auto _ : state) {
    auto batch = MoleculeBatch::from_smiles_list_with_params(texts(), parse, keep(state.range(0)));
    benchmark::DoNotOptimize(batch);
  }
  // Counts input texts, whether or not they parsed.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts().size()));
}
// Rates use wall time, because the CPU time of the calling thread would miss the work done by the
// pool's threads.
BENCHMARK(BM_BatchFromSmiles)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchWithHydrogens(benchmark::State& state) {
  const MoleculeBatch batch = parsed();
  for (auto _ : state) {
    auto out = batch.with_hydrogens_with_params(brevantis::hydrogens::AddHsParams{}, keep(state.range(0)));
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch.records.size()));
}
BENCHMARK(BM_BatchWithHydrogens)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchMorganList(benchmark::State& state) {
  const MoleculeBatch batch = parsed();
  const brevantis::fingerprints::morgan::MorganFingerprintParams options;
  for (auto _ : state) {
    // Here the worker count comes first in the braces, whereas keep() places it after the error
    // mode.
    auto rows =
        batch.fingerprint_morgan_list_with_params(options, {static_cast<uint64_t>(state.range(0)), {}, {}});
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch.records.size()));
}
BENCHMARK(BM_BatchMorganList)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
