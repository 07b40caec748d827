// Topology edits: removing every terminal hydrogen-like atom of a chain in
// one batch, as hydrogen removal does. 30 atoms is a drug-like size, 10,000
// a polymer; the cost per atom should not grow with the size.

#include <benchmark/benchmark.h>

#include "model/topology/editor.hpp"

namespace {

using namespace brevantis;
using namespace brevantis::model;
using model::topology::TopologyEditor;

// A chain of carbons, each carrying one hydrogen (the odd rows).
TopologyBlock chain_with_hydrogens(size_t atom_count) {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  const size_t heavy = atom_count / 2;
  for (size_t i = 0; i < heavy; ++i) {
    atoms.push_back(Atom::new_(AtomId(atoms.size()), 6));
    atoms.push_back(Atom::new_(AtomId(atoms.size()), 1));
  }
  auto add = [&](size_t a, size_t b) {
    bonds.push_back(Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), BondOrder::Single));
  };
  for (size_t i = 0; i < heavy; ++i) {
    add(2 * i, 2 * i + 1);
    if (i + 1 < heavy) add(2 * i, 2 * i + 2);
  }
  return TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {}).value();
}

void BM_RemoveHydrogensBatch(benchmark::State& state) {
  const TopologyBlock source = chain_with_hydrogens(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    TopologyEditor e = TopologyEditor::from_shared_topology(source);
    for (size_t i = 1; i < source.atom_count(); i += 2) (void)e.remove_atom(AtomId(i));
    auto result = model::topology::apply_edit(std::move(e));
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = static_cast<double>(source.atom_count());
}
BENCHMARK(BM_RemoveHydrogensBatch)->Arg(30)->Arg(10'000);

}  // namespace
