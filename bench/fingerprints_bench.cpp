// Morgan fingerprints over the first 20,000 lines of the MUV set: the
// fingerprint step alone on molecules read and sanitized beforehand, and the
// whole run a user makes (read with defaults, then fingerprint) beside
// reading alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>

#include "data_lines.hpp"
#include "operations/molecule.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::operations::Molecule;

const std::vector<std::string>& lines() {
  static const auto out = brevantis::bench::read_data_lines("muv.smi", 20000);
  return out;
}

const std::vector<Molecule>& molecules() {
  static const auto out = [] {
    std::vector<Molecule> ms;
    for (const auto& line : lines()) {
      if (auto m = Molecule::from_smiles_with_params(line, {})) ms.push_back(std::move(*m));
    }
    return ms;
  }();
  return out;
}

brevantis::fingerprints::morgan::MorganFingerprintParams radius2() {
  brevantis::fingerprints::morgan::MorganFingerprintParams p;
  p.generator.radius = 2;
  p.generator.fp_size = 2048;
  return p;
}

void BM_MorganRadius2(benchmark::State& state) {
  const auto params = radius2();
  molecules();  // read before the clock starts
  for (auto _ : state) {
    for (const auto& m : molecules()) {
      auto fp = brevantis::operations::fingerprint_morgan_with_params(m, params);
      benchmark::DoNotOptimize(fp);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules().size()));
}
BENCHMARK(BM_MorganRadius2)->Unit(benchmark::kMillisecond);

// The same call on the first 200 molecules over and over, so that they stay
// in cache: the gap to the run above is the cost of fetching the molecules.
void BM_MorganRadius2Warm(benchmark::State& state) {
  const auto params = radius2();
  const std::span<const Molecule> few(molecules().data(), std::min<size_t>(200, molecules().size()));
  for (auto _ : state) {
    for (int round = 0; round < 100; ++round) {
      for (const auto& m : few) {
        auto fp = brevantis::operations::fingerprint_morgan_with_params(m, params);
        benchmark::DoNotOptimize(fp);
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 100 * few.size()));
}
BENCHMARK(BM_MorganRadius2Warm)->Unit(benchmark::kMillisecond);

// The whole list through a reusable generator on 1, 2, 4 and 8 worker
// threads. The CPU column is the whole process's, summed over the workers:
// flat across thread counts when the work itself scales, whatever share of
// the cores a busy machine grants the run.
void BM_MorganBulk(benchmark::State& state) {
  namespace fp = brevantis::fingerprints;
  auto generator = fp::morgan::MorganFingerprintGenerator::new_(radius2().generator);
  std::vector<fp::FingerprintSource> sources;
  for (const auto& m : molecules()) sources.push_back(brevantis::operations::fingerprint_source(m));
  std::vector<const fp::FingerprintSource*> entries;
  for (const auto& s : sources) entries.push_back(&s);
  for (auto _ : state) {
    auto fps = generator->fingerprints(entries, static_cast<int32_t>(state.range(0)));
    benchmark::DoNotOptimize(fps);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries.size()));
}
BENCHMARK(BM_MorganBulk)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_ReadThenMorgan(benchmark::State& state) {
  const brevantis::smiles::SmilesParseParams parse;
  const brevantis::fingerprints::morgan::MorganFingerprintParams params;
  for (auto _ : state) {
    for (const auto& line : lines()) {
      auto m = Molecule::from_smiles_with_params(line, parse);
      if (!m) continue;
      auto fp = brevantis::operations::fingerprint_morgan_with_params(*m, params);
      benchmark::DoNotOptimize(fp);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines().size()));
}
BENCHMARK(BM_ReadThenMorgan)->Unit(benchmark::kMillisecond);

void BM_ReadAlone(benchmark::State& state) {
  const brevantis::smiles::SmilesParseParams parse;
  for (auto _ : state) {
    for (const auto& line : lines()) {
      auto m = Molecule::from_smiles_with_params(line, parse);
      benchmark::DoNotOptimize(m);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines().size()));
}
BENCHMARK(BM_ReadAlone)->Unit(benchmark::kMillisecond);

}  // namespace
