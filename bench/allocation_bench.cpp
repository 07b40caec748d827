// Heap allocations of parsing plus full sanitization: per molecule over the
// screening collection, and for growing molecules, so that any allocation
// made per atom or per ring shows as a count that grows with the size.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "sanitize/sanitize.hpp"
#include "data_lines.hpp"
#include "smiles/read/parse.hpp"

namespace {

using namespace brevantis;

// Parses and sanitizes one text; returns the allocations it took.
uint64_t allocations_of(smiles::SmilesParser& parser, const std::string& text) {
  const smiles::SmilesParseParams params;
  const uint64_t before = bench::allocations_so_far();
  auto parts = parser.parse(text, params, false);
  if (parts) {
    auto out = sanitize::sanitize_mol(std::move(parts->topology), sanitize::SanitizeOperations::ALL.bits);
    benchmark::DoNotOptimize(out);
  }
  return bench::allocations_so_far() - before;
}

void BM_AllocationsParseAndSanitizeMuv(benchmark::State& state) {
  const std::vector<std::string> lines = bench::read_data_lines("muv.smi", 5000);
  smiles::SmilesParser parser;
  for (const auto& text : lines) allocations_of(parser, text);  // per-thread buffers warm
  uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const auto& text : lines) total += allocations_of(parser, text);
  }
  state.counters["allocs_per_mol"] = static_cast<double>(total) / static_cast<double>(lines.size());
}
BENCHMARK(BM_AllocationsParseAndSanitizeMuv)->Unit(benchmark::kMillisecond)->Iterations(1);

// A chain of `n` benzene rings joined by methylene bridges, each ring with an
// amide: atoms, bonds and rings all grow with n.
std::string ring_chain(int n) {
  std::string s = "C";
  for (int i = 0; i < n; ++i) s += "c1ccc(C(=O)N)cc1C";
  return s;
}

void BM_AllocationsByMoleculeSize(benchmark::State& state) {
  const std::string text = ring_chain(static_cast<int>(state.range(0)));
  smiles::SmilesParser parser;
  allocations_of(parser, text);
  uint64_t count = 0;
  for (auto _ : state) count = allocations_of(parser, text);
  state.counters["allocs"] = static_cast<double>(count);
  state.counters["allocs_per_ring"] = static_cast<double>(count) / static_cast<double>(state.range(0));
}
BENCHMARK(BM_AllocationsByMoleculeSize)->Arg(1)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
