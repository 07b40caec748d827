// Tautomer enumeration and the canonical tautomer over molecules of the
// screening collection read beforehand, in molecules per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data_lines.hpp"
#include "smiles/read/parse.hpp"
#include "tautomers/canonical.hpp"

namespace {

using namespace brevantis;

// The parse function goes to the shared loader as a callback, so this file only chooses the
// parameters and the limit.
std::vector<smiles::MoleculeParts> parsed_muv(size_t limit) {
  return bench::prepared_muv(
      [](const std::string& line) { return smiles::parse_smiles(line, smiles::SmilesParseParams{}, true); },
      limit);
}

// The view holds pointers into m and owns nothing, so m must outlive it. The benchmarks keep their
// molecule vectors alive and unchanged through the whole loop.
tautomers::TautomerMoleculeView view_of(const smiles::MoleculeParts& m) {
  return {&m.topology, &m.coordinates, &m.properties, nullptr, nullptr};
}

void BM_TautomerEnumerationMuv(benchmark::State& state) {
  const auto molecules = parsed_muv(500);
  const auto& transforms = *tautomers::builtin_transform_catalog();
  int64_t tautomer_count = 0;
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto e = tautomers::enumerate_tautomers(view_of(m), transforms, {}, nullptr);
      // A failed enumeration adds nothing to this total, though its molecule still counts as a
      // processed item.
      if (e) tautomer_count += static_cast<int64_t>(e->entries.size());
      benchmark::DoNotOptimize(e);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
  // The total grows over all iterations, so it is divided back to one pass: 3 iterations finding
  // 1,200 each give 3,600 / 3 = 1,200.
  state.counters["tautomers"] = static_cast<double>(tautomer_count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TautomerEnumerationMuv)->Unit(benchmark::kMillisecond);

void BM_CanonicalTautomerMuv(benchmark::State& state) {
  // The limit matches the enumeration benchmark, so the two rates cover the same molecules.
  const auto molecules = parsed_muv(500);
  const tautomers::TautomerParams params;
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto winner = tautomers::canonical_tautomer(view_of(m), params);
      benchmark::DoNotOptimize(winner);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_CanonicalTautomerMuv)->Unit(benchmark::kMillisecond);

}  // namespace
