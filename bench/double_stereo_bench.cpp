// Double-bond stereo detection: on real drug-like molecules as parsed
// (input directions cleared, then every stereo-capable double bond
// visited), and on E-labelled polyenes of growing length, whose directions
// are set by following the conjugated chain from one double bond.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "rings/ring_families.hpp"
#include "smiles/read/parse.hpp"
#include "stereo/double_stereo/double_stereo.hpp"

namespace {

using namespace brevantis;

// A topology with the ring information computed from it. The rings are prepared once, so detection
// is timed without ring perception.
struct Molecule {
  model::TopologyBlock topology;
  rings::RingInfo rings;
};

const std::vector<Molecule>& drug_like() {
  static const std::vector<Molecule> molecules = [] {
    std::vector<Molecule> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    std::string line;
    // No limit here: every line of the set is tried, and those without a parse or ring information
    // are dropped.
    while (std::getline(in, line)) {
      auto parsed = smiles::parse_smiles(line, {}, false);
      if (!parsed) continue;
      // Needs the topology in place, so it comes before the move into the record.
      auto rings = rings::ring_info_with_families(parsed->topology, false);
      if (!rings) continue;
      out.push_back(Molecule{std::move(parsed->topology), std::move(*rings)});
    }
    return out;
  }();
  return molecules;
}

void BM_DrugLikeClearAndDetect(benchmark::State& state) {
  const auto& molecules = drug_like();
  for (auto _ : state) {
    for (const Molecule& m : molecules) {
      // Clearing edits the topology in place and detection takes it over by move, so each pass
      // works on a fresh clone. The cost of cloning is therefore part of the measured rate.
      model::TopologyBlock topology = m.topology.clone();
      if (!stereo::double_stereo::clear_single_bond_dir_flags_in_place(topology, false)) fatal("clearing failed");
      auto result = stereo::double_stereo::detect_bond_stereochemistry(std::move(topology), m.rings, nullptr);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_DrugLikeClearAndDetect)->Unit(benchmark::kMillisecond);

// C=C-C=C-... with k E-labelled double bonds (2k carbons).
Molecule polyene(size_t k) {
  // Two more atoms than the double bonds need, so that each double bond has a neighbour on both
  // sides. For k = 2 there are 6 atoms and 5 bonds, with bonds 1 and 3 double.
  const size_t n = 2 * k + 2;
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i < n; ++i) atoms.push_back(model::Atom::new_(AtomId(i), 6));
  std::vector<model::Bond> bonds;
  for (size_t i = 0; i + 1 < n; ++i) {
    const bool is_double = i % 2 == 1;
    model::Bond b = model::Bond::new_(BondId(i), AtomId(i), AtomId(i + 1),
                                      is_double ? model::BondOrder::Double : model::BondOrder::Single);
    if (is_double) {
      b.stereo = model::BondStereo::E;
      // The outer neighbours of the double bond between atoms i and i + 1. Both exist, since i
      // runs from 1 to 2k - 1 and the last atom is 2k + 1.
      b.stereo_atoms = {AtomId(i - 1), AtomId(i + 2)};
    }
    bonds.push_back(std::move(b));
  }
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  if (!topology) fatal("benchmark molecule is invalid");
  auto rings = rings::ring_info_with_families(*topology, false);
  if (!rings) fatal("benchmark molecule has no ring information");
  return Molecule{std::move(*topology), std::move(*rings)};
}

void BM_PolyeneDetect(benchmark::State& state) {
  const Molecule m = polyene(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // `m` is const, so every iteration starts from the same labelled chain.
    auto result = stereo::double_stereo::detect_bond_stereochemistry(m.topology, m.rings, nullptr);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["double_bonds"] = static_cast<double>(state.range(0));
}
// Runs k = 8, 64, 512, 4096 and 32768. The items are molecules, so for linear cost the rate should
// fall about eightfold per step.
BENCHMARK(BM_PolyeneDetect)->RangeMultiplier(8)->Range(8, 32768);

}  // namespace
