/*
 * Feeds up to 1500 lines of a SMILES file through parsing, UFF field construction, one energy and
 * gradient evaluation and a BFGS call. Molecules that do not parse, or that lack a valid valence
 * or ring cache, are passed over. The rest count as built or failed, and the two totals are judged
 * at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "forcefield/optimizer.hpp"
#include "forcefield/uff/builder.hpp"
#include "uff_fixtures.hpp"

namespace brevantis::forcefield::uff {
namespace {

// Screening molecules, inorganic and organometallic ones among them, on
// helix rows: every construction either succeeds, and its field evaluates
// to finite numbers and minimises, or fails with a message; nothing crashes.
TEST(UffBulk, ScreeningMoleculesBuildOrFailCleanly) {
  std::ifstream in(BREVANTIS_TEST_DATA "/hiv.smi");
  ASSERT_TRUE(in.good());
  std::string line;
  size_t built = 0, failed = 0;
  // The counter advances on skipped lines too, so 1500 bounds the lines read, not the molecules
  // built.
  for (size_t read = 0; read < 1500 && std::getline(in, line); ++read) {
    smiles::SmilesParseParams p;
    auto mol = operations::Molecule::from_smiles_with_params(line, p);
    if (!mol) continue;
    const auto* valence = mol->derived_cache().valid_valence_cache();
    const auto* rings = mol->derived_cache().valid_ring_info_a();
    if (!valence || !rings) continue;
    std::vector<model::Point3D> rows;
    for (size_t i = 0; i < mol->topology().atom_count(); ++i) {
      const double t = static_cast<double>(i);
      rows.push_back({1.1 * t, 1.5 * std::cos(t), 1.5 * std::sin(t)});
    }
    std::vector<UffDiagnostic> diagnostics;
    auto ff = builder::construct_uff_force_field_for_conformer(
        mol->topology(), rows, 0, {valence->explicit_valence, valence->implicit_hydrogens}, std::nullopt,
        *rings, testing::options(), diagnostics);
    if (!ff) {
      EXPECT_FALSE(ff.error().message().empty()) << line;
      ++failed;
      continue;
    }
    ++built;
    // ASSERT ends the whole run at the first bad molecule, because the steps below dereference the
    // results.
    ASSERT_TRUE(ff->initialize_in_place()) << line;
    auto energy = ff->calc_energy();
    ASSERT_TRUE(energy) << line;
    EXPECT_TRUE(std::isfinite(*energy)) << line;
    std::vector<double> g(3 * rows.size(), 0.0);
    ASSERT_TRUE(ff->calc_grad(g, false)) << line;
    EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](double v) { return std::isfinite(v); })) << line;
    // A minimiser error is tolerated as long as it carries a message; whether a successful run
    // converged is not looked at.
    auto outcome = optimizer::bfgs_minimize(*ff, 20, 1e-4);
    if (!outcome) {
      EXPECT_FALSE(outcome.error().message().empty()) << line;
    }
  }
  // Skipped molecules enter neither total, so this floor also catches a parser or cache change
  // that silently drops many lines.
  EXPECT_GT(built, 1000u);
  EXPECT_LT(failed, built);
}

}  // namespace
}  // namespace brevantis::forcefield::uff
