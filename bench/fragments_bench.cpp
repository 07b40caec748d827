// Splitting molecules into fragments and reducing them to scaffolds, over
// molecules of the screening collection read and sanitized beforehand, in
// molecules per second; and the heap allocations of both on molecules that
// grow, so that an allocation made per atom shows as a count that grows with
// the size.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "data_lines.hpp"
#include "fragments/fragments.hpp"
#include "rings/rings_fast.hpp"
#include "scaffolds/scaffolds.hpp"
#include "smiles/read/parse.hpp"
#include "valence/valence.hpp"

namespace {

using namespace brevantis;

struct Prepared {
  smiles::MoleculeParts parts;
  valence::ValenceCache valences;
  rings::RingInfo rings;
};

std::optional<Prepared> prepare(const std::string& text) {
  auto parsed = smiles::parse_smiles(text, smiles::SmilesParseParams{}, true);
  if (!parsed) return std::nullopt;
  auto valences = valence::update_property_cache_lenient(parsed->topology);
  const model::TopologyBlock& t = parsed->topology;
  auto rings = rings::find_rings_fast(t.atom_count(), t.bonds(), t.bond_count(), t.adjacency());
  if (!valences || !rings) return std::nullopt;
  return Prepared{std::move(*parsed), std::move(*valences), std::move(*rings)};
}

void fragments_of(const Prepared& m) {
  auto frags =
      fragments::get_mol_frags(m.parts.topology, m.parts.coordinates.to_view(), m.parts.properties, {});
  benchmark::DoNotOptimize(frags);
}

void scaffold_of(const Prepared& m) {
  scaffolds::ScaffoldMolecule molecule{m.parts.topology.clone(), m.parts.coordinates, m.parts.properties};
  auto scaffold = scaffolds::murcko_scaffold(molecule, m.valences, m.rings);
  benchmark::DoNotOptimize(scaffold);
}

void BM_FragmentsMuv(benchmark::State& state) {
  const std::vector<Prepared> molecules = bench::prepared_muv(prepare, 5000);
  for (auto _ : state) {
    for (const Prepared& m : molecules) fragments_of(m);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_FragmentsMuv)->Unit(benchmark::kMillisecond);

void BM_MurckoScaffoldMuv(benchmark::State& state) {
  const std::vector<Prepared> molecules = bench::prepared_muv(prepare, 5000);
  for (auto _ : state) {
    for (const Prepared& m : molecules) scaffold_of(m);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_MurckoScaffoldMuv)->Unit(benchmark::kMillisecond);

// A chain of `n` substituted benzene rings joined by methylene bridges, with
// `n` counter-ions beside it: atoms, rings and fragments all grow with n.
std::string salted_chain(int n) {
  std::string s = "C";
  for (int i = 0; i < n; ++i) s += "c1ccc(C(=O)N)cc1C";
  for (int i = 0; i < n; ++i) s += ".[Na+]";
  return s;
}

template <void (*Run)(const Prepared&)>
void BM_AllocationsBySize(benchmark::State& state) {
  const std::optional<Prepared> m = prepare(salted_chain(static_cast<int>(state.range(0))));
  if (!m) {
    state.SkipWithError("molecule did not read");
    return;
  }
  Run(*m);
  uint64_t count = 0;
  for (auto _ : state) {
    const uint64_t before = bench::allocations_so_far();
    Run(*m);
    count = bench::allocations_so_far() - before;
  }
  state.counters["allocs"] = static_cast<double>(count);
  state.counters["allocs_per_unit"] = static_cast<double>(count) / static_cast<double>(state.range(0));
}
BENCHMARK(BM_AllocationsBySize<fragments_of>)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AllocationsBySize<scaffold_of>)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
