// Archive writing and reading on real drug-like molecules, each parsed with
// default parameters so that its derived cache holds what sanitization left.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data_lines.hpp"
#include "operations/formats/molecule_archive.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using namespace brevantis;

// Builds its inputs once and shares them between a write and a read benchmark. The molecules are
// parsed on first use, and the archives are written from those same molecules, so both benchmarks
// work on the same set. Each benchmark fetches its input before its timing loop, which keeps
// parsing and the first writing out of the measured time.
const std::vector<operations::Molecule>& molecules() {
  static const std::vector<operations::Molecule> parsed = [] {
    std::vector<operations::Molecule> out;
    smiles::SmilesParseParams params;
    params.parse_name = false;
    for (const auto& line : bench::read_data_lines("muv.smi", 20000)) {
      // Only the text before the first space is parsed. Without a space, find() returns npos and
      // substr() keeps the whole line.
      auto m = operations::Molecule::from_smiles_with_params(line.substr(0, line.find(' ')), params);
      // Lines that fail to parse are dropped, so the item rates count parsed molecules rather than
      // lines read.
      if (m) out.push_back(std::move(*m));
    }
    return out;
  }();
  return parsed;
}

const std::vector<std::vector<uint8_t>>& archives() {
  static const std::vector<std::vector<uint8_t>> written = [] {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& m : molecules()) out.push_back(operations::molecule_to_binary(m).value());
    return out;
  }();
  return written;
}

void BM_WriteArchive(benchmark::State& state) {
  const auto& mols = molecules();
  for (auto _ : state) {
    for (const auto& m : mols) {
      auto out = operations::molecule_to_binary(m);
      if (!out) state.SkipWithError(out.error().message().c_str());
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}
BENCHMARK(BM_WriteArchive)->Unit(benchmark::kMillisecond);

void BM_ReadArchive(benchmark::State& state) {
  const auto& data = archives();
  size_t bytes = 0;
  // The size of one pass over all archives; multiplied by the iteration count below, it gives the
  // bytes read in the whole run.
  for (const auto& d : data) bytes += d.size();
  for (auto _ : state) {
    for (const auto& d : data) {
      auto m = operations::molecule_from_binary(d);
      if (!m) state.SkipWithError(m.error().message().c_str());
      benchmark::DoNotOptimize(m);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadArchive)->Unit(benchmark::kMillisecond);

}  // namespace
