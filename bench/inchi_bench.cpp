// InChI conversion over the first 2,000 lines of the MUV set, on molecules
// read and sanitized beforehand: molecule to InChI, molecule to InChIKey, and
// InChI text back to a molecule, each in molecules per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "muv_molecules.hpp"
#include "operations/inchi/ops_inchi.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

namespace ops = brevantis::operations;

// Times conversion from molecules to InChI and InChIKey, and from InChI text back to molecules.
// The texts for the way back are written once from the same molecules and kept in a static. Each
// benchmark touches its input before the timed loop, so preparing it is not measured there.
const std::vector<std::string>& inchis() {
  static const auto out = [] {
    std::vector<std::string> texts;
    for (const auto& m : brevantis::bench::muv_molecules<2000>()) {
      // A molecule that gives no InChI is dropped, so this list can be shorter than the molecule
      // set.
      if (auto t = ops::to_inchi_with_params(m, "")) texts.push_back(std::move(*t));
    }
    return texts;
  }();
  return out;
}

void BM_MoleculeToInchi(benchmark::State& state) {
  brevantis::bench::muv_molecules<2000>();
  for (auto _ : state) {
    for (const auto& m : brevantis::bench::muv_molecules<2000>()) benchmark::DoNotOptimize(ops::to_inchi_with_params(m, ""));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * brevantis::bench::muv_molecules<2000>().size()));
}
BENCHMARK(BM_MoleculeToInchi)->Unit(benchmark::kMillisecond);

void BM_MoleculeToInchiKey(benchmark::State& state) {
  brevantis::bench::muv_molecules<2000>();
  for (auto _ : state) {
    // Starts from the molecule, not from a ready InChI text; a failed result is still timed and
    // counted.
    for (const auto& m : brevantis::bench::muv_molecules<2000>()) benchmark::DoNotOptimize(ops::to_inchi_key_with_params(m, ""));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * brevantis::bench::muv_molecules<2000>().size()));
}
BENCHMARK(BM_MoleculeToInchiKey)->Unit(benchmark::kMillisecond);

void BM_InchiToMolecule(benchmark::State& state) {
  // Without this call the first iteration would also pay for writing every text.
  inchis();
  for (auto _ : state) {
    for (const auto& t : inchis()) benchmark::DoNotOptimize(ops::from_inchi_with_params(t, {}));
  }
  // The rate is per text: 1,990 texts over 2 iterations count as 3,980 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inchis().size()));
}
BENCHMARK(BM_InchiToMolecule)->Unit(benchmark::kMillisecond);

}  // namespace
