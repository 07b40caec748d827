// The smoothed distance-bounds matrix of peptides with all their hydrogens
// as atoms: how the time grows with the atom count (the triangle smoothing
// is cubic in it, every other rule near linear). Reports atoms per second.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "conformers/bounds_entry.hpp"
#include "operations/hydrogens/ops_hydrogens.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::operations::Molecule;

std::string peptide(size_t residues) {
  static const char* const sides[] = {"C", "CC(C)C", "CO", "CC(=O)O", "CCCCN", "Cc1ccccc1", "CC(N)=O", "CS"};
  std::mt19937 rng(5);
  std::string s = "N";
  for (size_t k = 0; k < residues; ++k) s += std::string("C(") + sides[rng() % 8] + ")C(=O)N";
  return s + "CC(=O)O";
}

void BM_DgBoundsPeptideWithHydrogens(benchmark::State& state) {
  auto heavy = Molecule::from_smiles_with_params(peptide(static_cast<size_t>(state.range(0))), {});
  if (!heavy) return state.SkipWithError("the peptide did not parse");
  auto molecule = brevantis::operations::with_hydrogens_with_params(*heavy, {});
  if (!molecule) return state.SkipWithError("hydrogens could not be added");
  const auto atoms = molecule->topology().atom_count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(brevantis::conformers::bounds::dg_bounds(molecule->topology()));
  }
  state.counters["atoms"] = static_cast<double>(atoms);
  state.counters["atoms/s"] =
      benchmark::Counter(static_cast<double>(atoms), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DgBoundsPeptideWithHydrogens)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
