// Atom-pair and topological-torsion fingerprints over the first 20,000
// lines of the MUV set, on molecules read and sanitized beforehand, one
// core: the folded bit form each, and the unfolded torsion counts; and the
// torsion generator's bulk run on worker threads.
#include <benchmark/benchmark.h>

#include "data_lines.hpp"
#include "fingerprints/atom_pairs/atom_pair.hpp"
#include "fingerprints/torsions/torsion.hpp"
#include "fingerprints/torsions/torsion_generator.hpp"
#include "operations/molecule.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::operations::Molecule;
namespace fp = brevantis::fingerprints;

const std::vector<fp::FingerprintSource>& sources() {
  static const std::vector<Molecule> molecules = [] {
    std::vector<Molecule> ms;
    for (const auto& line : brevantis::bench::read_data_lines("muv.smi", 20000)) {
      if (auto m = Molecule::from_smiles_with_params(line, {})) ms.push_back(std::move(*m));
    }
    return ms;
  }();
  static const auto out = [] {
    std::vector<fp::FingerprintSource> s;
    for (const auto& m : molecules) s.push_back(brevantis::operations::fingerprint_source(m));
    return s;
  }();
  return out;
}

template <auto Op, class Params>
void run(benchmark::State& state) {
  const Params params;
  sources();  // read before the clock starts
  for (auto _ : state) {
    for (const auto& s : sources()) {
      auto fp = Op(s, params, nullptr);
      benchmark::DoNotOptimize(fp);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * sources().size()));
}

void BM_AtomPair(benchmark::State& state) {
  run<fp::atom_pairs::fingerprint_atom_pair, fp::atom_pairs::AtomPairFingerprintParams>(state);
}
BENCHMARK(BM_AtomPair)->Unit(benchmark::kMillisecond);

void BM_TopologicalTorsion(benchmark::State& state) {
  run<fp::torsions::fingerprint_topological_torsion, fp::torsions::TopologicalTorsionFingerprintParams>(state);
}
BENCHMARK(BM_TopologicalTorsion)->Unit(benchmark::kMillisecond);

void BM_TopologicalTorsionUnfoldedCounts(benchmark::State& state) {
  run<fp::torsions::fingerprint_topological_torsion_sparse_count, fp::torsions::TopologicalTorsionFingerprintParams>(state);
}
BENCHMARK(BM_TopologicalTorsionUnfoldedCounts)->Unit(benchmark::kMillisecond);

// The whole list through a generator on 1, 2, 4 and 8 worker threads.
void BM_TopologicalTorsionBulk(benchmark::State& state) {
  auto generator = fp::torsions::TopologicalTorsionFingerprintGenerator::new_();
  std::vector<const fp::FingerprintSource*> entries;
  for (const auto& s : sources()) entries.push_back(&s);
  for (auto _ : state) {
    auto fps = generator->fingerprints(entries, static_cast<int32_t>(state.range(0)));
    benchmark::DoNotOptimize(fps);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries.size()));
}
BENCHMARK(BM_TopologicalTorsionBulk)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
