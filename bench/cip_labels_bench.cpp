// CIP labelling with the digraph labeller: every molecule with a stereo
// centre or stereo bond among the first 20,000 of the screening collection,
// a centre between two long chains that differ only at their far ends, and
// a centre on a fused ring system whose digraph unfolds many ring paths.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cip/labels.hpp"
#include "data_lines.hpp"
#include "diagnostics/fatal.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using namespace brevantis;

bool has_stereo(const model::TopologyBlock& t) {
  for (const auto& a : t.atoms()) {
    if (model::is_tetrahedral(a.properties.chiral_tag)) return true;
  }
  for (const auto& b : t.bonds()) {
    if (b.stereo != model::BondStereo::None && b.stereo != model::BondStereo::Any) return true;
  }
  return false;
}

std::vector<operations::Molecule> read_all(const std::vector<std::string>& lines, bool stereo_only) {
  std::vector<operations::Molecule> out;
  for (const auto& line : lines) {
    auto m = operations::Molecule::from_smiles_with_params(line.substr(0, line.find(' ')), {});
    if (m && (!stereo_only || has_stereo(m->topology()))) out.push_back(std::move(*m));
  }
  if (out.empty()) fatal("no benchmark molecules");
  return out;
}

void label_all(benchmark::State& state, const std::vector<operations::Molecule>& molecules) {
  size_t failed = 0;
  for (auto _ : state) {
    failed = 0;
    for (const auto& m : molecules) {
      auto out = cip::assign_cip_labels(m.topology(), m.properties(), {});
      if (!out) ++failed;
      benchmark::DoNotOptimize(out);
    }
  }
  state.counters["molecules"] = static_cast<double>(molecules.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["mol_per_s"] = benchmark::Counter(static_cast<double>(molecules.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CipLabelsScreening(benchmark::State& state) {
  static const auto molecules = read_all(bench::read_data_lines("muv.smi", 20000), true);
  label_all(state, molecules);
}
BENCHMARK(BM_CipLabelsScreening)->Unit(benchmark::kMillisecond)->Iterations(1);

// F-(CH2)n-CH(OH)-(CH2)n-Cl: the chains tie sphere by sphere down to the
// halogens.
void BM_CipLabelsLongChains(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::string chain;
  for (size_t i = 0; i < n; ++i) chain += "C";
  const auto molecule = read_all({"F" + chain + "[C@H](O)" + chain + "Cl"}, false);
  label_all(state, molecule);
}
BENCHMARK(BM_CipLabelsLongChains)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// A centre on a steroid-like fused ring system.
void BM_CipLabelsFusedRings(benchmark::State& state) {
  static const auto molecules =
      read_all({"C[C@]12CC[C@H]3[C@@H](CCC4=CC(=O)CC[C@@]34C)[C@@H]1CC[C@@H]2O"}, false);
  label_all(state, molecules);
}
BENCHMARK(BM_CipLabelsFusedRings)->Unit(benchmark::kMicrosecond);

}  // namespace
