// Heap allocations of the user's round trip (reading a molecule from SMILES
// and writing its SMILES, both with their defaults) per molecule over the
// screening collections, split into reading, writing and dropping the
// molecule, so that a cost paid per molecule shows where it is paid.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "data_lines.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse.hpp"
#include "smiles/write/writer.hpp"
#include "smiles/writer_errors.hpp"

namespace {

using namespace brevantis;

struct Counts {
  uint64_t read = 0;
  uint64_t write = 0;
  uint64_t drop = 0;
};

void count_round_trip(const std::string& line, Counts& counts) {
  const smiles::SmilesParseParams parse;
  const smiles::SmilesWriteParams write;
  const uint64_t start = bench::allocations_so_far();
  std::optional<operations::Molecule> molecule;
  if (auto m = operations::Molecule::from_smiles_with_params(line, parse)) molecule.emplace(std::move(*m));
  const uint64_t read = bench::allocations_so_far();
  if (molecule) {
    auto out = molecule->to_smiles_with_params(write);
    benchmark::DoNotOptimize(out);
  }
  const uint64_t written = bench::allocations_so_far();
  molecule.reset();
  const uint64_t dropped = bench::allocations_so_far();
  counts.read += read - start;
  counts.write += written - read;
  counts.drop += dropped - written;
}

void allocations_of_round_trip(benchmark::State& state, const char* file) {
  const std::vector<std::string> lines = bench::read_data_lines(file, 5000);
  Counts warm;
  for (const auto& line : lines) count_round_trip(line, warm);  // per-thread buffers warm
  Counts counts;
  for (auto _ : state) {
    counts = Counts{};
    for (const auto& line : lines) count_round_trip(line, counts);
  }
  const double n = static_cast<double>(lines.size());
  state.counters["read_allocs_per_mol"] = static_cast<double>(counts.read) / n;
  state.counters["write_allocs_per_mol"] = static_cast<double>(counts.write) / n;
  state.counters["drop_allocs_per_mol"] = static_cast<double>(counts.drop) / n;
}

void BM_AllocationsRoundTripMuv(benchmark::State& state) { allocations_of_round_trip(state, "muv.smi"); }
BENCHMARK(BM_AllocationsRoundTripMuv)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AllocationsRoundTripHiv(benchmark::State& state) { allocations_of_round_trip(state, "hiv.smi"); }
BENCHMARK(BM_AllocationsRoundTripHiv)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
