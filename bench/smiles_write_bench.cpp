// SMILES writing on real drug-like molecules, parsed once up front: the
// canonical writer (ranking included) and the writer in input order.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "smiles/read/parse.hpp"
#include "smiles/write/writer.hpp"

namespace {

using namespace brevantis::smiles;

const std::vector<brevantis::model::TopologyBlock>& molecules() {
  static const std::vector<brevantis::model::TopologyBlock> parsed = [] {
    std::vector<brevantis::model::TopologyBlock> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    std::string line;
    SmilesParser parser;
    SmilesParseParams params;
    params.parse_name = false;
    params.allow_cxsmiles = false;
    while (std::getline(in, line) && out.size() < 20000) {
      auto m = parser.parse(line.substr(0, line.find(' ')), params, false);
      if (m) out.push_back(std::move(m->topology));
    }
    return out;
  }();
  return parsed;
}

void run(benchmark::State& state, const SmilesWriteParams& params) {
  const auto& mols = molecules();
  for (auto _ : state) {
    for (const auto& m : mols) {
      auto out = writer::write_detached_smiles(DetachedMoleculeView{m}, params, false);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}

void BM_WriteCanonicalSmiles(benchmark::State& state) { run(state, SmilesWriteParams{}); }
BENCHMARK(BM_WriteCanonicalSmiles)->Unit(benchmark::kMillisecond);

void BM_WriteSmilesInInputOrder(benchmark::State& state) {
  SmilesWriteParams params;
  params.canonical = false;
  run(state, params);
}
BENCHMARK(BM_WriteSmilesInInputOrder)->Unit(benchmark::kMillisecond);

}  // namespace
