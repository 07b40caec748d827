// The two stereo clean-up steps of sanitization on generated molecules until
// the parsers exist: chains of six-membered rings joined by single bonds,
// 30 atoms for a drug-like size and 10,000 for a polymer. "clean" molecules
// pass unchanged (the common case); "dirty" ones lose stereo and have their
// stereo groups rewritten.

#include <benchmark/benchmark.h>

#include "stereo/atropisomer/atropisomer_cleanup.hpp"
#include "stereo/structure_tags/structure_tags.hpp"

namespace {

using namespace brevantis;
using namespace brevantis::stereo;
using namespace brevantis::rings;
using brevantis::valence::ValenceCache;
using model::BondStereo;
using model::ChiralTag;
using model::Hybridization;

struct Molecule {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  std::vector<Hybridization> hybridization;
  ValenceCache valences;
};

// Rings of six carbons, each joined to the next by an axis bond. Every
// ring's first atom carries a tetrahedral tag and sits in one stereo group;
// `dirty` makes it sp2 (the tag goes) and one ring atom per axis sp3 (the
// axis goes).
Molecule ring_chain(size_t atom_count, bool dirty) {
  const size_t rings = std::max<size_t>(1, atom_count / 6);
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  model::StereoGroup group;
  group.kind = model::StereoGroupKind::And;
  auto add_bond = [&](size_t a, size_t b, BondStereo stereo) {
    model::Bond bond =
        model::Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), model::BondOrder::Single);
    bond.stereo = stereo;
    bonds.push_back(std::move(bond));
  };
  for (size_t r = 0; r < rings; ++r) {
    const size_t first = atoms.size();
    for (size_t i = 0; i < 6; ++i) {
      model::Atom a = model::Atom::new_(AtomId(first + i), 6);
      a.properties.hybridization = Hybridization::Sp2;
      atoms.push_back(std::move(a));
    }
    atoms[first].properties.chiral_tag = ChiralTag::TetrahedralCw;
    atoms[first].properties.hybridization = dirty ? Hybridization::Sp2 : Hybridization::Sp3;
    if (dirty) atoms[first + 3].properties.hybridization = Hybridization::Sp3;
    group.atoms.push_back(AtomId(first));
    for (size_t i = 0; i < 6; ++i) add_bond(first + i, first + (i + 1) % 6, BondStereo::None);
    if (r > 0) add_bond(first - 3, first + 1, BondStereo::AtropCw);
  }
  Molecule m;
  for (const model::Atom& a : atoms) m.hybridization.push_back(a.properties.hybridization);
  m.valences.explicit_valence.assign(atoms.size(), 3);
  m.valences.implicit_hydrogens.assign(atoms.size(), 1);
  m.topology = *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {std::move(group)});
  return m;
}

void BM_CleanupChirality(benchmark::State& state) {
  const Molecule m = ring_chain(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    auto out = structure_tags::cleanup_chirality(m.topology, m.valences);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(1) != 0 ? "dirty" : "clean");
}
BENCHMARK(BM_CleanupChirality)->ArgsProduct({{30, 10'000}, {0, 1}});

void BM_CleanupAtropisomers(benchmark::State& state) {
  const Molecule m = ring_chain(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    auto out = atropisomer::cleanup_atropisomers(m.topology, m.hybridization, std::nullopt);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(1) != 0 ? "dirty" : "clean");
}
BENCHMARK(BM_CleanupAtropisomers)->ArgsProduct({{30, 10'000}, {0, 1}});

// The copy every iteration above pays, for comparison.
void BM_TopologyCopy(benchmark::State& state) {
  const Molecule m = ring_chain(static_cast<size_t>(state.range(0)), false);
  for (auto _ : state) {
    model::TopologyBlock copy = m.topology;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TopologyCopy)->Arg(30)->Arg(10'000);

}  // namespace
