// The SMILES round trip as a user makes it: Molecule::from_smiles_with_params
// and to_smiles_with_params with their default parameters, one molecule at a
// time, over the first 20,000 lines of the MUV set. The narrower round trip
// benchmarks call the parser and writer directly; this one is the target.
#include <benchmark/benchmark.h>

#include "data_lines.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/writer_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"

namespace {

using brevantis::operations::Molecule;

const std::vector<std::string>& user_lines() {
  static const auto lines = brevantis::bench::read_data_lines("muv.smi", 20000);
  return lines;
}

void BM_UserRoundTrip(benchmark::State& state) {
  const brevantis::smiles::SmilesParseParams parse;
  const brevantis::smiles::SmilesWriteParams write;
  for (auto _ : state) {
    for (const auto& line : user_lines()) {
      auto m = Molecule::from_smiles_with_params(line, parse);
      if (!m) continue;
      auto out = m->to_smiles_with_params(write);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * user_lines().size()));
}
BENCHMARK(BM_UserRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
