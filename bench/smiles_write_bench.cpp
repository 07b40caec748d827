// SMILES writing on real drug-like molecules, parsed once up front: the
// canonical writer (ranking included), the writer in input order, random
// SMILES and the SMILES of the first half of each molecule's atoms.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "smiles/read/parse.hpp"
#include "smiles/write/fragment_writer.hpp"
#include "smiles/write/writer.hpp"

namespace {

using namespace brevantis::smiles;

// The data file is read and parsed on the first call only, and later callers share the same vector
// for the rest of the program. Each benchmark calls this before its timing loop, so parsing never
// enters the measured time.
const std::vector<brevantis::model::TopologyBlock>& parsed_topologies() {
  static const std::vector<brevantis::model::TopologyBlock> parsed = [] {
    std::vector<brevantis::model::TopologyBlock> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    std::string line;
    SmilesParser parser;
    SmilesParseParams params;
    params.parse_name = false;
    params.allow_cxsmiles = false;
    while (std::getline(in, line) && out.size() < 20000) {
      // A line without a space is kept whole, because find then returns npos. A line that does not
      // parse is skipped, so the limit of 20,000 counts parsed molecules and not lines read.
      auto m = parser.parse(line.substr(0, line.find(' ')), params, false);
      if (m) out.push_back(std::move(m->topology));
    }
    return out;
  }();
  return parsed;
}

void write_each(benchmark::State& state, const SmilesWriteParams& params) {
  const auto& mols = parsed_topologies();
  for (auto _ : state) {
    for (const auto& m : mols) {
      auto out = writer::write_detached_smiles(DetachedMoleculeView{m}, params, false);
      benchmark::DoNotOptimize(out);
    }
  }
  // Items are molecules, not passes over the set, so the reported rate is molecules per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}

void BM_WriteCanonicalSmiles(benchmark::State& state) { write_each(state, SmilesWriteParams{}); }
BENCHMARK(BM_WriteCanonicalSmiles)->Unit(benchmark::kMillisecond);

void BM_WriteSmilesInInputOrder(benchmark::State& state) {
  SmilesWriteParams params;
  params.canonical = false;
  write_each(state, params);
}
BENCHMARK(BM_WriteSmilesInInputOrder)->Unit(benchmark::kMillisecond);

void BM_WriteRandomSmiles(benchmark::State& state) {
  const auto& mols = parsed_topologies();
  for (auto _ : state) {
    for (const auto& m : mols) {
      auto out = to_random_smiles_with_params(DetachedMoleculeView{m}, 1, 0, RandomSmilesWriteParams{});
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}
BENCHMARK(BM_WriteRandomSmiles)->Unit(benchmark::kMillisecond);

void BM_WriteFragmentSmiles(benchmark::State& state) {
  const auto& mols = parsed_topologies();
  std::vector<FragmentSmilesWriteParams> selections(mols.size());
  for (size_t i = 0; i < mols.size(); ++i) {
    // The half is rounded up: 5 atoms select indexes 0, 1 and 2, and a single atom selects itself.
    // The selections are built ahead of the timing loop, and selections[i] belongs to mols[i], so
    // both vectors must keep the same order and length.
    for (size_t a = 0; a < (mols[i].atom_count() + 1) / 2; ++a) selections[i].atoms.push_back(a);
  }
  for (auto _ : state) {
    for (size_t i = 0; i < mols.size(); ++i) {
      auto out = write_fragment_smiles(DetachedMoleculeView{mols[i]}, nullptr, selections[i]);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}
BENCHMARK(BM_WriteFragmentSmiles)->Unit(benchmark::kMillisecond);

}  // namespace
