// What the ring decomposition of a large linear acene holds: the cycle
// families found and how many are relevant, the heap words of their
// prototypes, the relation tables, the shortest-path lists and the family
// lists, reported as counters beside the time of the decomposition alone
// (the counting and the teardown are left out of it; the teardown's own time
// is a counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "acene_smiles.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "ringdecomposer/compute.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::bench::acene;
using brevantis::operations::Molecule;
namespace rd = brevantis::ringdecomposer;

// The decomposer's graph in the molecule's own bond order.
rd::RingGraph graph_of(const Molecule& m) {
  const auto& topo = m.topology();
  rd::RingGraph g(topo.atoms().size());
  for (const auto& bond : topo.bonds()) (void)g.add_edge(bond.begin.value, bond.end.value);
  return g;
}

struct Footprint {
  double families = 0, relevant = 0, prototype_allocs = 0, prototype_bytes = 0, relevant_prototype_bytes = 0,
         family_record_bytes = 0, relation_tables = 0, relation_bytes = 0, path_entries = 0, path_bytes = 0,
         urf_lists = 0, urf_bytes = 0, nodes = 0, edges = 0;
};

Footprint footprint(const rd::RingDecomposition& d) {
  Footprint f;
  for (const rd::RingComponent& c : d.components) {
    const rd::ComponentCore& core = *c.core;
    f.nodes += static_cast<double>(core.graph.node_count());
    f.edges += static_cast<double>(core.graph.edge_count());
    f.prototype_bytes += static_cast<double>(core.prototypes.held_words() * 8);
    f.prototype_allocs += static_cast<double>(core.prototypes.block_count());
    f.family_record_bytes +=
        static_cast<double>(core.cycle_families.capacity() * sizeof(rd::RingCycleFamily));
    for (const rd::RingCycleFamily& fam : core.cycle_families) {
      f.families += 1;
      size_t words = 0;
      for (const rd::BitView::WordRun& run : core.prototype(fam).runs()) words += run.words.size();
      if (core.graph.edge_count() > 64 && fam.relevant) f.relevant_prototype_bytes += static_cast<double>(words * 8);
      if (fam.relevant) f.relevant += 1;
    }
    for (const rd::BoolTable& t : core.relations) {
      f.relation_tables += 1;
      // A relation table holds its true entries, eight bytes each.
      size_t entries = 0;
      for (size_t i = 0; i < t.size(); ++i)
        for (size_t j = 0; j < t.size(); ++j) entries += t.get(i, j) ? 1 : 0;
      f.relation_bytes += 8.0 * static_cast<double>(entries);
    }
    const size_t n = core.directed_paths.bound();
    size_t entries = 0;
    for (size_t r = 0; r < n; ++r)
      for (size_t v = 0; v < n; ++v) entries += core.directed_paths.list(r, v).size();
    f.path_entries += static_cast<double>(entries);
    // The entries, an offset per list of the runs and (about) a run per root.
    f.path_bytes += 4.0 * static_cast<double>(entries + core.directed_paths.held_lists() + 1) + 8.0 * (n + 1);
    for (const auto& urf : core.urfs) {
      f.urf_lists += 1;
      f.urf_bytes += static_cast<double>(urf.capacity() * sizeof(size_t));
    }
  }
  return f;
}

void BM_AceneRingCore(benchmark::State& state) {
  auto m = Molecule::from_smiles_with_params(acene(static_cast<size_t>(state.range(0))),
                                             brevantis::smiles::SmilesParseParams{});
  if (!m) {
    state.SkipWithError("the molecule did not parse");
    return;
  }
  Footprint f;
  double teardown = 0;
  for (auto _ : state) {
    auto d = rd::compute(graph_of(*m));
    if (!d) {
      state.SkipWithError("the decomposition failed");
      return;
    }
    state.PauseTiming();
    f = footprint(*d);
    // The decomposition's teardown, as the next molecule's decomposition
    // pays it when the last reader lets go of this one's cores.
    const auto start = std::chrono::steady_clock::now();
    d = std::unexpected(rd::RingDecomposerError(rd::RingDecomposerError::EmptyGraph{}));
    teardown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["families"] = f.families;
  state.counters["relevant"] = f.relevant;
  state.counters["proto_allocs"] = f.prototype_allocs;
  state.counters["proto_MB"] = f.prototype_bytes / 1e6;
  state.counters["rel_proto_MB"] = f.relevant_prototype_bytes / 1e6;
  state.counters["fam_rec_MB"] = f.family_record_bytes / 1e6;
  state.counters["rel_tables"] = f.relation_tables;
  state.counters["rel_MB"] = f.relation_bytes / 1e6;
  state.counters["path_entries"] = f.path_entries;
  state.counters["path_MB"] = f.path_bytes / 1e6;
  state.counters["urfs"] = f.urf_lists;
  state.counters["urf_MB"] = f.urf_bytes / 1e6;
  state.counters["teardown_ms"] = teardown;
  state.counters["nodes"] = f.nodes;
  state.counters["edges"] = f.edges;
}
BENCHMARK(BM_AceneRingCore)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
