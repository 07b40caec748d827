// SMILES parsing, the hottest path of the system, on real drug-like
// molecules: the whole parse (molecule properties block included), the parse
// with its default chemistry, and the scan with ring-closure resolution alone.

#include <benchmark/benchmark.h>
#include "data_lines.hpp"

#include <fstream>
#include <string>
#include <vector>

#include "smiles/read/parse.hpp"

namespace {

using namespace brevantis::smiles;

const std::vector<std::string>& muv_lines() {
  static const std::vector<std::string> lines = brevantis::bench::read_data_lines("muv.smi");
  return lines;
}

size_t total_bytes(const std::vector<std::string>& lines) {
  size_t bytes = 0;
  for (const auto& l : lines) bytes += l.size();
  return bytes;
}

void BM_ParseSmiles(benchmark::State& state) {
  const auto& lines = muv_lines();
  SmilesParser parser;
  const SmilesParseParams params;
  for (auto _ : state) {
    for (const auto& line : lines) {
      auto parsed = parser.parse(line, params, false);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes(lines)));
}
BENCHMARK(BM_ParseSmiles)->Unit(benchmark::kMillisecond);

// The parse a reader of a file runs by default: hydrogen removal with
// sanitization and stereo finalisation follow the parse, on the first lines
// of the collection.
void BM_ParsePipelineMuv(benchmark::State& state) {
  const std::vector<std::string> lines = brevantis::bench::read_data_lines("muv.smi", 5000);
  SmilesParser parser;
  const SmilesParseParams params;
  for (auto _ : state) {
    for (const auto& line : lines) {
      auto parsed = parser.parse(line, params, true);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_ParsePipelineMuv)->Unit(benchmark::kMillisecond);

void BM_ScanAndCloseRings(benchmark::State& state) {
  const auto& lines = muv_lines();
  Scanner scanner;
  ScanResult scan;
  RingClosureWork work;
  for (auto _ : state) {
    for (const auto& line : lines) {
      const std::string_view smiles = std::string_view(line).substr(0, line.find(' '));
      auto ok = scanner.scan(smiles, scan);
      if (ok) ok = resolve_ring_closures(scan, work);
      benchmark::DoNotOptimize(ok);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes(lines)));
}
BENCHMARK(BM_ScanAndCloseRings)->Unit(benchmark::kMillisecond);

}  // namespace
