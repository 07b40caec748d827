// UFF over molecules of the screening collection, in molecules per second:
// building the force field, one energy and gradient, and a minimisation of
// at most 200 iterations. The molecules keep implicit hydrogens and start
// from rows laid out on a helix, so the numbers measure the kernel and the
// terms, not a chemically sensible geometry. Without the built-in UFF
// parameter table the benchmarks report that and skip.

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "data_lines.hpp"
#include "forcefield/optimizer.hpp"
#include "forcefield/uff/builder.hpp"
#include "rings/rings_fast.hpp"
#include "smiles/read/parse.hpp"
#include "valence/valence.hpp"

namespace {

using namespace brevantis;

struct Prepared {
  smiles::MoleculeParts parts;
  valence::ValenceCache valences;
  rings::RingInfo rings;
  std::vector<model::Point3D> rows;
};

std::optional<Prepared> prepare(const std::string& text) {
  auto parsed = smiles::parse_smiles(text, smiles::SmilesParseParams{}, true);
  if (!parsed) return std::nullopt;
  auto valences = valence::update_property_cache_lenient(parsed->topology);
  const model::TopologyBlock& t = parsed->topology;
  auto rings = rings::find_rings_fast(t.atom_count(), t.bonds(), t.bond_count(), t.adjacency());
  if (!valences || !rings) return std::nullopt;
  std::vector<model::Point3D> rows;
  for (size_t i = 0; i < t.atom_count(); ++i) {
    const double a = static_cast<double>(i);
    rows.push_back({1.1 * a, 1.5 * std::cos(a), 1.5 * std::sin(a)});
  }
  return Prepared{std::move(*parsed), std::move(*valences), std::move(*rings), std::move(rows)};
}

// The force field's points are views onto `rows`.
std::optional<forcefield::ForceField> build(const Prepared& m, std::vector<model::Point3D>& rows) {
  std::vector<forcefield::uff::UffDiagnostic> diagnostics;
  auto ff = forcefield::uff::builder::construct_uff_force_field_for_conformer(
      m.parts.topology, rows, 0, {m.valences.explicit_valence, m.valences.implicit_hydrogens}, std::nullopt,
      m.rings, {}, diagnostics);
  if (!ff || !ff->initialize_in_place()) return std::nullopt;
  return std::move(*ff);
}

bool table_present(benchmark::State& state) {
  if (forcefield::uff::load_parameter_table()) return true;
  state.SkipWithError("the UFF parameter table is not part of this build");
  return false;
}

void BM_UffBuildAndEvaluateMuv(benchmark::State& state) {
  if (!table_present(state)) return;
  std::vector<Prepared> molecules = bench::prepared_muv(prepare, 1000);
  for (auto _ : state) {
    for (Prepared& m : molecules) {
      auto ff = build(m, m.rows);
      if (!ff) continue;
      std::vector<double> g(3 * m.rows.size(), 0.0);
      benchmark::DoNotOptimize(ff->calc_energy());
      benchmark::DoNotOptimize(ff->calc_grad(g, false));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_UffBuildAndEvaluateMuv)->Unit(benchmark::kMillisecond);

void BM_UffMinimizeMuv(benchmark::State& state) {
  if (!table_present(state)) return;
  const std::vector<Prepared> molecules = bench::prepared_muv(prepare, 200);
  for (auto _ : state) {
    for (const Prepared& m : molecules) {
      std::vector<model::Point3D> rows = m.rows;
      auto ff = build(m, rows);
      if (ff) benchmark::DoNotOptimize(forcefield::optimizer::bfgs_minimize(*ff, 200, 1e-4));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_UffMinimizeMuv)->Unit(benchmark::kMillisecond);

}  // namespace
