// Canonical ranking and kekulization on real drug-like molecules (the first
// 5,000 of the MUV set, read without sanitization so that their aromatic
// flags are as written) and on generated ones: polyacenes (one fused
// aromatic system), chains of phenyl rings (many small systems), and
// branched alkanes (deep refinement with symmetric branches), from
// drug-like to polymer sizes, and single rings of many atoms.

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>

#include "canon/canon.hpp"
#include "kekulize/kekulize.hpp"
#include "valence/valence.hpp"
#include "smiles/read/parse.hpp"

namespace {

using namespace brevantis;
using namespace brevantis::canon;
using namespace brevantis::kekulize;
using namespace brevantis::rings;
using namespace brevantis::valence;
using namespace brevantis::model;

// Gathers the atoms and bonds of one generated molecule. An id is the position in its vector, so
// the index atom() returns can go straight into bond(). The builders below append both end atoms
// before the bond that names them.
struct Rows {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;

  size_t atom(bool aromatic) {
    Atom a = Atom::new_(AtomId(atoms.size()), 6);
    a.properties.is_aromatic = aromatic;
    atoms.push_back(std::move(a));
    return atoms.size() - 1;
  }
  void bond(size_t a, size_t b, bool aromatic) {
    // Bond order and aromatic flag come from the same argument, so the two cannot disagree. The
    // joins between phenyl rings pass false although both end atoms are aromatic.
    Bond bond = Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b),
                           aromatic ? BondOrder::Aromatic : BondOrder::Single);
    bond.is_aromatic = aromatic;
    bonds.push_back(std::move(bond));
  }
  // Callable only on an rvalue, because it moves both vectors out and leaves the rows spent. A
  // rejected topology aborts the run, so a builder mistake cannot turn into a timing.
  TopologyBlock build() && {
    auto topo = TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
    if (!topo) std::abort();
    return std::move(*topo);
  }
};

// Linearly fused benzene rings: two rails joined by rungs.
TopologyBlock polyacene(size_t rings) {
  Rows r;
  const size_t per_rail = 2 * rings + 1;
  // Atoms 0 to per_rail - 1 form one rail and the next per_rail atoms the other, so atom i faces
  // atom per_rail + i. Three rings give per_rail = 7 and 14 atoms.
  for (size_t i = 0; i < 2 * per_rail; ++i) r.atom(true);
  for (size_t i = 0; i + 1 < per_rail; ++i) {
    r.bond(i, i + 1, true);
    r.bond(per_rail + i, per_rail + i + 1, true);
  }
  // A rung sits at every second position, and as per_rail is odd, both ends get one and the outer
  // rings close. For three rings the rungs are at 0, 2, 4 and 6, which with 12 rail bonds makes 16
  // bonds.
  for (size_t i = 0; i < per_rail; i += 2) r.bond(i, per_rail + i, true);
  return std::move(r).build();
}

// Benzene rings joined para to para by single bonds.
TopologyBlock phenyl_chain(size_t rings) {
  Rows r;
  // SIZE_MAX marks that no ring precedes, so the first ring gets no joining bond.
  size_t previous = SIZE_MAX;
  for (size_t k = 0; k < rings; ++k) {
    size_t first = r.atom(true);
    for (size_t i = 1; i < 6; ++i) {
      r.atom(true);
      r.bond(first + i - 1, first + i, true);
    }
    r.bond(first + 5, first, true);
    if (previous != SIZE_MAX) r.bond(previous, first, false);
    // The atom opposite `first` carries the bond to the next ring. With two rings, atom 3 is
    // joined to atom 6.
    previous = first + 3;
  }
  return std::move(r).build();
}

// One ring of carbons: every atom alike until ties are broken.
TopologyBlock carbon_ring(size_t atoms) {
  Rows r;
  for (size_t i = 0; i < atoms; ++i) r.atom(false);
  // The modulo closes the ring: with 100 atoms the last bond joins 99 to 0. The size must be at
  // least three for this to describe a ring.
  for (size_t i = 0; i < atoms; ++i) r.bond(i, (i + 1) % atoms, false);
  return std::move(r).build();
}

// A random alkane tree with carbons of degree at most four.
TopologyBlock alkane(size_t atoms, uint32_t seed) {
  Rows r;
  std::mt19937 rng(seed);
  std::vector<int> degree;
  r.atom(false);
  degree.push_back(0);
  // Each new carbon hangs on one existing atom, so the graph stays a tree. The loop can always go
  // on: n atoms share n - 1 bonds, so their degrees sum to 2n - 2, and some atom is below four. A
  // full parent is simply drawn again.
  while (r.atoms.size() < atoms) {
    const size_t parent = std::uniform_int_distribution<size_t>(0, r.atoms.size() - 1)(rng);
    if (degree[parent] >= 4) continue;
    const size_t child = r.atom(false);
    // The child starts at degree 1 for the bond to its parent. `degree` must grow together with
    // `r.atoms`, since both are indexed by the same number.
    degree.push_back(1);
    ++degree[parent];
    r.bond(parent, child, false);
  }
  return std::move(r).build();
}

struct RealMolecule {
  TopologyBlock topology;
  ValenceCache valences;
};

const std::vector<RealMolecule>& real_molecules() {
  // Read once, on first use, and shared by the ranking and kekulization benchmarks, which call
  // this before their timed loops.
  static const std::vector<RealMolecule> molecules = [] {
    std::vector<RealMolecule> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    smiles::SmilesParseParams params;
    params.sanitize = false;
    std::string line;
    // The limit counts molecules kept, not lines read, so a line that fails to parse or to get
    // valences is made up for by a later one.
    while (out.size() < 5000 && std::getline(in, line)) {
      auto parts = smiles::parse_smiles(line, params, false);
      if (!parts) continue;
      // Must run before the topology is moved into the record below. The lenient variant is used
      // on molecules that were not sanitized.
      auto valences = valence::update_property_cache_lenient(parts->topology);
      if (!valences) continue;
      out.push_back(RealMolecule{std::move(parts->topology), std::move(*valences)});
    }
    return out;
  }();
  return molecules;
}

// One set of options for the real and the generated molecules, so that their ranking rates can be
// compared.
CanonicalRankOptions writer_options() {
  CanonicalRankOptions o;
  o.break_ties = true;
  o.include_chirality = true;
  o.include_isotopes = true;
  o.include_atom_maps = true;
  o.special_chirality = true;
  o.ring_code_follows_special_chirality = true;
  return o;
}

void rank_bench(benchmark::State& state, const TopologyBlock& topo) {
  // Valences are computed outside the loop, so only the ranking is timed.
  auto valences = valence::update_property_cache_lenient(topo);
  if (!valences) std::abort();
  const auto options = writer_options();
  for (auto _ : state) {
    auto ranks = canon::rank_molecule_atoms(topo, options, *valences, nullptr);
    if (!ranks) std::abort();
    benchmark::DoNotOptimize(ranks->data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(topo.atom_count());
}

void BM_RankRealMolecules(benchmark::State& state) {
  const auto& molecules = real_molecules();
  const auto options = writer_options();
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto ranks = canon::rank_molecule_atoms(m.topology, options, m.valences, nullptr);
      if (!ranks) std::abort();
      benchmark::DoNotOptimize(ranks->data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(molecules.size()));
}

void BM_KekulizeRealMolecules(benchmark::State& state) {
  const auto& molecules = real_molecules();
  // The last field is the canonical switch, taken from the benchmark argument: 0 turns it off and
  // 1 turns it on.
  const KekulizeParams params{100, true, state.range(0) != 0};
  for (auto _ : state) {
    for (const auto& m : molecules) {
      // Hands over the stored valences, unlike kekulize_bench, which passes none. One molecule
      // that cannot be kekulized ends the whole run.
      auto k = kekulize::kekulize_with_ring_info(m.topology, params, std::nullopt, nullptr, &m.valences);
      if (!k) std::abort();
      benchmark::DoNotOptimize(&k->topology);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(molecules.size()));
}

void BM_RankPolyacene(benchmark::State& state) {
  rank_bench(state, polyacene(static_cast<size_t>(state.range(0))));
}
void BM_RankPhenylChain(benchmark::State& state) {
  rank_bench(state, phenyl_chain(static_cast<size_t>(state.range(0))));
}
void BM_RankRing(benchmark::State& state) {
  rank_bench(state, carbon_ring(static_cast<size_t>(state.range(0))));
}
void BM_RankAlkane(benchmark::State& state) {
  rank_bench(state, alkane(static_cast<size_t>(state.range(0)), 7));
}

void kekulize_bench(benchmark::State& state, const TopologyBlock& topo, bool canonical) {
  const KekulizeParams params{100, true, canonical};
  for (auto _ : state) {
    auto k = kekulize::kekulize(topo, params, std::nullopt);
    if (!k) std::abort();
    benchmark::DoNotOptimize(&k->topology);
  }
  // An item is a whole molecule; multiply the rate by the `atoms` counter to compare sizes.
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(topo.atom_count());
}

void BM_KekulizePolyacene(benchmark::State& state) {
  // The first argument is the number of rings, the second the canonical switch.
  kekulize_bench(state, polyacene(static_cast<size_t>(state.range(0))), state.range(1) != 0);
}
void BM_KekulizePhenylChain(benchmark::State& state) {
  kekulize_bench(state, phenyl_chain(static_cast<size_t>(state.range(0))), state.range(1) != 0);
}

}  // namespace

BENCHMARK(BM_RankRealMolecules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KekulizeRealMolecules)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankPolyacene)->Arg(3)->Arg(30)->Arg(300);
BENCHMARK(BM_RankPhenylChain)->Arg(3)->Arg(30)->Arg(300);
BENCHMARK(BM_RankRing)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankAlkane)->Arg(30)->Arg(1000)->Arg(10000);
// Canonical mode is timed at three rings only; the larger sizes run without it. 300 rings here are
// 1202 atoms.
BENCHMARK(BM_KekulizePolyacene)->Args({3, 0})->Args({3, 1})->Args({30, 0})->Args({300, 0});
BENCHMARK(BM_KekulizePhenylChain)->Args({3, 0})->Args({3, 1})->Args({30, 0})->Args({300, 0})->Args({1000, 0});
