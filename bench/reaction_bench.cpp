// Reactions on drug-like molecules: amide hydrolysis run over the first
// 5,000 molecules of the screening collection (read and sanitized
// beforehand; most hold an amide, some several), building every product
// set, and the same cleavage applied in place. Reports molecules per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "perceived_molecules.hpp"
#include "reactions/run/apply.hpp"
#include "reactions/run/runner.hpp"
#include "smarts/parse.hpp"

namespace {

using namespace brevantis;
using reactions::Reaction;
using reactions::run::ReactantView;

// The static local is read on the first call and then shared by both benchmarks. Each calls this
// before its timed loop, so file reading is not measured.
const std::vector<std::unique_ptr<bench::PerceivedMolecule>>& molecules() {
  static const auto all = bench::read_perceived_molecules("muv.smi", 5000, 5000);
  return all;
}

// Every template must be valid SMARTS, because each parse result is dereferenced directly.
Reaction reaction(std::vector<const char*> reactants, std::vector<const char*> products) {
  std::vector<model::query::QueryGraph> r, p;
  for (const char* t : reactants) r.push_back(*smarts::from_smarts(t));
  for (const char* t : products) p.push_back(*smarts::from_smarts(t));
  return Reaction::from_templates(r, p, {});
}

// The view only points into the molecule, which must outlive it. The empty coordinate block is
// static so that its address stays valid after the return.
ReactantView view(const bench::PerceivedMolecule& m) {
  static const model::CoordinateBlock kNone;
  return ReactantView{&m.topology, &kNone, &m.rings, &m.valences};
}

void BM_ReactionRunAmideHydrolysis(benchmark::State& state) {
  // Two product templates separate the acid from the amine; the unmapped O is the oxygen the acid
  // gains.
  Reaction r = reaction({"[C:1](=[O:2])[N:3]"}, {"[C:1](=[O:2])O", "[N:3]"});
  const auto& ms = molecules();
  uint64_t sets = 0;
  for (auto _ : state) {
    for (const auto& m : ms) {
      // A named local, because the one-element span refers to it during the call.
      const ReactantView v = view(*m);
      auto out = reactions::run::run_reactants(r, std::span<const ReactantView>(&v, 1), {});
      if (out) sets += out->size();
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ms.size()));
  // The total runs over all passes, so it is divided by their number: 12,000 sets in 3 passes
  // report 4,000.
  state.counters["sets_per_pass"] = static_cast<double>(sets) / static_cast<double>(state.iterations());
}

void BM_ReactionApplyAmideCleavage(benchmark::State& state) {
  // A single product template holds both fragments, split by the dot: the C-N bond is absent and
  // no atom is added.
  Reaction r = reaction({"[C:1](=[O:2])[N:3]"}, {"[C:1]=[O:2].[N:3]"});
  const auto& ms = molecules();
  const model::properties::MoleculeProperties none;
  for (auto _ : state) {
    for (const auto& m : ms) {
      auto out = reactions::run::apply_reaction(r, view(*m), none, {});
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ms.size()));
}

}  // namespace

BENCHMARK(BM_ReactionRunAmideHydrolysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReactionApplyAmideCleavage)->Unit(benchmark::kMillisecond);
