// The path, layered, pattern and MACCS fingerprints and the molecule hash
// over the first 20,000 lines of the MUV set, on molecules read and
// sanitized beforehand, one core.
#include <benchmark/benchmark.h>

#include "fingerprints/hash/hash_molecule.hpp"
#include "fingerprints/topological/layered_fingerprint.hpp"
#include "fingerprints/maccs/maccs_keys.hpp"
#include "fingerprints/topological/path_fingerprint.hpp"
#include "fingerprints/pattern/pattern_fingerprint.hpp"
#include "muv_molecules.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"

namespace {

using brevantis::operations::Molecule;
namespace fp = brevantis::fingerprints;
using fp::topological::GraphView;

// Runs a callable over one shared list of molecules and times it; each benchmark below supplies a
// lambda that computes one fingerprint or hash. The list comes from muv_molecules<20000>, which
// fills it on the first call, so the benchmarks here work on the same molecules and their rates
// can be compared. Ring info and valences are taken from each molecule's derived cache where a
// function needs them. The result is destroyed inside the loop, so its release is timed too.
template <class F>
void over_molecules(benchmark::State& state, F f) {
  brevantis::bench::muv_molecules<20000>();  // read before the clock starts
  for (auto _ : state) {
    for (const auto& m : brevantis::bench::muv_molecules<20000>()) {
      auto r = f(m);
      benchmark::DoNotOptimize(r);
    }
  }
  // Items are molecules: the list's length times the number of passes over it.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * brevantis::bench::muv_molecules<20000>().size()));
}

// The benchmark argument becomes max_path, so the two registered runs differ only in path length,
// 7 and then 5. Both optional outputs are off.
void BM_PathFingerprint(benchmark::State& state) {
  fp::topological::TopologicalFingerprintParams p;
  p.max_path = static_cast<uint32_t>(state.range(0));
  // Capturing p by reference is sound because over_molecules calls the lambda only before it
  // returns.
  over_molecules(state, [&](const Molecule& m) {
    return fp::topological::topological_fingerprint(GraphView::of(m.topology()), p, false, false);
  });
}
BENCHMARK(BM_PathFingerprint)->Arg(7)->Arg(5)->Unit(benchmark::kMillisecond);

// Linear paths, without and with the bit info and per-atom bits.
void BM_LinearPathFingerprint(benchmark::State& state) {
  fp::topological::TopologicalFingerprintParams p;
  p.branched_paths = false;
  // One argument switches both outputs together: 0 runs without them, 1 with both, on otherwise
  // equal parameters.
  const bool outputs = state.range(0) != 0;
  over_molecules(state, [&](const Molecule& m) {
    return fp::topological::topological_fingerprint(GraphView::of(m.topology()), p, outputs, outputs);
  });
}
BENCHMARK(BM_LinearPathFingerprint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Branched paths with the bit info and per-atom bits.
void BM_PathFingerprintOutputs(benchmark::State& state) {
  // The parameters keep their defaults, so the difference from the run above with max_path 7 or 5
  // is not limited to the outputs if the default length is another.
  fp::topological::TopologicalFingerprintParams p;
  over_molecules(state, [&](const Molecule& m) {
    return fp::topological::topological_fingerprint(GraphView::of(m.topology()), p, true, true);
  });
}
BENCHMARK(BM_PathFingerprintOutputs)->Unit(benchmark::kMillisecond);

// The {} passes default parameters; the ring info is read from the cache rather than computed in
// the lambda.
void BM_LayeredFingerprint(benchmark::State& state) {
  over_molecules(state, [](const Molecule& m) {
    return fp::topological::layered::layered_fingerprint(GraphView::of(m.topology()),
                                            m.derived_cache().valid_ring_info_a(), {});
  });
}
BENCHMARK(BM_LayeredFingerprint)->Unit(benchmark::kMillisecond);

// The fingerprint is asked for at 2048 bits, with the ring info again read from the cache.
void BM_PatternFingerprint(benchmark::State& state) {
  over_molecules(state, [](const Molecule& m) {
    return fp::pattern::pattern_fingerprint(GraphView::of(m.topology()),
                                            m.derived_cache().valid_ring_info_a(), 2048, false);
  });
}
BENCHMARK(BM_PatternFingerprint)->Unit(benchmark::kMillisecond);

// Unlike the two benchmarks above, this one passes the topology itself rather than a GraphView,
// and needs the cached valences as well as the rings.
void BM_MaccsKeys(benchmark::State& state) {
  over_molecules(state, [](const Molecule& m) {
    return fp::maccs::maccs_fingerprint(m.topology(), m.derived_cache().valid_ring_info_a(),
                                        m.derived_cache().valid_valence_cache(), 166);
  });
}
BENCHMARK(BM_MaccsKeys)->Unit(benchmark::kMillisecond);

void BM_MoleculeHash(benchmark::State& state) {
  over_molecules(state, [](const Molecule& m) {
    // The ranks are computed inside the lambda, so the reported time is that of ranking the atoms
    // and hashing the molecule together.
    auto ranks = brevantis::stereo::cip_ranks::rank_atoms_by_cip_invariants(
        m.topology(), *m.derived_cache().valid_valence_cache());
    return fp::hash::molecular_hash(m.topology(), m.derived_cache().valid_ring_info_a(), *ranks);
  });
}
BENCHMARK(BM_MoleculeHash)->Unit(benchmark::kMillisecond);

}  // namespace
