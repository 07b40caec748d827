// Reading molecules that the caller keeps, as a list of molecules built from
// a file is kept: Molecule::from_smiles_with_params with its defaults over
// the first 20,000 MUV lines, every molecule held until the pass ends. Each
// kept molecule holds its own ring decomposition, so none is refilled from
// an earlier molecule as it is where each molecule is dropped before the
// next is read (BM_ReadAlone); the difference is the cost of new ring
// records. Reports molecules per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data_lines.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse.hpp"

namespace {

using brevantis::operations::Molecule;

const std::vector<std::string>& kept_lines() {
  static const std::vector<std::string> out = brevantis::bench::read_data_lines("muv.smi", 20000);
  return out;
}

void BM_ReadKept(benchmark::State& state) {
  const brevantis::smiles::SmilesParseParams parse;
  std::vector<Molecule> kept;
  kept.reserve(kept_lines().size());
  for (auto _ : state) {
    for (const auto& line : kept_lines()) {
      auto m = Molecule::from_smiles_with_params(line, parse);
      if (m) kept.push_back(std::move(*m));
    }
    state.PauseTiming();
    kept.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kept_lines().size()));
}
BENCHMARK(BM_ReadKept)->Unit(benchmark::kMillisecond);

}  // namespace
