// MOL block writing on real drug-like molecules, each drawn on a circle:
// with default parameters, and in the V3000 form.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "circle_layout.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using namespace brevantis;

struct Prepared {
  operations::Molecule molecule;
  model::CoordinateBlock layout;
};

const std::vector<Prepared>& molecules() {
  static const std::vector<Prepared> parsed = [] {
    std::vector<Prepared> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    std::string line;
    smiles::SmilesParseParams params;
    params.parse_name = false;
    while (std::getline(in, line) && out.size() < 20000) {
      auto m = operations::Molecule::from_smiles_with_params(line.substr(0, line.find(' ')), params);
      if (!m) continue;
      model::CoordinateBlock layout = bench::circle_layout(m->topology().atom_count());
      out.push_back({std::move(*m), std::move(layout)});
    }
    return out;
  }();
  return parsed;
}

// Writes every molecule through one public entry, with default parameters
// unless a form is asked for.
template <auto write>
void write_all(benchmark::State& state, const formats::mol_write::MolBlockWriteParams& params = {}) {
  const auto& mols = molecules();
  for (auto _ : state) {
    for (const auto& p : mols) {
      const formats::mol_write::MolWriteSource source{
          &p.molecule.topology(), &p.layout, &p.molecule.properties(),
          p.molecule.derived_cache().valid_valence_cache(), p.molecule.derived_cache().valid_ring_info_a(),
          /*allow_2d_generation=*/false, /*rings_current=*/true};
      auto out = write(source, params);
      if (!out) state.SkipWithError(out.error().message().c_str());
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}

void BM_WriteMolBlock(benchmark::State& state) { write_all<formats::mol_write::write_mol_block>(state); }
BENCHMARK(BM_WriteMolBlock)->Unit(benchmark::kMillisecond);

// The same molecules in the V3000 form.
void BM_WriteMolBlockV3000(benchmark::State& state) {
  formats::mol_write::MolBlockWriteParams params;
  params.format = formats::mol_write::SdfFormat::V3000;
  write_all<formats::mol_write::write_mol_block>(state, params);
}
BENCHMARK(BM_WriteMolBlockV3000)->Unit(benchmark::kMillisecond);

// The SDF record a user writes per molecule: the block, its data items and
// the record terminator.
void BM_WriteSdfRecord(benchmark::State& state) { write_all<formats::mol_write::write_sdf_record>(state); }
BENCHMARK(BM_WriteSdfRecord)->Unit(benchmark::kMillisecond);

}  // namespace
