// InChI conversion over the first 2,000 lines of the MUV set, on molecules
// read and sanitized beforehand: molecule to InChI, molecule to InChIKey, and
// InChI text back to a molecule, each in molecules per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data_lines.hpp"
#include "operations/inchi/ops_inchi.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::operations::Molecule;
namespace ops = brevantis::operations;

const std::vector<Molecule>& molecules() {
  static const auto out = [] {
    std::vector<Molecule> ms;
    for (const auto& line : brevantis::bench::read_data_lines("muv.smi", 2000)) {
      if (auto m = Molecule::from_smiles_with_params(line, {})) ms.push_back(std::move(*m));
    }
    return ms;
  }();
  return out;
}

const std::vector<std::string>& inchis() {
  static const auto out = [] {
    std::vector<std::string> texts;
    for (const auto& m : molecules()) {
      if (auto t = ops::to_inchi_with_params(m, "")) texts.push_back(std::move(*t));
    }
    return texts;
  }();
  return out;
}

void BM_MoleculeToInchi(benchmark::State& state) {
  molecules();
  for (auto _ : state) {
    for (const auto& m : molecules()) benchmark::DoNotOptimize(ops::to_inchi_with_params(m, ""));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules().size()));
}
BENCHMARK(BM_MoleculeToInchi)->Unit(benchmark::kMillisecond);

void BM_MoleculeToInchiKey(benchmark::State& state) {
  molecules();
  for (auto _ : state) {
    for (const auto& m : molecules()) benchmark::DoNotOptimize(ops::to_inchi_key_with_params(m, ""));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules().size()));
}
BENCHMARK(BM_MoleculeToInchiKey)->Unit(benchmark::kMillisecond);

void BM_InchiToMolecule(benchmark::State& state) {
  inchis();
  for (auto _ : state) {
    for (const auto& t : inchis()) benchmark::DoNotOptimize(ops::from_inchi_with_params(t, {}));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inchis().size()));
}
BENCHMARK(BM_InchiToMolecule)->Unit(benchmark::kMillisecond);

}  // namespace
