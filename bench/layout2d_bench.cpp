// 2D layout of drug-like molecules of the screening collection, parsed
// beforehand, and of large rings; reports molecules laid out per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data_lines.hpp"
#include "depict/compute_2d.hpp"
#include "diagnostics/fatal.hpp"
#include "smiles/read/parse.hpp"

namespace {

using namespace brevantis;

// Times depict::compute_2d_coords with default parameters on two kinds of input. One benchmark
// lays out a list of molecules that is parsed on the first call and then kept for the rest of the
// process; the other lays out a single generated ring. Parsing ends before either timed loop
// starts, so the clock covers the layout and the release of its result.
const std::vector<smiles::MoleculeParts>& screening_molecules() {
  static const std::vector<smiles::MoleculeParts> molecules = [] {
    std::vector<smiles::MoleculeParts> out;
    for (const std::string& line : bench::read_data_lines("muv.smi", 2000)) {
      // Only the text before the first space is parsed; without a space, find gives npos and
      // substr keeps the whole line. Lines that fail to parse are dropped.
      auto parsed = smiles::parse_smiles(line.substr(0, line.find(' ')), {}, true);
      if (parsed) out.push_back(std::move(*parsed));
    }
    if (out.empty()) fatal("no benchmark molecules in muv.smi");
    return out;
  }();
  return molecules;
}

void BM_Layout2dScreening(benchmark::State& state) {
  const auto& molecules = screening_molecules();
  const depict::Coordinate2DParams params;
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto c = depict::compute_2d_coords(m.topology, m.properties, params);
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_Layout2dScreening)->Unit(benchmark::kMillisecond);

// One ring of n carbons: how the layout's time grows with the ring.
void BM_Layout2dLargeRing(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  // The first carbon opens ring closure 1 and the last one closes it: n = 500 gives 1 + 499 = 500
  // atoms. n - 1 is unsigned, so n must not be 0.
  auto parsed = smiles::parse_smiles("C1" + std::string(n - 1, 'C') + "1", {}, true);
  if (!parsed) fatal("the ring of the benchmark did not parse");
  const depict::Coordinate2DParams params;
  for (auto _ : state) {
    auto c = depict::compute_2d_coords(parsed->topology, parsed->properties, params);
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Layout2dLargeRing)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
