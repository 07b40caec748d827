// The SMILES round trip on real molecules. `BM_RoundTrip` is the path a user
// takes: Molecule::from_smiles_with_params and to_smiles_with_params with
// their default parameters, one molecule at a time (hydrogen removal and
// stereo finalisation included), over the first 20,000 lines of the MUV set;
// `BM_RoundTripHiv` does the same over the HIV set. The narrower benchmarks
// beside them call the parser, sanitization and the detached writer
// directly, to tell where time goes. All report molecules per second. The
// memory run streams the whole file through the public path once and
// reports the peak resident set and the heap in use afterwards, so that
// growth with the number of molecules shows.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include "data_lines.hpp"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "sanitize/sanitize.hpp"
#include "smiles/writer_errors.hpp"
#include "smiles/read/parse.hpp"
#include "smiles/write/writer.hpp"

namespace {

using namespace brevantis::smiles;

constexpr size_t kTimedMolecules = 20000;

std::string data_path() { return std::string(BREVANTIS_BENCH_DATA) + "/muv.smi"; }

using brevantis::operations::Molecule;

const std::vector<std::string>& lines() {
  static const std::vector<std::string> out = brevantis::bench::read_data_lines("muv.smi", kTimedMolecules);
  return out;
}

const std::vector<std::string>& hiv_lines() {
  static const std::vector<std::string> out = brevantis::bench::read_data_lines("hiv.smi", kTimedMolecules);
  return out;
}

// The public round trip of one line, as a user's loop makes it.
std::optional<std::string> user_round_trip(const std::string& line, const SmilesParseParams& parse,
                                           const SmilesWriteParams& write) {
  auto m = Molecule::from_smiles_with_params(line, parse);
  if (!m) return std::nullopt;
  auto out = m->to_smiles_with_params(write);
  if (!out) return std::nullopt;
  return std::move(*out);
}

void round_trip_lines(benchmark::State& state, const std::vector<std::string>& data) {
  const SmilesParseParams parse;
  const SmilesWriteParams write;
  for (auto _ : state) {
    for (const auto& line : data) {
      auto out = user_round_trip(line, parse, write);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_RoundTrip(benchmark::State& state) { round_trip_lines(state, lines()); }
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);

void BM_RoundTripHiv(benchmark::State& state) { round_trip_lines(state, hiv_lines()); }
BENCHMARK(BM_RoundTripHiv)->Unit(benchmark::kMillisecond);

SmilesParseParams parse_params() {
  SmilesParseParams p;
  p.allow_cxsmiles = false;
  return p;
}

// Parsing followed by full sanitization of the parsed topology.
std::optional<brevantis::model::TopologyBlock> parse_and_sanitize(SmilesParser& parser,
                                                                  const std::string& line,
                                                                  const SmilesParseParams& params) {
  auto parts = parser.parse(line, params, false);
  if (!parts) return std::nullopt;
  auto done = brevantis::sanitize::sanitize_mol(std::move(parts->topology),
                                                      brevantis::sanitize::SanitizeOperations::ALL.bits);
  if (!done) return std::nullopt;
  return std::move(done->topology);
}

const std::vector<brevantis::model::TopologyBlock>& sanitized() {
  static const std::vector<brevantis::model::TopologyBlock> out = [] {
    std::vector<brevantis::model::TopologyBlock> v;
    SmilesParser parser;
    for (const auto& line : lines()) {
      auto m = parse_and_sanitize(parser, line, parse_params());
      if (m) v.push_back(std::move(*m));
    }
    return v;
  }();
  return out;
}

void BM_RoundTripParse(benchmark::State& state) {
  SmilesParser parser;
  const auto params = parse_params();
  for (auto _ : state) {
    for (const auto& line : lines()) {
      auto m = parse_and_sanitize(parser, line, params);
      benchmark::DoNotOptimize(m);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines().size()));
}
BENCHMARK(BM_RoundTripParse)->Unit(benchmark::kMillisecond);

void BM_RoundTripWrite(benchmark::State& state) {
  const auto& mols = sanitized();
  const SmilesWriteParams params;
  for (auto _ : state) {
    for (const auto& m : mols) {
      auto out = writer::write_detached_smiles(DetachedMoleculeView{m}, params, false);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mols.size()));
}
BENCHMARK(BM_RoundTripWrite)->Unit(benchmark::kMillisecond);

// Parser, sanitization and detached writer alone: no hydrogen removal, no
// stereo finalisation, no molecule.
void BM_RoundTripDetached(benchmark::State& state) {
  SmilesParser parser;
  const auto parse = parse_params();
  const SmilesWriteParams write;
  for (auto _ : state) {
    for (const auto& line : lines()) {
      auto m = parse_and_sanitize(parser, line, parse);
      if (!m) continue;
      auto out = writer::write_detached_smiles(DetachedMoleculeView{*m}, write, false);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines().size()));
}
BENCHMARK(BM_RoundTripDetached)->Unit(benchmark::kMillisecond);

// Peak resident set in kB since the last reset (the kernel's high-water mark).
double peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

void reset_peak_rss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Streams the first `range(0)` lines through the round trip. Compare the
// counters of the short and the long run: neither should grow with the count.
void BM_RoundTripMemory(benchmark::State& state) {
  const auto limit = static_cast<size_t>(state.range(0));
  const SmilesParseParams parse;
  const SmilesWriteParams write;
  size_t done = 0;
  malloc_trim(0);
  reset_peak_rss();
  const double rss_before = peak_rss_kb();
  const size_t heap_before = mallinfo2().uordblks;
  for (auto _ : state) {
    std::ifstream in(data_path());
    std::string line;
    for (size_t i = 0; i < limit && std::getline(in, line); ++i) {
      auto out = user_round_trip(line, parse, write);
      benchmark::DoNotOptimize(out);
      ++done;
    }
  }
  state.counters["peak_rss_growth_kb"] = peak_rss_kb() - rss_before;
  state.counters["heap_growth_kb"] =
      (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heap_before)) / 1024.0;
  state.SetItemsProcessed(static_cast<int64_t>(done));
}
BENCHMARK(BM_RoundTripMemory)->Arg(5000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
