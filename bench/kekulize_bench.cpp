// Kekulization of real drug-like molecules as the writers ask for it: a
// kekulized copy in canonical order, from the molecule's own rings and
// valence cache, over the first 20,000 lines of the MUV set (molecules per
// second; molecules without an aromatic atom are skipped, as the writers
// skip them). `BM_KekulizeByIndex` takes atom order instead, which needs no
// canonical ranks.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data_lines.hpp"
#include "kekulize/kekulize.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using namespace brevantis;

const std::vector<operations::Molecule>& aromatic_molecules() {
  static const std::vector<operations::Molecule> parsed = [] {
    std::vector<operations::Molecule> out;
    smiles::SmilesParseParams params;
    params.parse_name = false;
    for (const std::string& line : bench::read_data_lines("muv.smi", 20000)) {
      auto m = operations::Molecule::from_smiles_with_params(line.substr(0, line.find(' ')), params);
      if (!m) continue;
      const auto& atoms = m->topology().atoms();
      bool aromatic = false;
      for (const model::Atom& a : atoms) aromatic = aromatic || a.properties.is_aromatic;
      if (aromatic) out.push_back(std::move(*m));
    }
    return out;
  }();
  return parsed;
}

void kekulize_all(benchmark::State& state, const kekulize::KekulizeParams& params) {
  const auto& mols = aromatic_molecules();
  for (auto _ : state) {
    for (const auto& m : mols) {
      const valence::ValenceCache* valences = m.derived_cache().valid_valence_cache();
      auto out = kekulize::kekulize_with_ring_info(m.topology(), params, std::nullopt,
                                                   m.derived_cache().valid_ring_info_a(), valences,
                                                   valences != nullptr);
      if (!out) state.SkipWithError(out.error().message().c_str());
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}

void BM_KekulizeCanonical(benchmark::State& state) { kekulize_all(state, kekulize::KekulizeParams{}); }
BENCHMARK(BM_KekulizeCanonical)->Unit(benchmark::kMillisecond);

void BM_KekulizeByIndex(benchmark::State& state) {
  kekulize_all(state, kekulize::KekulizeParams{100, true, false});
}
BENCHMARK(BM_KekulizeByIndex)->Unit(benchmark::kMillisecond);

}  // namespace
