/*
 * Times valence perception, clean-up, radical assignment and hydrogen adjustment on three kinds of
 * input: a hand-built drug-sized molecule, a plain chain of chosen length, and molecules parsed
 * from the data file. Inputs are prepared before the timing loop. Steps that only read a topology
 * share one across iterations, while steps that modify or consume it get a new copy each time,
 * made with the timer paused. Items are molecules, except in the chain benchmark, where they are
 * atoms.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "sanitize/cleanup.hpp"
#include "valence/hcount.hpp"
#include "valence/radicals.hpp"
#include "valence/valence.hpp"
#include "model/topology.hpp"
#include "smiles/read/parse.hpp"

namespace {

namespace model = brevantis::model;
namespace sanitize = brevantis::sanitize;
namespace valence = brevantis::valence;
using brevantis::AtomId;
using brevantis::BondId;
using model::BondOrder;

// Collects atom and bond rows whose ids equal their positions in the vectors. Rows must therefore
// only be appended, never reordered or removed, before build() turns them into a topology.
struct Builder {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;

  // The returned index is the same number as the atom's id, so it can be passed straight to
  // bond().
  size_t atom(uint8_t z, bool aromatic = false) {
    model::Atom a = model::Atom::new_(AtomId(atoms.size()), z);
    a.properties.is_aromatic = aromatic;
    atoms.push_back(std::move(a));
    return atoms.size() - 1;
  }
  void bond(size_t a, size_t b, BondOrder o = BondOrder::Single) {
    model::Bond bond = model::Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), o);
    // The bond's flag follows from its order, so the two cannot disagree. The flags of the end
    // atoms are separate and must be set through atom().
    bond.is_aromatic = o == BondOrder::Aromatic;
    bonds.push_back(std::move(bond));
  }
  // Callable only on an rvalue, since it moves both vectors out and leaves the builder spent;
  // hence the std::move(b).build() at the call sites.
  model::TopologyBlock build() && {
    return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  }
};

// A drug-sized molecule (27 heavy atoms): a benzene ring carrying an amide
// chain with a sulfone, a nitro group written with two double bonds, and a
// pyridine ring.
model::TopologyBlock drug_like() {
  Builder b;
  size_t ring[6];
  for (size_t& r : ring) r = b.atom(6, true);
  // The modulo closes the ring: the last bond, i = 5, runs from ring[5] to ring[0].
  for (int i = 0; i < 6; ++i) b.bond(ring[i], ring[(i + 1) % 6], BondOrder::Aromatic);
  const size_t carbonyl = b.atom(6), oxo = b.atom(8), amide = b.atom(7), c1 = b.atom(6), c2 = b.atom(6);
  b.bond(ring[0], carbonyl);
  b.bond(carbonyl, oxo, BondOrder::Double);
  b.bond(carbonyl, amide);
  b.bond(amide, c1);
  b.bond(c1, c2);
  const size_t s = b.atom(16), so1 = b.atom(8), so2 = b.atom(8), me = b.atom(6);
  b.bond(c2, s);
  b.bond(s, so1, BondOrder::Double);
  b.bond(s, so2, BondOrder::Double);
  b.bond(s, me);
  const size_t n = b.atom(7), no1 = b.atom(8), no2 = b.atom(8);
  b.bond(ring[3], n);
  // With the single bond to the ring, the nitrogen's bond orders add up to 1 + 2 + 2 = 5, and no
  // charge is set here.
  b.bond(n, no1, BondOrder::Double);
  b.bond(n, no2, BondOrder::Double);
  size_t py[6];
  for (int i = 0; i < 6; ++i) py[i] = b.atom(i == 0 ? 7 : 6, true);
  for (int i = 0; i < 6; ++i) b.bond(py[i], py[(i + 1) % 6], BondOrder::Aromatic);
  // py[0] is the nitrogen, so the rings are joined two bonds away from it, at the meta position.
  b.bond(ring[1], py[2]);
  const size_t cl = b.atom(17);
  b.bond(ring[5], cl);
  return std::move(b).build();
}

model::TopologyBlock chain(size_t length) {
  Builder b;
  for (size_t i = 0; i < length; ++i) {
    // Every fifth atom is an oxygen: chain(10) has oxygens at indexes 4 and 9, carbons elsewhere
    // and 9 bonds. The check on i below keeps i - 1 from wrapping around at the first atom.
    b.atom(i % 5 == 4 ? 8 : 6);
    if (i > 0) b.bond(i - 1, i);
  }
  return std::move(b).build();
}

void BM_PropertyCacheStrictDrugLike(benchmark::State& state) {
  const model::TopologyBlock t = drug_like();
  for (auto _ : state) benchmark::DoNotOptimize(valence::update_property_cache_strict(t));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropertyCacheStrictDrugLike);

// Atoms per second on one long chain: the cost per atom stays flat.
void BM_PropertyCacheLenientChain(benchmark::State& state) {
  const model::TopologyBlock t = chain(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(valence::update_property_cache_lenient(t));
  // Scaling by the chain length makes the rates for 1,000 and 100,000 atoms directly comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PropertyCacheLenientChain)->Arg(1000)->Arg(100000);

void BM_CleanupDrugLike(benchmark::State& state) {
  const model::TopologyBlock source = drug_like();
  for (auto _ : state) {
    state.PauseTiming();
    // The clean-up works on the topology it is given, so reusing one would time an already cleaned
    // molecule from the second iteration on.
    model::TopologyBlock t = source.clone();
    state.ResumeTiming();
    benchmark::DoNotOptimize(sanitize::cleanup::cleanup_mol(t, true, true));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CleanupDrugLike);

void BM_AssignRadicalsDrugLike(benchmark::State& state) {
  const model::TopologyBlock t = drug_like();
  for (auto _ : state) benchmark::DoNotOptimize(valence::assign_radicals(t));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AssignRadicalsDrugLike);

void BM_AdjustHsDrugLike(benchmark::State& state) {
  const model::TopologyBlock source = drug_like();
  // One cache serves every iteration, because each clone has the same atoms and bonds as the
  // source it was computed from.
  const valence::ValenceCache cache = *valence::update_property_cache_lenient(source);
  for (auto _ : state) {
    state.PauseTiming();
    model::TopologyBlock t = source.clone();
    state.ResumeTiming();
    // The topology is moved into the call, so each iteration needs a clone of its own.
    benchmark::DoNotOptimize(valence::hcount::adjust_hs(std::move(t), cache, std::nullopt));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdjustHsDrugLike);

// The drug-like molecules of the benchmark data, parsed once without
// perception so that each benchmark sees them as a reader hands them over.
const std::vector<model::TopologyBlock>& real_molecules() {
  static const std::vector<model::TopologyBlock> topologies = [] {
    std::vector<model::TopologyBlock> out;
    std::ifstream in(std::string(BREVANTIS_BENCH_DATA) + "/muv.smi");
    std::string line;
    brevantis::smiles::SmilesParser parser;
    const brevantis::smiles::SmilesParseParams params;
    while (std::getline(in, line) && out.size() < 20000) {
      // The whole line goes to the parser, including whatever follows the SMILES. Lines that fail
      // are left out, and the limit counts the molecules kept.
      if (auto parsed = parser.parse(line, params, false)) out.push_back(std::move(parsed->topology));
    }
    return out;
  }();
  return topologies;
}

void BM_PropertyCacheRealMolecules(benchmark::State& state) {
  const auto& molecules = real_molecules();
  for (auto _ : state) {
    for (const auto& t : molecules) benchmark::DoNotOptimize(valence::update_property_cache_lenient(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(molecules.size()));
}
BENCHMARK(BM_PropertyCacheRealMolecules)->Unit(benchmark::kMillisecond);

void BM_CleanupRealMolecules(benchmark::State& state) {
  const auto& molecules = real_molecules();
  for (auto _ : state) {
    state.PauseTiming();
    // All copies are made in one pause per iteration. Pausing around each molecule would add the
    // timer's own cost thousands of times.
    std::vector<model::TopologyBlock> copies(molecules);
    state.ResumeTiming();
    for (auto& t : copies) benchmark::DoNotOptimize(sanitize::cleanup::cleanup_mol(t, true, true));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(molecules.size()));
}
BENCHMARK(BM_CleanupRealMolecules)->Unit(benchmark::kMillisecond);

}  // namespace
