// MMFF typing and charges over the first 5,000 lines of the MUV set with
// hydrogens added: the typing step alone on molecules prepared beforehand,
// and the parameter lookups a force-field build makes for every bond and
// angle of the typed molecules.
#include <benchmark/benchmark.h>

#include "data_lines.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "mmff/mol_properties.hpp"
#include "operations/hydrogens/ops_hydrogens.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::mmff::MmffMolProperties;
using brevantis::operations::Molecule;

// Times two stages of MMFF work on one shared list of molecules with hydrogens, which is built on
// the first call and kept. The first benchmark constructs MmffMolProperties for each molecule of
// the list. The second constructs them once outside its timed loop, keeps the valid ones, and then
// times only the bond and angle parameter lookups on them.
const std::vector<Molecule>& molecules_with_hydrogens() {
  static const auto out = [] {
    std::vector<Molecule> ms;
    for (const auto& line : brevantis::bench::read_data_lines("muv.smi", 5000)) {
      auto m = Molecule::from_smiles_with_params(line, {});
      // A line that fails to parse, or whose hydrogens cannot be added, is left out, so the list
      // may be shorter than 5000.
      if (!m) continue;
      auto h = brevantis::operations::with_hydrogens_with_params(*m, {});
      if (h) ms.push_back(std::move(*h));
    }
    return ms;
  }();
  return out;
}

void BM_MmffTyping(benchmark::State& state) {
  molecules_with_hydrogens();  // read before the clock starts
  for (auto _ : state) {
    for (const auto& m : molecules_with_hydrogens()) {
      auto p = MmffMolProperties::new_(m.topology(), false, "MMFF94");
      benchmark::DoNotOptimize(p);
    }
  }
  // The count covers the whole list, including molecules whose typing turns out not to be valid.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules_with_hydrogens().size()));
}
BENCHMARK(BM_MmffTyping)->Unit(benchmark::kMillisecond);

void BM_MmffBondAndAngleLookups(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; typing then happens only once.
  static const auto typed = [] {
    std::vector<MmffMolProperties> out;
    for (const auto& m : molecules_with_hydrogens()) {
      // p is tested before is_valid() is called on it, and only molecules typed in full reach the
      // lookups.
      if (auto p = MmffMolProperties::new_(m.topology(), false, "MMFF94"); p && p->is_valid())
        out.push_back(std::move(*p));
    }
    return out;
  }();
  for (auto _ : state) {
    for (const auto& p : typed) {
      const auto& t = p.topology();
      for (const auto& b : t.bonds()) {
        auto bond = p.bond_stretch_params(b.begin.value, b.end.value);
        benchmark::DoNotOptimize(bond);
      }
      for (size_t j = 0; j < t.atom_count(); ++j) {
        const auto nbrs = t.adjacency().neighbors(j);
        // Starting y at x + 1 visits each unordered pair of neighbours of the central atom j once:
        // four neighbours give 3 + 2 + 1 = 6 angles, and an atom with fewer than two gives none.
        for (size_t x = 0; x < nbrs.size(); ++x) {
          for (size_t y = x + 1; y < nbrs.size(); ++y) {
            auto angle = p.angle_bend_params(nbrs[x].neighbor.value, j, nbrs[y].neighbor.value);
            benchmark::DoNotOptimize(angle);
          }
        }
      }
    }
  }
  // Items are molecules, not single lookups.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * typed.size()));
}
BENCHMARK(BM_MmffBondAndAngleLookups)->Unit(benchmark::kMillisecond);

}  // namespace
