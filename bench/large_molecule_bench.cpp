// Large regular molecules through the user's round trip
// (Molecule::from_smiles_with_params, then to_smiles_with_params, both with
// their defaults): how the time per molecule grows with the size of a fused
// ring ladder (linear acenes) and of a plain chain (linear alkanes).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace {

using brevantis::operations::Molecule;

std::string ring_label(size_t j) {
  if (j < 10) return std::to_string(j);
  if (j < 100) return "%" + std::to_string(j);
  return "%(" + std::to_string(j) + ")";
}

// k ≥ 2 six-rings fused in a row, aromatic, written along one edge of the
// ladder and back along the other: c1ccc2cc3...ccccc...3cc2c1.
std::string acene_by_rows(size_t k) {
  std::string s = "c1ccc2";
  for (size_t j = 3; j <= k; ++j) s += "cc" + ring_label(j);
  s += "cccc";
  for (size_t j = k; j >= 2; --j) s += "c" + ring_label(j) + "c";
  return s + "1";
}

// The same acene written rung by rung (c1ccc2c(c1)cc1c(c2)cc2c(c1)...), which
// numbers the atoms of each rung next to each other: an order that gives the
// ring decomposer far more candidate cycle families than the one above.
std::string acene(size_t k) {
  std::string s = "c1ccc2c(c1)";
  int open = 2;
  for (size_t j = 3; j <= k; ++j) {
    const int other = 3 - open;
    s += "cc" + std::to_string(other) + "c(c" + std::to_string(open) + ")";
    open = other;
  }
  return s + "cccc" + std::to_string(open);
}

std::string alkane(size_t n) { return std::string(n, 'C'); }

void round_trip(benchmark::State& state, const std::string& smiles) {
  const brevantis::smiles::SmilesParseParams parse;
  const brevantis::smiles::SmilesWriteParams write;
  for (auto _ : state) {
    auto m = Molecule::from_smiles_with_params(smiles, parse);
    if (!m) {
      state.SkipWithError("the molecule did not parse");
      return;
    }
    auto out = m->to_smiles_with_params(write);
    if (!out) {
      state.SkipWithError("the molecule was not written");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

void BM_LargeAcene(benchmark::State& state) { round_trip(state, acene(static_cast<size_t>(state.range(0)))); }
// One molecule per measurement: the largest take seconds each.
BENCHMARK(BM_LargeAcene)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LargeAceneByRows(benchmark::State& state) {
  round_trip(state, acene_by_rows(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_LargeAceneByRows)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_LargeAlkane(benchmark::State& state) {
  round_trip(state, alkane(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_LargeAlkane)->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
