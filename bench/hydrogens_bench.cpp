// Adding hydrogens to the screening collection, sanitized beforehand with
// its valence table at hand, as the molecule operation calls it: molecules
// per second, and heap allocations per molecule and per added hydrogen,
// which must not grow with the hydrogens added. Each call takes a copy of
// the molecule, so the copy is part of the time.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "data_lines.hpp"
#include "diagnostics/fatal.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "sanitize/sanitize.hpp"
#include "smiles/read/parse.hpp"

namespace {

using namespace brevantis;

struct Prepared {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  valence::ValenceCache valences;
};

std::optional<Prepared> sanitized(const std::string& line) {
  auto parsed = smiles::parse_smiles(line, {}, false);
  if (!parsed) return std::nullopt;
  auto sane = sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::ALL.bits);
  if (!sane) return std::nullopt;
  valence::ValenceCache valences = sane->valences();
  return Prepared{std::move(sane->topology), std::move(valences)};
}

void run(benchmark::State& state, const hydrogens::AddHsParams& params) {
  static const std::vector<Prepared> molecules = bench::prepared_muv(sanitized);
  uint64_t allocations = 0;
  uint64_t added = 0;
  for (auto _ : state) {
    allocations = 0;
    added = 0;
    for (const Prepared& m : molecules) {
      const uint64_t before = bench::allocations_so_far();
      auto out = hydrogens::add_hs(m.topology, {}, {}, params, std::nullopt, m.valences);
      if (!out) fatal("adding hydrogens failed");
      added += out->additions.size();
      benchmark::DoNotOptimize(out);
      allocations += bench::allocations_so_far() - before;
    }
  }
  const auto n = static_cast<double>(molecules.size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
  state.counters["allocs_per_mol"] = static_cast<double>(allocations) / n;
  state.counters["hs_per_mol"] = static_cast<double>(added) / n;
}

void BM_AddHydrogensMuv(benchmark::State& state) { run(state, {}); }
BENCHMARK(BM_AddHydrogensMuv)->Unit(benchmark::kMillisecond);

// Without counts to expand: the fixed cost of the copy and the rebuild.
void BM_AddHydrogensMuvNoneEligible(benchmark::State& state) {
  hydrogens::AddHsParams params;
  params.only_on_atoms = std::vector<size_t>{};
  run(state, params);
}
BENCHMARK(BM_AddHydrogensMuvNoneEligible)->Unit(benchmark::kMillisecond);

}  // namespace
