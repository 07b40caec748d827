// Large regular molecules through the user's round trip
// (Molecule::from_smiles_with_params, then to_smiles_with_params, both with
// their defaults): how the time per molecule grows with the size of a fused
// ring ladder (linear acenes), of a plain chain (linear alkanes), of a
// random two-dimensional network, of a peptide and of chains with stereo.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "acene_smiles.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace {

using brevantis::bench::acene;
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

std::string alkane(size_t n) { return std::string(n, 'C'); }

// The SMILES of a connected graph of carbons by a depth-first walk from atom
// 0, ring closures numbered from the lowest free label (a label closed at an
// atom is not reopened there).
std::string graph_smiles(size_t n, const std::vector<std::pair<size_t, size_t>>& edges) {
  std::vector<std::vector<size_t>> adjacent(n);
  for (auto [a, b] : edges) {
    adjacent[a].push_back(b);
    adjacent[b].push_back(a);
  }
  std::vector<size_t> parent(n, n);
  std::vector<size_t> visit_order;
  std::vector<uint8_t> seen(n, 0);
  std::vector<std::pair<size_t, size_t>> stack{{0, n}};
  while (!stack.empty()) {
    const auto [atom, up] = stack.back();
    stack.pop_back();
    if (seen[atom]) continue;
    seen[atom] = 1;
    parent[atom] = up;
    visit_order.push_back(atom);
    for (auto it = adjacent[atom].rbegin(); it != adjacent[atom].rend(); ++it) {
      if (!seen[*it]) stack.push_back({*it, atom});
    }
  }
  std::vector<size_t> position(n);
  for (size_t i = 0; i < n; ++i) position[visit_order[i]] = i;
  std::vector<std::vector<size_t>> children(n);
  for (size_t i = 1; i < n; ++i) children[parent[visit_order[i]]].push_back(visit_order[i]);
  // Per atom: the closures it opens and the ones it closes (by edge number).
  std::vector<std::vector<size_t>> opens(n);
  std::vector<std::vector<size_t>> closes(n);
  for (size_t e = 0; e < edges.size(); ++e) {
    auto [a, b] = edges[e];
    if (parent[a] == b || parent[b] == a) continue;
    if (position[a] > position[b]) std::swap(a, b);
    opens[a].push_back(e);
    closes[b].push_back(e);
  }
  std::vector<size_t> label_of(edges.size(), 0);
  std::vector<size_t> free_labels;
  size_t next_label = 1;
  std::string out;
  // Explicit stack of (atom, branch) items: a branch is closed by ')'.
  std::vector<std::pair<size_t, int>> work{{0, 0}};
  while (!work.empty()) {
    const auto [atom, kind] = work.back();
    work.pop_back();
    if (kind == 1) {
      out += ')';
      continue;
    }
    if (kind == 2) out += '(';
    out += 'C';
    std::vector<size_t> released;
    for (size_t e : closes[atom]) {
      out += ring_label(label_of[e]);
      released.push_back(label_of[e]);
    }
    for (size_t e : opens[atom]) {
      size_t j = next_label;
      if (free_labels.empty()) {
        ++next_label;
      } else {
        j = free_labels.back();
        free_labels.pop_back();
      }
      label_of[e] = j;
      out += ring_label(j);
    }
    free_labels.insert(free_labels.end(), released.begin(), released.end());
    const auto& kids = children[atom];
    if (kids.empty()) continue;
    work.push_back({kids.back(), 0});
    for (size_t i = kids.size() - 1; i-- > 0;) {
      work.push_back({n, 1});
      work.push_back({kids[i], 2});
    }
  }
  // Closing items were pushed with the atom count; they carry no atom.
  return out;
}

// A random network on a side x side grid: a random spanning tree of the grid
// bonds and a third of the others, so rings of every size up from 4 appear.
std::string grid_polymer(size_t side, uint32_t seed) {
  std::mt19937 rng(seed);
  const size_t n = side * side;
  std::vector<std::pair<size_t, size_t>> grid;
  for (size_t r = 0; r < side; ++r) {
    for (size_t c = 0; c < side; ++c) {
      if (c + 1 < side) grid.push_back({r * side + c, r * side + c + 1});
      if (r + 1 < side) grid.push_back({r * side + c, (r + 1) * side + c});
    }
  }
  std::shuffle(grid.begin(), grid.end(), rng);
  std::vector<size_t> root(n);
  std::iota(root.begin(), root.end(), size_t{0});
  const auto find = [&](size_t x) {
    while (root[x] != x) x = root[x] = root[root[x]];
    return x;
  };
  std::vector<std::pair<size_t, size_t>> edges;
  for (auto [a, b] : grid) {
    const size_t ra = find(a);
    const size_t rb = find(b);
    if (ra != rb) {
      root[ra] = rb;
      edges.push_back({a, b});
    } else if (rng() % 3 == 0) {
      edges.push_back({a, b});
    }
  }
  return graph_smiles(n, edges);
}

// About `atoms` atoms of stereo along a chain: 0, a chiral centre ahead of a
// run of E/Z bonds; 1, a chiral centre on every third atom; 2, those
// centres in one "or" group; 3 and 4, in two "or" or two "and" groups, the
// centres taking turns; 5, in an "or", an "and" and an absolute group in
// turn.
std::string stereo_chain(size_t shape, size_t atoms) {
  std::string s;
  if (shape == 0) {
    s = "F[C@H](Cl)";
    for (size_t k = 0; k < atoms / 5; ++k) s += "CC/C=C/C";
    return s;
  }
  for (size_t k = 0; k < atoms / 3; ++k) s += "C[C@H](F)";
  if (shape == 1) return s;
  static const std::vector<std::vector<std::string>> groups_in_turn = {
      {"o1"}, {"o1", "o2"}, {"&1", "&2"}, {"o1", "&1", "a"}};
  const std::vector<std::string>& groups = groups_in_turn[shape - 2];
  std::vector<std::string> members(groups.size());
  for (size_t k = 0; k < atoms / 3; ++k) {
    std::string& list = members[k % groups.size()];
    list += (list.empty() ? "" : ",") + std::to_string(3 * k + 1);
  }
  s += " |";
  for (size_t g = 0; g < groups.size(); ++g) s += (g == 0 ? "" : ",") + groups[g] + ":" + members[g];
  return s + "|";
}

// A chain of residues with side chains of ten kinds in random order.
std::string peptide(size_t residues) {
  static const char* const sides[] = {
      "C", "CC(C)C", "CO", "CC(=O)O", "CCCCN", "Cc1ccccc1", "CC(N)=O", "Cc1c[nH]c2ccccc12", "CS", "CCSC"};
  std::mt19937 rng(5);
  std::string s = "N";
  for (size_t k = 0; k < residues; ++k) s += std::string("C(") + sides[rng() % 10] + ")C(=O)N";
  return s + "CC(=O)O";
}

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
// One molecule per measurement: the largest take seconds each. The canonical
// text of 1,200 fused rings would hold more than 1,024 ring closures open at
// once, which the writer refuses. The decomposition record keeps a candidate
// family for every run of consecutive rings, with its prototype over the
// stretches of bonds the run covers, and dense tables over every pair of
// atoms: it grows faster than the square of the ring count.
BENCHMARK(BM_LargeAcene)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Reading alone, for the acenes too large to be written: the whole
// perception on the way in (sanitization, ring families) without the writer.
void BM_LargeAceneRead(benchmark::State& state) {
  const std::string smiles = acene(static_cast<size_t>(state.range(0)));
  const brevantis::smiles::SmilesParseParams parse;
  for (auto _ : state) {
    auto m = Molecule::from_smiles_with_params(smiles, parse);
    if (!m) {
      state.SkipWithError("the molecule did not parse");
      return;
    }
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_LargeAceneRead)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_LargeAceneByRows(benchmark::State& state) {
  round_trip(state, acene_by_rows(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_LargeAceneByRows)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_LargeAlkane(benchmark::State& state) {
  round_trip(state, alkane(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_LargeAlkane)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A long chain read right after a large acene was dropped, the chain's
// reading alone timed: whatever of the acene's ring decomposition is let go
// while the next molecule's rings are found shows here.
void BM_AlkaneAfterAcene(benchmark::State& state) {
  const std::string ladder = acene(static_cast<size_t>(state.range(0)));
  const std::string chain = alkane(10000);
  const brevantis::smiles::SmilesParseParams parse;
  for (auto _ : state) {
    state.PauseTiming();
    if (!Molecule::from_smiles_with_params(ladder, parse)) {
      state.SkipWithError("the acene did not parse");
      return;
    }
    state.ResumeTiming();
    auto m = Molecule::from_smiles_with_params(chain, parse);
    if (!m) {
      state.SkipWithError("the alkane did not parse");
      return;
    }
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_AlkaneAfterAcene)->Arg(500)->Arg(1000)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Side 32, 45, 64, 90: about twice the atoms each step.
void BM_LargeGridPolymer(benchmark::State& state) {
  round_trip(state, grid_polymer(static_cast<size_t>(state.range(0)), 11));
}
BENCHMARK(BM_LargeGridPolymer)->Arg(32)->Arg(45)->Arg(64)->Arg(90)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LargeStereoChain(benchmark::State& state) {
  round_trip(state, stereo_chain(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1))));
}
BENCHMARK(BM_LargeStereoChain)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {8192, 16384, 32768, 65536}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_LargePeptide(benchmark::State& state) {
  round_trip(state, peptide(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_LargePeptide)->Arg(250)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
