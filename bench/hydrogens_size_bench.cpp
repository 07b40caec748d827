// Adding hydrogens to molecules that grow: heap allocations per unit of
// size, so that an allocation made per atom (heavy or added) shows as a
// count that grows with the size. A unit is one substituted benzene ring
// and its methylene bridge: 10 heavy atoms and 8 added hydrogens.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "allocation_count.hpp"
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

std::optional<Prepared> prepare(int units) {
  std::string text = "C";
  for (int i = 0; i < units; ++i) text += "c1ccc(C(=O)N)cc1C";
  auto parsed = smiles::parse_smiles(text, {}, false);
  if (!parsed) return std::nullopt;
  auto sane = sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::ALL.bits);
  if (!sane) return std::nullopt;
  valence::ValenceCache valences = sane->valences();
  return Prepared{std::move(sane->topology), std::move(valences)};
}

void add_to(const Prepared& m) {
  auto out = hydrogens::add_hs(m.topology, {}, {}, {}, std::nullopt, m.valences);
  if (!out) fatal("adding hydrogens failed");
  benchmark::DoNotOptimize(out);
}

void BM_AddHydrogensAllocationsBySize(benchmark::State& state) {
  const std::optional<Prepared> m = prepare(static_cast<int>(state.range(0)));
  if (!m) {
    state.SkipWithError("molecule did not read");
    return;
  }
  add_to(*m);
  uint64_t count = 0;
  for (auto _ : state) {
    const uint64_t before = bench::allocations_so_far();
    add_to(*m);
    count = bench::allocations_so_far() - before;
  }
  state.counters["allocs"] = static_cast<double>(count);
  state.counters["allocs_per_unit"] = static_cast<double>(count) / static_cast<double>(state.range(0));
  state.counters["allocs_per_atom"] =
      static_cast<double>(count) / static_cast<double>(m->topology.atom_count());
}
BENCHMARK(BM_AddHydrogensAllocationsBySize)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
