// Stereoisomer work on one core: the count over the screening collection
// (potential stereo perception with its ranking rounds), and producing every
// isomer of a polyol chain, where each isomer is refreshed and written once.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cip/stereoisomers/stereoisomers.hpp"
#include "data_lines.hpp"
#include "sanitize/sanitize.hpp"
#include "smiles/read/parse.hpp"

namespace {

using namespace brevantis;

// A parse failure and a sanitize failure both come back as nullopt, so callers can drop a bad line
// but cannot tell which step refused it.
std::optional<model::TopologyBlock> read(const std::string& smiles) {
  auto parsed = smiles::parse_smiles(smiles, {}, false);
  if (!parsed) return std::nullopt;
  auto sanitized = sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::ALL.bits);
  if (!sanitized) return std::nullopt;
  return std::move(sanitized->topology);
}

void BM_StereoisomerCountScreening(benchmark::State& state) {
  std::vector<model::TopologyBlock> molecules;
  for (const std::string& line : bench::read_data_lines("muv.smi", 2000)) {
    if (auto t = read(line.substr(0, line.find(' ')))) molecules.push_back(std::move(*t));
  }
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto n = cip::stereoisomers::stereoisomer_count_exponent(m, true, false);
      benchmark::DoNotOptimize(n);
    }
  }
  // The counter takes the molecules of one iteration; the flag makes the library multiply by the
  // iteration count and divide by the time. Lines dropped above are not counted.
  state.counters["mol/s"] = benchmark::Counter(static_cast<double>(molecules.size()),
                                               benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StereoisomerCountScreening)->Unit(benchmark::kMillisecond);

// A chain with `n` unassigned hydroxylated centres: 2^n configurations.
void BM_StereoisomersOfPolyol(benchmark::State& state) {
  std::string smiles = "C";
  // An argument of 4 gives CC(O)C(O)C(O)C(O)CC with 2^4 = 16 configurations, and 8 gives 256. The
  // methyl and ethyl ends differ, so no configuration is its own mirror image and none coincide.
  for (int64_t i = 0; i < state.range(0); ++i) smiles += "C(O)";
  smiles += "CC";
  const model::TopologyBlock topology = *read(smiles);
  const model::CoordinateBlock coordinates;
  const model::properties::MoleculeProperties properties;
  cip::stereoisomers::StereoisomerOptions options;
  options.max_isomers = 0;
  size_t produced = 0;
  for (auto _ : state) {
    // Walking the enumerator uses it up, so a new one is made in each iteration and its set-up is
    // part of the measured time.
    auto e = cip::stereoisomers::StereoisomerEnumerator::create(topology, coordinates, properties, options);
    // The count restarts so that it ends as the yield of one pass, which is what the
    // iteration-invariant rate below expects.
    produced = 0;
    while (e) {
      auto next = e->next_isomer();
      // A failed step and an empty result, which marks the end, both stop the walk.
      if (!next || !*next) break;
      ++produced;
    }
  }
  state.counters["isomers/s"] =
      benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StereoisomersOfPolyol)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
