// CIP-invariant atom ranking, which the legacy stereo assignment runs on
// every molecule with stereo marks: on real drug-like molecules (molecules
// per second), and on linear alkanes, whose ties split only two atoms per
// refinement pass from the chain ends inwards (the slowest input for the
// pass count).

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "smiles/read/parse.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"
#include "valence/valence.hpp"

namespace {

using namespace brevantis;

// A sanitized topology with the valences that belong to it, so that the timed loops call nothing
// but the ranking.
struct Molecule {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  valence::ValenceCache valences;
};

std::optional<Molecule> prepare(std::string_view smiles) {
  auto parsed = smiles::parse_smiles(smiles, {}, false);
  if (!parsed) return std::nullopt;
  auto sanitized =
      sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::kAllBits);
  if (!sanitized) return std::nullopt;
  // Taken before the topology is moved out of `sanitized` in the next statement, while the result
  // is still whole.
  valence::ValenceCache valences = sanitized->valences();
  return Molecule{std::move(sanitized->topology), std::move(valences)};
}

const std::vector<Molecule>& screening_molecules() {
  static const std::vector<Molecule> molecules = [] {
    std::vector<Molecule> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    std::string line;
    // Stops at 2000 accepted molecules, so lines that prepare() rejects do not count towards the
    // limit.
    while (out.size() < 2000 && std::getline(in, line)) {
      // Keeps the text before the first space or tab. Without a separator find_first_of gives
      // npos, and substr then returns the whole line.
      const std::string smiles = line.substr(0, line.find_first_of(" \t"));
      if (auto m = prepare(smiles)) out.push_back(std::move(*m));
    }
    // An unreadable data file would otherwise leave an empty list and a benchmark that times
    // nothing.
    if (out.empty()) fatal("no benchmark molecules read");
    return out;
  }();
  return molecules;
}

void BM_CipRanksScreening(benchmark::State& state) {
  const std::vector<Molecule>& molecules = screening_molecules();
  for (auto _ : state) {
    for (const Molecule& m : molecules) {
      auto ranks = stereo::cip_ranks::rank_atoms_by_cip_invariants(m.topology, m.valences);
      benchmark::DoNotOptimize(ranks);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(molecules.size()));
}
BENCHMARK(BM_CipRanksScreening)->Unit(benchmark::kMillisecond);

void BM_CipRanksAlkane(benchmark::State& state) {
  // A run of n letters C is the SMILES of a linear alkane with n carbons: 4 gives CCCC. The
  // temporary string lives until prepare() returns, which is long enough for its string_view
  // parameter.
  const auto m = prepare(std::string(static_cast<size_t>(state.range(0)), 'C'));
  if (!m) fatal("alkane did not parse");
  for (auto _ : state) {
    auto ranks = stereo::cip_ranks::rank_atoms_by_cip_invariants(m->topology, m->valences);
    benchmark::DoNotOptimize(ranks);
  }
  // An item is one whole alkane, so the rate drops with the chain length even where the cost per
  // atom stays the same.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CipRanksAlkane)->Arg(30)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
