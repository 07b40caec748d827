// MMFF force fields of small molecules with hand-built coordinates: the
// terms each molecule gets, the total gradient against finite differences,
// minimisation, and the optimisation entry points.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "forcefield/optimizer.hpp"
#include "mmff/builder.hpp"
#include "mmff/optimization.hpp"
#include "mmff/persistent.hpp"
#include "mmff/terms.hpp"
#include "mmff_fixtures.hpp"
#include "operations/coordinates/ops_coordinates.hpp"
#include "operations/forcefield/ops_forcefield.hpp"

namespace brevantis::mmff {
namespace {

using forcefield::ForceField;
using model::Point3D;

// Heavy atoms first, then the hydrogens of each heavy atom in turn, as the
// fixtures add them; roughly right but off equilibrium.
struct Case {
  std::string smiles;
  std::vector<Point3D> xyz;
};

// The first pass puts carbons 0 to 5 on a circle of radius 1.40, the second puts hydrogens 6 to 11
// on one of 2.50, so hydrogen 6 + a lies on the same ray as carbon a, 1.10 further out. This is
// the atom order the fixture gives, heavy atoms first.
std::vector<Point3D> benzene() {
  std::vector<Point3D> xyz;
  for (double radius : {1.40, 2.50}) {
    for (int a = 0; a < 6; ++a) {
      const double t = a * M_PI / 3.0;
      // Odd atoms are lifted by 0.02, which puckers the ring slightly. In a perfectly flat ring
      // symmetry would cancel the out-of-plane forces, and the gradient check would learn little
      // about those terms.
      xyz.push_back({radius * std::cos(t), radius * std::sin(t), 0.02 * (a % 2)});
    }
  }
  return xyz;
}

// Tests pick molecules by position: 1 is ethane, 2 is methanol and 3 is benzene. Append new cases
// at the end, or those tests will check the wrong molecule. The table is built once and shared, so
// callers work on copies of the rows.
const std::vector<Case>& cases() {
  static const std::vector<Case> all{
      {"O", {{0, 0, 0}, {0.99, 0.05, 0}, {-0.22, 0.91, 0.03}}},
      {"CC",
       {{0, 0, 0},
        {1.56, 0, 0},
        {-0.36, 1.05, 0},
        {-0.40, -0.51, 0.88},
        {-0.36, -0.53, -0.90},
        {1.90, -1.03, 0.02},
        {1.93, 0.52, 0.89},
        {1.90, 0.50, -0.91}}},
      {"CO",
       {{0, 0, 0},
        {1.40, 0.02, 0},
        {-0.37, 1.04, 0},
        {-0.38, -0.52, 0.90},
        {-0.36, -0.50, -0.88},
        {1.72, 0.93, 0.05}}},
      {"c1ccccc1", benzene()},
  };
  return all;
}

// The force field is built over spans into the rows of `xyz`, so a write to `xyz` moves the atoms
// it evaluates. Moving a Built keeps the vector's heap buffer and thus the spans; resizing `xyz`
// could reallocate it and leave them dangling.
struct Built {
  operations::Molecule molecule;
  MmffMolProperties props;
  std::vector<Point3D> xyz;
  ForceField ff;
};

// Checks here use EXPECT because the ASSERT macros return without a value and so cannot be used in
// a function that returns a Built.
Built build(const Case& c, double threshold = 100.0) {
  operations::Molecule m = testing::with_hydrogens(c.smiles);
  auto props = MmffMolProperties::new_(m.topology(), false, "MMFF94");
  EXPECT_TRUE(props.has_value());
  EXPECT_TRUE(props->is_valid()) << c.smiles;
  // The case's rows are copied into the result before any view is taken. The views below must
  // point into `b.xyz`, the buffer that lives on with the force field, and not into the shared
  // table.
  Built b{std::move(m), std::move(*props), c.xyz, ForceField{}};
  EXPECT_EQ(b.xyz.size(), b.props.atom_count()) << c.smiles;
  std::vector<std::span<double>> views;
  for (auto& row : b.xyz) views.emplace_back(row.data(), 3);
  auto ff =
      builder::construct_mmff_force_field(b.props.topology(), b.props, std::move(views), true, threshold);
  EXPECT_TRUE(ff.has_value()) << c.smiles << ": " << (ff ? "" : ff.error().message());
  b.ff = std::move(*ff);
  return b;
}

// Callers change coordinates through the rows, without a call on the force field, so the distance
// cache is reset before each evaluation. Otherwise distances cached for earlier positions could
// enter the energy.
double energy(ForceField& ff) {
  EXPECT_TRUE(ff.reset_distance_cache().has_value());
  return ff.calc_energy().value();
}

// Gives the first contribution whose dynamic type is T, or null when there is none. The pointer is
// borrowed from `ff.contribs` and must not outlive the force field.
template <class T>
const T* term(const ForceField& ff) {
  for (const auto& c : ff.contribs) {
    if (const auto* t = dynamic_cast<const T*>(c.get())) return t;
  }
  return nullptr;
}

TEST(MmffBuilder, TotalGradientMatchesFiniteDifferences) {
  for (const Case& c : cases()) {
    Built b = build(c);
    // The gradient is flat, three values per atom: component d of atom a is at 3 * a + d, so the y
    // component of atom 2 is at index 7.
    std::vector<double> g(3 * b.xyz.size(), 0.0);
    ASSERT_TRUE(b.ff.reset_distance_cache().has_value());
    ASSERT_TRUE(b.ff.calc_grad(g, false).has_value());
    // A central difference has an error of order h squared, so the small step mainly has to stay
    // large enough for the rounding error of up - down, which is divided by 2h, to remain below
    // the tolerance.
    const double h = 1e-6;
    for (size_t a = 0; a < b.xyz.size(); ++a) {
      for (size_t d = 0; d < 3; ++d) {
        const double keep = b.xyz[a][d];
        b.xyz[a][d] = keep + h;
        const double up = energy(b.ff);
        b.xyz[a][d] = keep - h;
        const double down = energy(b.ff);
        // The saved value is put back rather than h added again, since adding and subtracting h
        // can leave a rounding error that would build up over the coordinates.
        b.xyz[a][d] = keep;
        const double numeric = (up - down) / (2 * h);
        // The tolerance is relative for large components and absolute for small ones: a derivative
        // of 250 may differ by 0.025, one of 0.3 by 0.0001.
        EXPECT_NEAR(g[3 * a + d], numeric, 1e-4 * std::max(1.0, std::abs(numeric)))
            << c.smiles << " atom " << a << " axis " << d;
      }
    }
  }
}

TEST(MmffBuilder, MinimisationLowersTheEnergyAndConverges) {
  for (const Case& c : cases()) {
    Built b = build(c);
    // The starting rows are off equilibrium, which is what makes the strict comparison with the
    // energy afterwards valid.
    const double before = energy(b.ff);
    auto out = forcefield::optimizer::bfgs_minimize(b.ff, 2000, 1e-4);
    ASSERT_TRUE(out.has_value()) << c.smiles;
    EXPECT_EQ(out->needs_more, 0u) << c.smiles;
    const double after = energy(b.ff);
    EXPECT_LT(after, before) << c.smiles;
    // A second minimisation from the minimum finds nothing to gain.
    ASSERT_TRUE(forcefield::optimizer::bfgs_minimize(b.ff, 2000, 1e-4).has_value());
    EXPECT_NEAR(energy(b.ff), after, 1e-3) << c.smiles;
  }
}

TEST(MmffBuilder, TermsOfEthaneAndBenzene) {
  Built ethane = build(cases()[1]);
  const auto* bonds = term<MmffBondStretchContrib>(ethane.ff);
  ASSERT_NE(bonds, nullptr);
  // One C-C and six C-H bonds make 7. Each carbon has four neighbours and so six pairs of them,
  // which gives 12 angles, and three hydrogens on either side of the C-C bond give 3 * 3 = 9
  // torsions.
  EXPECT_EQ(bonds->size(), 7u);
  EXPECT_EQ(term<MmffAngleBendContrib>(ethane.ff)->size(), 12u);
  EXPECT_EQ(term<MmffTorsionContrib>(ethane.ff)->size(), 9u);
  // A kind of term with no entries is absent from the contributions, not present with size 0, so
  // the check is for a null pointer.
  EXPECT_EQ(term<MmffOopContrib>(ethane.ff), nullptr);  // no three-neighbour centre
  const auto* pairs = term<MmffNonbondedContrib>(ethane.ff);
  ASSERT_NE(pairs, nullptr);
  // Only the nine H-H pairs across the C-C bond are beyond 1-3, all 1-4.
  ASSERT_EQ(pairs->size(), 9u);
  for (size_t e = 0; e < pairs->size(); ++e) {
    // Atoms 0 and 1 are the carbons, so an index of 2 or more means a hydrogen.
    EXPECT_GE(pairs->atom1[e], 2);
    EXPECT_TRUE(pairs->kinds[e] & MmffNonbondedContrib::kVdw);
    // The 1-4 mark goes with the electrostatic part: a pair that has only the van der Waals bit
    // carries 0 here, even though all nine pairs are three bonds apart.
    EXPECT_EQ(pairs->is_1_4[e], (pairs->kinds[e] & MmffNonbondedContrib::kElectrostatic) ? 1 : 0);
  }

  Built ring = build(cases()[3]);
  // Each of the six carbons has three neighbours: three out-of-plane terms.
  EXPECT_EQ(term<MmffOopContrib>(ring.ff)->size(), 18u);
  // Each of the six ring bonds has two further neighbours at both ends, so 6 * 2 * 2 = 24. The C-H
  // bonds add none, as a hydrogen has no other neighbour.
  EXPECT_EQ(term<MmffTorsionContrib>(ring.ff)->size(), 24u);
  // A bond at its rest length: r0 as the table gives it for aromatic C-C.
  EXPECT_NEAR(term<MmffBondStretchContrib>(ring.ff)->r0[0], 1.374, 0.05);
}

TEST(MmffBuilder, ThresholdAndFragments) {
  // Two waters 3 Å apart: with fragments ignored they do not see each other.
  operations::Molecule m = testing::with_hydrogens("O.O");
  auto props = MmffMolProperties::new_(m.topology(), false, "MMFF94").value();
  // Rows 0 and 1 are the oxygens, 2 and 3 the hydrogens of the first, 4 and 5 those of the second.
  // The order follows the fixture, not the molecules.
  std::vector<Point3D> xyz{{0, 0, 0},        {3, 0, 0},    {0.96, 0, 0},
                           {-0.24, 0.93, 0}, {3.96, 0, 0}, {2.76, 0.93, 0}};
  // Each call builds a new force field over the same rows and counts its nonbonded pairs. A
  // missing contribution counts as 0.
  auto pair_count = [&](bool ignore, double threshold) -> size_t {
    std::vector<std::span<double>> views;
    for (auto& row : xyz) views.emplace_back(row.data(), 3);
    auto ff =
        builder::construct_mmff_force_field(props.topology(), props, std::move(views), ignore, threshold);
    EXPECT_TRUE(ff.has_value());
    const auto* t = term<MmffNonbondedContrib>(*ff);
    return t == nullptr ? 0 : t->size();
  };
  EXPECT_EQ(pair_count(true, 100.0), 0u);
  // Within a water all atoms are one or two bonds apart and give no pair, so the nine are the 3 *
  // 3 pairs between the molecules.
  EXPECT_EQ(pair_count(false, 100.0), 9u);
  // The closest pair is H...H between atoms 2 and 5, at the root of 1.80² + 0.93², about 2.03, so
  // a threshold of 2.0 leaves nothing.
  EXPECT_EQ(pair_count(false, 2.0), 0u);
  EXPECT_EQ(pair_count(false, 2.5), 2u);  // H...O at 2.04 and H...H at 2.03
  // O...O lies exactly at 3.0: it stays at that threshold, not a hair below.
  EXPECT_GT(pair_count(false, 3.0), pair_count(false, std::nextafter(3.0, 0.0)));
}

TEST(MmffBuilder, NoPositionsIsAnError) {
  operations::Molecule m = testing::with_hydrogens("O");
  auto props = MmffMolProperties::new_(m.topology(), false, "MMFF94").value();
  auto ff = builder::construct_mmff_force_field(props.topology(), props, {}, true, 100.0);
  ASSERT_FALSE(ff.has_value());
  EXPECT_EQ(ff.error().message(), "NoPoints");
}

model::Conformer3D conformer(uint64_t id, std::vector<Point3D> xyz) {
  model::Conformer3D c;
  c.id = id;
  c.is_3d = true;
  c.coordinates = std::move(xyz);
  return c;
}

TEST(MmffOptimization, SingleConformerAndErrors) {
  const Case& c = cases()[2];
  operations::Molecule m = testing::with_hydrogens(c.smiles);
  model::TopologyBlock topology = m.topology();
  // The ids 4 and 7 differ from the positions 0 and 1, so choosing a conformer by position instead
  // of by id would show up.
  std::vector<model::Conformer3D> confs{conformer(4, c.xyz), conformer(7, c.xyz)};
  model::properties::PropertyStore store;
  optimization::MmffOptimizationParams params;
  params.conformer_id = 7;
  auto out = optimization::mmff_optimize_molecule(topology, confs, store, params);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(out->status, 0);
  EXPECT_EQ(confs[0].coordinates, c.xyz);  // only the chosen conformer moves
  EXPECT_NE(confs[1].coordinates, c.xyz);

  params.conformer_id = 9;
  auto missing = optimization::mmff_optimize_molecule(topology, confs, store, params);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "MMFF constructForceField requires a 3D conformer when conf_id=9");
  std::vector<model::Conformer3D> none;
  // With no id set, the error message reports conf_id=-1.
  params.conformer_id.reset();
  auto empty = optimization::mmff_optimize_molecule(topology, none, store, params);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "MMFF constructForceField requires a 3D conformer when conf_id=-1");

  // Variant names are case-sensitive. The conformer id is unset by now and `confs` is not empty,
  // so the name is the only thing wrong with this call.
  params.mmff_variant = "mmff94";
  auto variant = optimization::mmff_optimize_molecule(topology, confs, store, params);
  ASSERT_FALSE(variant.has_value());
  EXPECT_EQ(variant.error().message(), "unknown MMFF variant \"mmff94\": expected \"MMFF94\" or \"MMFF94s\"");
}

TEST(MmffOptimization, AllConformersOnLanes) {
  const Case& c = cases()[1];
  operations::Molecule m = testing::with_hydrogens(c.smiles);
  std::vector<model::Conformer3D> confs;
  for (uint64_t id = 0; id < 4; ++id) {
    auto xyz = c.xyz;
    // Moves the first hydrogen by 0, 0.05, 0.10 and 0.15 along y, so the four conformers start
    // from different geometries.
    xyz[2][1] += 0.05 * static_cast<double>(id);
    confs.push_back(conformer(id, xyz));
  }
  model::properties::PropertyStore store;
  for (int32_t threads : {1, 2, 0}) {
    model::TopologyBlock topology = m.topology();
    // Optimising rewrites the coordinates, so each thread count gets a fresh copy. Reusing one set
    // would start the later rounds at the minimum already found.
    auto work = confs;
    optimization::MmffConformerOptimizationParams params;
    params.num_threads = threads;
    auto out = optimization::mmff_optimize_molecule_confs(topology, work, store, params);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    ASSERT_EQ(out->outcomes.size(), 4u);
    for (const auto& o : out->outcomes) {
      EXPECT_EQ(o.status, 0);
      // Every conformer ends in the same staggered minimum.
      EXPECT_NEAR(o.energy, out->outcomes[0].energy, 1e-3);
    }
  }
  model::TopologyBlock topology = m.topology();
  optimization::MmffConformerOptimizationParams params;
  // The lowest 32-bit value, -2147483648, has no positive counterpart in its type, so a negative
  // thread count of this size is refused with an error instead of being negated.
  params.num_threads = std::numeric_limits<int32_t>::min();
  auto bad = optimization::mmff_optimize_molecule_confs(topology, confs, store, params);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "UndefinedSignedNegation");
}

// The available count is passed in, so the results do not depend on the machine. A positive
// request is taken as it is, 0 takes all 8, and a negative one leaves that many free: -1 gives 8 -
// 1 = 7. For -8 the difference is 0, which is raised to 1.
TEST(MmffOptimization, ThreadCountRule) {
  EXPECT_EQ(optimization::resolve_thread_count(3, 8).value(), 3u);
  EXPECT_EQ(optimization::resolve_thread_count(0, 8).value(), 8u);
  EXPECT_EQ(optimization::resolve_thread_count(-1, 8).value(), 7u);
  EXPECT_EQ(optimization::resolve_thread_count(-8, 8).value(), 1u);
}

TEST(MmffPersistent, EvaluatorOwnsItsCoordinates) {
  const Case& c = cases()[2];
  operations::Molecule m = testing::with_hydrogens(c.smiles);
  std::vector<model::Conformer3D> confs{conformer(5, c.xyz)};
  model::properties::PropertyStore store;
  auto ff = persistent::mmff_force_field(m.topology(), confs, store, nullptr, {});
  ASSERT_TRUE(ff.has_value()) << ff.error().message();
  EXPECT_EQ(ff->kind(), forcefield::ForceFieldKind::Mmff);
  // The parameters name no conformer, so the only one present is used and its own id, 5, is
  // reported.
  EXPECT_EQ(ff->conformer_id(), 5u);
  // The same energy as a force field built directly over the rows.
  Built direct = build(c);
  const double before = ff->energy().value();
  EXPECT_NEAR(before, energy(direct.ff), 1e-9);

  const uint64_t fixed[] = {0};
  ASSERT_TRUE(ff->set_fixed_atoms(fixed).has_value());
  auto out = ff->minimize_with_params_({});
  ASSERT_TRUE(out.has_value());
  EXPECT_LT(out->energy, before);
  // Exact equality is intended: a fixed atom keeps its coordinates bit for bit while the others
  // move.
  EXPECT_EQ(ff->positions()[0], c.xyz[0]);
  EXPECT_EQ(confs[0].coordinates, c.xyz);  // the molecule's rows stay

  persistent::MmffForceFieldParams params;
  params.conformer_id = 2;
  auto missing = persistent::mmff_force_field(m.topology(), confs, store, nullptr, params);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "MMFF constructForceField requires a 3D conformer when conf_id=2");

  // Through the molecule: the same energy, and the molecule keeps its rows.
  operations::Molecule with_rows = testing::with_hydrogens(c.smiles);
  std::vector<std::vector<double>> rows;
  for (const auto& r : c.xyz) rows.push_back({r[0], r[1], r[2]});
  ASSERT_TRUE(with_rows.add_3d_conformer_with_params_(rows, {}).has_value());
  auto via_molecule = operations::mmff_force_field_with_params(with_rows, {});
  ASSERT_TRUE(via_molecule.has_value());
  EXPECT_NEAR(via_molecule->energy().value(), before, 1e-9);
  // Minimising changes only the evaluator's positions, which the comparison with the molecule's
  // rows afterwards confirms.
  ASSERT_TRUE(via_molecule->minimize_with_params_({}).has_value());
  EXPECT_EQ(with_rows.coordinates().conformers_3d[0].coordinates, c.xyz);

  // Leaves five rows for six atoms, so building the evaluator must fail with an error.
  confs[0].coordinates.pop_back();
  auto short_rows = persistent::mmff_force_field(m.topology(), confs, store, nullptr, {});
  ASSERT_FALSE(short_rows.has_value());
  EXPECT_EQ(short_rows.error().kind(), "Evaluator");
}

}  // namespace
}  // namespace brevantis::mmff
