// Symmetry-aware best RMSD of screening-collection molecules against a
// rigidly moved copy of themselves (candidate maps from the self-match,
// terminal groups symmetrized, one fit per map), and the best RMSD of every
// pair of twelve conformers of one molecule on one and on four workers.
// Coordinates are made up per atom: the fits cost the same on any points.
// Reports molecules (or conformer pairs) per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "alignment/best_alignment.hpp"
#include "perceived_molecules.hpp"

namespace {

using namespace brevantis;

struct Aligned {
  std::unique_ptr<bench::PerceivedMolecule> molecule;
  model::CoordinateBlock coordinates;
  alignment::MoleculeView view() const {
    return {&molecule->topology, &coordinates, &molecule->rings, &molecule->valences};
  }
};

// `conformers` copies of one made-up geometry, each turned a little further.
model::CoordinateBlock conformers_for(size_t atoms, size_t conformers) {
  model::CoordinateBlock block;
  for (size_t c = 0; c < conformers; ++c) {
    const double a = 0.3 * static_cast<double>(c);
    model::Conformer3D conformer;
    conformer.id = c;
    conformer.is_3d = true;
    for (size_t i = 0; i < atoms; ++i) {
      const double t = 1.1 * static_cast<double>(i);
      const double x = std::cos(t) + 0.1 * i, y = std::sin(t), z = 0.05 * static_cast<double>(i % 7);
      conformer.coordinates.push_back(
          {std::cos(a) * x - std::sin(a) * y, std::sin(a) * x + std::cos(a) * y, z + c});
    }
    block.conformers_3d.push_back(std::move(conformer));
  }
  return block;
}

const std::vector<Aligned>& molecules() {
  static const auto all = [] {
    std::vector<Aligned> out;
    for (auto& m : bench::read_perceived_molecules("muv.smi", 600, 500)) {
      const size_t atoms = m->topology.atom_count();
      out.push_back({std::move(m), conformers_for(atoms, 2)});
    }
    return out;
  }();
  return all;
}

void BM_BestRmsdMuvSelf(benchmark::State& state) {
  const auto& all = molecules();
  alignment::BestAlignmentParameters params;
  params.reference_conformer_id = 1;
  for (auto _ : state) {
    for (const Aligned& m : all) {
      auto r = alignment::best_rmsd_to(m.view(), m.view(), params);
      if (!r) {
        state.SkipWithError(r.error().message().c_str());
        return;
      }
      benchmark::DoNotOptimize(r->rmsd);
    }
  }
  state.counters["mol/s"] =
      benchmark::Counter(static_cast<double>(all.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BestRmsdMuvSelf)->Unit(benchmark::kMillisecond);

void BM_AllConformerPairs(benchmark::State& state) {
  static const Aligned m = [] {
    auto molecule = bench::perceive("CC(C)(C)c1ccc(cc1)C(=O)[O-]");
    const size_t atoms = molecule->topology.atom_count();
    return Aligned{std::move(molecule), conformers_for(atoms, 12)};
  }();
  alignment::AllConformerRmsdParameters params;
  params.num_threads = static_cast<int32_t>(state.range(0));
  size_t pairs = 0;
  for (auto _ : state) {
    auto r = alignment::all_conformer_best_rmsds(m.view(), params);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    pairs = r->size();
    benchmark::DoNotOptimize(r->data());
  }
  state.counters["pairs/s"] =
      benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AllConformerPairs)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
