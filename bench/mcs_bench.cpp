// Maximum common substructure of ten pairs of screening-collection
// molecules (consecutive lines from the start of the file), read and
// sanitized beforehand, with the default options. Reports pairs per second;
// each search is capped at 30 s so that one hard pair cannot stall the run.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "mcs/find_mcs.hpp"
#include "perceived_molecules.hpp"

namespace {

using namespace brevantis;

using Input = bench::PerceivedMolecule;

mcs::McsInputView view(const Input& in) { return {&in.topology, nullptr, &in.rings, &in.valences}; }

const std::vector<std::unique_ptr<Input>>& inputs() {
  static const auto all = bench::read_perceived_molecules("muv.smi", 40, 20);
  return all;
}

void BM_McsMuvPairs(benchmark::State& state) {
  const auto& all = inputs();
  mcs::McsParameters params;
  params.timeout = 30;
  size_t pairs = 0;
  uint64_t bonds = 0;
  for (auto _ : state) {
    for (size_t i = 0; i + 1 < all.size(); i += 2) {
      const mcs::McsInputView views[2] = {view(*all[i]), view(*all[i + 1])};
      auto r = mcs::find_mcs(views, params);
      if (!r) {
        state.SkipWithError(r.error().message().c_str());
        return;
      }
      bonds += r->bond_count;
      ++pairs;
    }
  }
  state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
  state.counters["mean_mcs_bonds"] = static_cast<double>(bonds) / static_cast<double>(pairs == 0 ? 1 : pairs);
}
BENCHMARK(BM_McsMuvPairs)->Unit(benchmark::kMillisecond);

}  // namespace
