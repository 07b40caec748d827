// MOL block writing in the V3000 form, on the molecules and layout of the
// default-parameter writing benchmark.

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

// Times write_mol_block in its V3000 form on molecules paired with a ready-made layout. The pairs
// are built on the first call and kept in a static list, so reading, parsing and layout stay
// outside the timed loop. Each write gets a source made of pointers into one pair, which stays
// valid because the list is not changed after it is built.
struct Drawn {
  operations::Molecule molecule;
  model::CoordinateBlock layout;
};

const std::vector<Drawn>& drawn_molecules() {
  static const std::vector<Drawn> parsed = [] {
    std::vector<Drawn> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    std::string line;
    smiles::SmilesParseParams params;
    params.parse_name = false;
    while (std::getline(in, line) && out.size() < 20000) {
      // The line is cut at its first space, so only the SMILES reaches the parser; a line that
      // fails to parse is skipped and does not count towards the 20000.
      auto m = operations::Molecule::from_smiles_with_params(line.substr(0, line.find(' ')), params);
      if (!m) continue;
      // The layout needs the atom count, so it is made before the molecule is moved into the list
      // on the next line.
      model::CoordinateBlock layout = bench::circle_layout(m->topology().atom_count());
      out.push_back({std::move(*m), std::move(layout)});
    }
    return out;
  }();
  return parsed;
}

void BM_WriteMolBlockV3000(benchmark::State& state) {
  const auto& mols = drawn_molecules();
  formats::mol_write::MolBlockWriteParams params;
  params.format = formats::mol_write::SdfFormat::V3000;
  for (auto _ : state) {
    for (const auto& p : mols) {
      // The source is a small bundle of pointers and is rebuilt for each write; the molecule and
      // layout are not copied into it.
      const formats::mol_write::MolWriteSource source{
          &p.molecule.topology(), &p.layout, &p.molecule.properties(),
          p.molecule.derived_cache().valid_valence_cache(), p.molecule.derived_cache().valid_ring_info_a()};
      auto out = formats::mol_write::write_mol_block(source, params);
      if (!out) state.SkipWithError(out.error().message().c_str());
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}
BENCHMARK(BM_WriteMolBlockV3000)->Unit(benchmark::kMillisecond);

}  // namespace
