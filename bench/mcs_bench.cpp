// Maximum common substructure of ten pairs of screening-collection
// molecules (consecutive lines from the start of the file), read and
// sanitized beforehand, with the default options. Reports pairs per second;
// each search is capped at 30 s so that one hard pair cannot stall the run.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "data_lines.hpp"
#include "mcs/find_mcs.hpp"
#include "rings/ring_families.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "smiles/read/parse.hpp"

namespace {

using namespace brevantis;

struct Input {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  valence::ValenceCache valences;
  rings::RingInfo rings;

  mcs::McsInputView view() const { return {&topology, nullptr, &rings, &valences}; }
};

const std::vector<std::unique_ptr<Input>>& inputs() {
  static const std::vector<std::unique_ptr<Input>> all = [] {
    std::vector<std::unique_ptr<Input>> out;
    for (const std::string& line : bench::read_data_lines("muv.smi", 40)) {
      if (out.size() == 20) break;
      auto parsed = smiles::parse_smiles(line, {}, true);
      if (!parsed) continue;
      auto outcome =
          sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::kAllBits);
      if (!outcome) continue;
      auto ring_info = rings::ring_info_with_families(outcome->topology, false);
      if (!ring_info) continue;
      auto in = std::make_unique<Input>();
      in->valences = outcome->valences();
      in->topology = std::move(outcome->topology);
      in->rings = std::move(*ring_info);
      out.push_back(std::move(in));
    }
    return out;
  }();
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
      const mcs::McsInputView views[2] = {all[i]->view(), all[i + 1]->view()};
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
