// The legacy stereo assignment with cleaning, as SMILES finalisation runs it
// on every parsed molecule: on drug-like molecules of the screening
// collection (parsed and sanitized beforehand), and on long syndiotactic
// polyol chains whose centres all carry tags.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "sanitize/sanitize.hpp"
#include "smiles/read/parse.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"

namespace {

using namespace brevantis;

// Times assign_stereochemistry_cleaning on molecules whose topology, valences and rings are worked
// out in advance. Both benchmarks get their input through prepare(), which turns a SMILES string
// into the three parts held together here, and both pass those parts by name to the same call. The
// screening list is built once and shared by later runs, while the polyol is rebuilt on each call
// of its benchmark, before the timed loop.
struct Prepared {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  valence::ValenceCache valences;
  rings::RingInfo rings;
};

// Returns false when parsing or sanitizing fails, and writes to out only after both have
// succeeded.
bool prepare(const std::string& smiles, Prepared& out) {
  smiles::SmilesParseParams params;
  // The parser's own sanitizing is switched off because sanitize_mol runs the full set of
  // operations just below.
  params.sanitize = false;
  auto parsed = smiles::parse_smiles(smiles, params, false);
  if (!parsed) return false;
  auto sanitized =
      sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::ALL.bits);
  if (!sanitized) return false;
  // Valences and rings are taken while the sanitized result is still whole; its topology is moved
  // out last.
  out.valences = sanitized->valences();
  // A result without ring info yields an empty RingInfo.
  out.rings = sanitized->ring_info ? *sanitized->ring_info : rings::RingInfo{};
  out.topology = std::move(sanitized->topology);
  return true;
}

const std::vector<Prepared>& screening_molecules() {
  static const std::vector<Prepared> molecules = [] {
    std::vector<Prepared> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    std::string line;
    // The cap counts molecules kept, not lines read, so a line that fails does not use up one of
    // the 5000 places.
    while (out.size() < 5000 && std::getline(in, line)) {
      Prepared p;
      if (prepare(line.substr(0, line.find(' ')), p)) out.push_back(std::move(p));
    }
    // This also catches a data file that cannot be opened, since getline then fails at once and
    // the list stays empty.
    if (out.empty()) fatal("no benchmark molecules in muv.smi");
    return out;
  }();
  return molecules;
}

void BM_LegacyStereoScreening(benchmark::State& state) {
  const auto& molecules = screening_molecules();
  for (auto _ : state) {
    for (const Prepared& m : molecules) {
      auto out = stereo::legacy_stereo::assign_stereochemistry_cleaning(m.topology, m.valences, m.rings,
                                                                        std::nullopt, std::nullopt, true);
      if (!out) fatal("legacy stereo failed on a benchmark molecule: " + out.error().message());
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_LegacyStereoScreening)->Unit(benchmark::kMillisecond);

void BM_LegacyStereoPolyol(benchmark::State& state) {
  std::string smiles = "C";
  // Each step adds three heavy atoms and flips the tag: two steps give C[C@H](O)C[C@@H](O)C. With
  // the leading carbon the chain has 3n + 1 heavy atoms, so an argument of 10 makes 31.
  for (int64_t i = 0; i < state.range(0); ++i) smiles += i % 2 == 0 ? "[C@H](O)C" : "[C@@H](O)C";
  Prepared m;
  if (!prepare(smiles, m)) fatal("polyol benchmark molecule does not prepare");
  for (auto _ : state) {
    auto out = stereo::legacy_stereo::assign_stereochemistry_cleaning(m.topology, m.valences, m.rings,
                                                                      std::nullopt, std::nullopt, true);
    if (!out) fatal("legacy stereo failed on the polyol: " + out.error().message());
    benchmark::DoNotOptimize(out);
  }
  // One molecule is processed per iteration, so the rate is in whole chains and does not scale
  // with their length.
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(m.topology.atom_count()) + " atoms");
}
BENCHMARK(BM_LegacyStereoPolyol)->Arg(10)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
