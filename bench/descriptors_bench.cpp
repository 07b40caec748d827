// Descriptors over the first 5,000 lines of the MUV set, on molecules read
// and sanitized beforehand: the cached queries computed afresh (force), the
// pattern-based counts and QED, each in molecules per second.
#include <benchmark/benchmark.h>

#include "data_lines.hpp"
#include "operations/descriptors/ops_descriptors.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::operations::Molecule;
namespace ops = brevantis::operations;

// Built on the first call and shared by all benchmarks here. The limit applies to lines, and those
// that fail to parse are skipped, so the list can hold fewer than 5000 molecules.
const std::vector<Molecule>& molecules() {
  static const auto out = [] {
    std::vector<Molecule> ms;
    for (const auto& line : brevantis::bench::read_data_lines("muv.smi", 5000)) {
      if (auto m = Molecule::from_smiles_with_params(line, {})) ms.push_back(std::move(*m));
    }
    return ms;
  }();
  return out;
}

// Calls `f` once per molecule in every iteration and keeps its result from being optimized away. A
// descriptor that returns a failure still counts as one processed molecule.
template <class F>
void over_molecules(benchmark::State& state, F f) {
  molecules();  // read before the clock starts
  for (auto _ : state) {
    for (const auto& m : molecules()) benchmark::DoNotOptimize(f(m));
  }
  // Uses the number of molecules that parsed, not the line limit.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules().size()));
}

// Every iteration visits the same molecule objects, so an answer kept from the first pass would
// reduce later ones to a lookup; hence the forced computation.
void BM_CrippenContributions(benchmark::State& state) {
  over_molecules(state,
                 [](const Molecule& m) { return ops::crippen_descriptors_with_params(m, false, true); });
}
BENCHMARK(BM_CrippenContributions)->Unit(benchmark::kMillisecond);

void BM_TpsaAndLabute(benchmark::State& state) {
  over_molecules(state, [](const Molecule& m) {
    // One item covers both descriptors. The && skips the Labute call for a molecule whose TPSA has
    // no value.
    return ops::tpsa_with_params(m, false, true).has_value() &&
           ops::labute_asa_with_params(m, true, true).has_value();
  });
}
BENCHMARK(BM_TpsaAndLabute)->Unit(benchmark::kMillisecond);

void BM_ChiIndices(benchmark::State& state) {
  over_molecules(state, [](const Molecule& m) { return ops::chi_v_with_params(m, 4, true); });
}
BENCHMARK(BM_ChiIndices)->Unit(benchmark::kMillisecond);

void BM_RotatableBondsAndAcceptors(benchmark::State& state) {
  // As above, acceptors are counted only where the rotatable bond count succeeded, and the rate is
  // for the pair.
  over_molecules(state, [](const Molecule& m) {
    return ops::num_rotatable_bonds_with_params(m, brevantis::descriptors::RotatableBondsOptions::Default)
               .has_value() &&
           ops::num_hba(m).has_value();
  });
}
BENCHMARK(BM_RotatableBondsAndAcceptors)->Unit(benchmark::kMillisecond);

void BM_Qed(benchmark::State& state) {
  over_molecules(state, [](const Molecule& m) { return ops::qed(m); });
}
BENCHMARK(BM_Qed)->Unit(benchmark::kMillisecond);

}  // namespace
