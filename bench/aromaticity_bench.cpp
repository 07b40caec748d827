// Aromaticity, conjugation and hybridization perception: on real drug-like
// molecules (molecules per second), and on generated fused systems of
// growing size in Kekulé form: acenes (every ring passes alone) and ladders
// of four-membered rings (no ring passes alone, every pair of neighbours
// does), which exercise the search over ring subsets.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "aromaticity/aromaticity.hpp"
#include "aromaticity/conjugation.hpp"
#include "aromaticity/hybridization.hpp"
#include "diagnostics/fatal.hpp"
#include "model/topology.hpp"
#include "rings/rings_sssr.hpp"
#include "smiles/read/parse.hpp"
#include "valence/valence.hpp"

namespace {

using namespace brevantis;

// Times ring-based perception on two kinds of input: carbon skeletons generated from edge lists,
// and molecules parsed from a file. Both end up as a topology paired with its smallest rings,
// which is what the aromaticity step takes. Hybridization depends on conjugation, and both need
// valences, so these are computed before the timing loop and conjugation runs first inside it.
// Generators are passed as template arguments, so one benchmark body serves several shapes.
struct Edge {
  size_t begin;
  size_t end;
  model::BondOrder order;
};

// The rings refer to the atoms and bonds of this very topology, so the two are made and moved
// together.
struct Molecule {
  model::TopologyBlock topology;
  rings::RingInfo rings;
};

// Makes every atom a carbon (atomic number 6) and gives each bond its position in `edges` as id.
// Endpoints must be below `atom_count`. Bad input ends the program through fatal(), since a
// benchmark on a broken molecule would measure nothing useful.
Molecule build(size_t atom_count, const std::vector<Edge>& edges) {
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i < atom_count; ++i) atoms.push_back(model::Atom::new_(AtomId(i), 6));
  std::vector<model::Bond> bonds;
  for (size_t j = 0; j < edges.size(); ++j) {
    bonds.push_back(
        model::Bond::new_(BondId(j), AtomId(edges[j].begin), AtomId(edges[j].end), edges[j].order));
  }
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  if (!topology) fatal("benchmark molecule is invalid");
  // Ring search reads the topology in place, so it has to come before the move into the result.
  auto rings = rings::ring_info_with_sssr(topology->atom_count(), topology->bonds(),
                                                topology->bond_count(), topology->adjacency());
  if (!rings) fatal("benchmark molecule has no ring information");
  return Molecule{std::move(*topology), std::move(*rings)};
}

// k hexagons fused in a row: rungs (2i, 2i+1), and one atom on each rail
// between consecutive rungs; each rail atom takes the double bond of the
// rung atom before it, the last rung is double.
Molecule acene(size_t k) {
  using O = model::BondOrder;
  std::vector<Edge> edges;
  // Ids below 2(k + 1) belong to the rungs, and rail atoms are numbered after them. For k = 1 the
  // rungs are 0-1 and 2-3 and the rail atoms 4 and 5, six atoms in all; in general there are 4k +
  // 2.
  size_t next = 2 * (k + 1);
  // The last rung has no rail atom after it to pair with, so its double bond lies in the rung
  // itself. For k = 1 this gives 0=4-2=3-5=1-0, a benzene ring with alternating bonds.
  for (size_t i = 0; i <= k; ++i) edges.push_back({2 * i, 2 * i + 1, i == k ? O::Double : O::Single});
  for (size_t i = 0; i < k; ++i) {
    const size_t top = next++;
    const size_t bottom = next++;
    edges.push_back({2 * i, top, O::Double});
    edges.push_back({top, 2 * (i + 1), O::Single});
    edges.push_back({2 * i + 1, bottom, O::Double});
    edges.push_back({bottom, 2 * (i + 1) + 1, O::Single});
  }
  return build(next, edges);
}

// k squares fused in a row, every rung double.
Molecule ladder(size_t k) {
  using O = model::BondOrder;
  std::vector<Edge> edges;
  // One square holds two double bonds and so 4 pi electrons, which fails the 4n + 2 rule. Two
  // neighbouring squares share a rung and hold three double bonds, so 6 electrons, which passes
  // with n = 1.
  for (size_t i = 0; i <= k; ++i) edges.push_back({2 * i, 2 * i + 1, O::Double});
  for (size_t i = 0; i < k; ++i) {
    edges.push_back({2 * i, 2 * i + 2, O::Single});
    edges.push_back({2 * i + 1, 2 * i + 3, O::Single});
  }
  // Rungs are the only atoms here: k = 2 gives 6 atoms and 7 bonds, three rungs and four rail
  // bonds.
  return build(2 * (k + 1), edges);
}

template <Molecule (*Make)(size_t)>
void BM_StandardAromaticity(benchmark::State& state) {
  const Molecule m = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto result =
        aromaticity::assign_aromaticity(m.topology, m.rings, aromaticity::AromaticityModel::Standard);
    if (!result) state.SkipWithError("perception failed");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  // For the generated shapes this equals k, because each step adds one ring to the smallest set.
  state.counters["rings"] = static_cast<double>(m.rings.atom_rings.size());
}

template <Molecule (*Make)(size_t)>
void BM_ConjugationAndHybridization(benchmark::State& state) {
  const Molecule m = Make(static_cast<size_t>(state.range(0)));
  // Valences depend only on the topology, so they are computed once and stay out of the measured
  // time.
  auto valences = valence::update_property_cache_strict(m.topology);
  if (!valences) fatal("benchmark molecule has impossible valences");
  for (auto _ : state) {
    auto conjugated = aromaticity::conjugation::set_conjugation(m.topology, *valences);
    if (!conjugated) state.SkipWithError("conjugation failed");
    auto states = aromaticity::hybridization::set_hybridization(m.topology, *valences, *conjugated);
    if (!states) state.SkipWithError("hybridization failed");
    benchmark::DoNotOptimize(states);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(m.topology.atom_count());
}

// The parsed molecules of the benchmark set with their smallest rings.
const std::vector<Molecule>& drug_like() {
  // Lines that do not parse or have no ring information are left out, so later rates count the
  // molecules kept. The ring search reads the parsed topology through `t`, which must not be used
  // after the move that follows.
  static const std::vector<Molecule> molecules = [] {
    std::vector<Molecule> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    std::string line;
    while (std::getline(in, line)) {
      auto parsed = smiles::parse_smiles(line, {}, false);
      if (!parsed) continue;
      const model::TopologyBlock& t = parsed->topology;
      auto rings = rings::ring_info_with_sssr(t.atom_count(), t.bonds(), t.bond_count(), t.adjacency());
      if (!rings) continue;
      out.push_back(Molecule{std::move(parsed->topology), std::move(*rings)});
    }
    return out;
  }();
  return molecules;
}

void BM_DrugLikeAromaticity(benchmark::State& state) {
  const auto& molecules = drug_like();
  // The benchmark argument is the numeric value of the enum, so the registered range 0 to 3
  // depends on the order of its enumerators.
  const auto model = static_cast<aromaticity::AromaticityModel>(state.range(0));
  for (auto _ : state) {
    for (const Molecule& m : molecules) {
      auto result = aromaticity::assign_aromaticity(m.topology, m.rings, model);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
// Standard, Simple, Mdl, Mmff94 (which kekulizes the aromatic input first).
BENCHMARK(BM_DrugLikeAromaticity)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_DrugLikeConjugationAndHybridization(benchmark::State& state) {
  const auto& molecules = drug_like();
  std::vector<valence::ValenceCache> valences;
  for (const Molecule& m : molecules) {
    auto v = valence::update_property_cache_lenient(m.topology);
    // A failure still adds an empty cache, so that valences[i] keeps belonging to molecules[i].
    valences.push_back(v ? std::move(*v) : valence::ValenceCache{});
  }
  for (auto _ : state) {
    for (size_t i = 0; i < molecules.size(); ++i) {
      auto conjugated = aromaticity::conjugation::set_conjugation(molecules[i].topology, valences[i]);
      // Hybridization needs the conjugation result, so a molecule without one is passed over,
      // though it still counts in the item rate.
      if (!conjugated) continue;
      auto states = aromaticity::hybridization::set_hybridization(molecules[i].topology, valences[i], *conjugated);
      benchmark::DoNotOptimize(states);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_DrugLikeConjugationAndHybridization)->Unit(benchmark::kMillisecond);

// The sizes run 1, 4, 16, 64, 256, 1024; the largest acene has 4,098 atoms.
BENCHMARK(BM_StandardAromaticity<acene>)->RangeMultiplier(4)->Range(1, 1024);
BENCHMARK(BM_StandardAromaticity<ladder>)->RangeMultiplier(4)->Range(1, 1024);
BENCHMARK(BM_ConjugationAndHybridization<acene>)->RangeMultiplier(4)->Range(1, 1024);

}  // namespace
