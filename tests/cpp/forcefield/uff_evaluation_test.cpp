/*
 * Checks two routes to a UFF energy on the same ethane: a one-shot call that returns energy and
 * gradient, and a persistent evaluator that keeps its own positions and fixed atoms between calls.
 * Both pick a conformer by an optional id and report errors for a missing conformer. The evaluator
 * tests go on to invalid input, minimisation, fixed atoms and position edits, and confirm that
 * refused calls and finished runs leave the expected state behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "forcefield/uff/evaluation.hpp"
#include "uff_fixtures.hpp"

namespace brevantis::forcefield::uff {
namespace {

using Kind = MolecularForceFieldErrorKind;

struct Ethane : testing::Molecule {
  std::vector<model::Conformer3D> conformers;
  Ethane() : testing::Molecule("[H]C([H])([H])C([H])([H])[H]") {
    for (uint64_t id : {0, 1}) {
      model::Conformer3D c;
      c.id = id;
      c.is_3d = true;
      c.coordinates = rows;
      for (auto& r : c.coordinates) r[2] += 0.3 * static_cast<double>(id) * r[0];
      conformers.push_back(std::move(c));
    }
  }
  // Uses the same threshold and interfragment values as evaluate(), which is what lets the results
  // of the two be compared for equality.
  std::expected<MolecularForceField, ForceFieldError> evaluator(std::optional<uint64_t> id = std::nullopt) {
    return uff_force_field_with_params(topology(), conformers, valence(), rings(), {id, 10.0, true},
                                       testing::table());
  }
  std::expected<ForceFieldEnergyGradient, UffEvaluationError> evaluate(
      std::optional<uint64_t> id = std::nullopt) {
    return uff_energy_gradient(topology(), conformers, valence(), rings(), {id, 10.0, true},
                               testing::table());
  }
};

TEST(UffEnergyGradient, AgreesWithAPersistentEvaluatorOnTheSameConformer) {
  Ethane m;
  for (std::optional<uint64_t> id : {std::optional<uint64_t>{}, std::optional<uint64_t>{1}}) {
    auto once = m.evaluate(id);
    ASSERT_TRUE(once) << once.error().message();
    auto evaluator = m.evaluator(id);
    ASSERT_TRUE(evaluator) << evaluator.error().message();
    // Compared exactly, not within a tolerance: both routes must carry out the same arithmetic in
    // the same order.
    EXPECT_EQ(once->energy, evaluator->energy().value());
    EXPECT_EQ(once->gradient, evaluator->gradient(false).value());
    EXPECT_EQ(evaluator->conformer_id(), id.value_or(0));
  }
  // Guards against a selector that is ignored, which the agreement loop alone would not notice. An
  // empty selector means the first conformer here.
  EXPECT_NE(m.evaluate(0)->energy, m.evaluate(1)->energy);
  EXPECT_EQ(m.evaluate()->energy, m.evaluate(0)->energy);
}

TEST(UffEnergyGradient, MissingConformerNamesTheSelector) {
  Ethane m;
  EXPECT_EQ(m.evaluate(3).error().message(), "no stored 3D conformer for selector Some(3)");
  EXPECT_EQ(m.evaluate(3).error().cause(), nullptr);
  m.conformers.clear();
  EXPECT_EQ(m.evaluate().error().message(), "no stored 3D conformer for selector None");
  // The evaluator reports the requested id in the actual field, where the one-shot call writes it
  // into the sentence.
  const auto e = m.evaluator(7).error();
  const auto& v = std::get<ForceFieldError::Evaluator>(e.var);
  EXPECT_EQ(v.kind, Kind::MissingConformer);
  EXPECT_EQ(v.actual, 7u);
}

TEST(PersistentEvaluator, RejectsNonFiniteRowsAndBadValences) {
  Ethane m;
  m.conformers[0].coordinates[4][1] = std::numeric_limits<double>::quiet_NaN();
  const auto e = m.evaluator().error();
  EXPECT_EQ(e.message(),
            "force field NonFiniteCoordinate: atom=Some(4), component=Some(1), actual=None, expected=None");
  EXPECT_EQ(
      e.debug_text(),
      "ForceFieldError { kind: NonFiniteCoordinate, atom_index: Some(4), component: Some(1), actual: None, "
      "expected: None, source: None }");
  // Dropping the last row leaves seven for eight atoms, and the NaN in row 4 is still there.
  // Getting CoordinateCount shows that the count is checked before the values.
  m.conformers[0].coordinates.pop_back();
  EXPECT_EQ(std::get<ForceFieldError::Evaluator>(m.evaluator().error().var).kind, Kind::CoordinateCount);

  Ethane bad;
  std::vector<int32_t> implicit(bad.topology().atom_count(), 0);
  // Atom 1 claims 200 implicit hydrogens. The preparation error comes through with its message
  // intact and is also reachable as the cause.
  implicit[1] = 200;
  auto prep =
      uff_force_field_with_params(bad.topology(), bad.conformers, {bad.valence().explicit_valence, implicit},
                                  bad.rings(), {}, testing::table());
  EXPECT_EQ(prep.error().message(),
            "SourceValenceOutOfRange { atom_id: AtomId(1), field: ImplicitHydrogen, value: 200 }");
  EXPECT_EQ(prep.error().cause()->message(), prep.error().message());
}

TEST(PersistentEvaluator, MinimisationEdgeCasesLeaveTheMoleculeAlone) {
  Ethane m;
  auto evaluator = m.evaluator().value();
  const auto start = evaluator.positions();
  const double e0 = evaluator.energy().value();

  // A zero in the second parameter is refused by the kernel, and the positions must still equal
  // the starting ones.
  auto bad = evaluator.minimize_with_params_({200, 0.0, 1e-6});
  const auto& v = std::get<ForceFieldError::Evaluator>(bad.error().var);
  EXPECT_EQ(v.kind, Kind::InvalidTolerance);
  EXPECT_EQ(bad.error().message(), "OptimizerBadTolerance");
  EXPECT_EQ(evaluator.positions(), start);

  // Zero iterations is a valid request: it returns the starting energy and reports no convergence,
  // not an error.
  auto none = evaluator.minimize_with_params_({0, 1e-4, 1e-6}).value();
  EXPECT_FALSE(none.converged);
  EXPECT_EQ(none.iterations, 0u);
  EXPECT_DOUBLE_EQ(none.energy, e0);

  // The evaluator keeps the minimised positions, so its next energy equals the one in the outcome.
  // The conformer it was built from does not change.
  auto done = evaluator.minimize_with_params_({1000, 1e-4, 123.0}).value();
  EXPECT_TRUE(done.converged);
  EXPECT_LT(done.energy, e0);
  EXPECT_DOUBLE_EQ(evaluator.energy().value(), done.energy);
  EXPECT_EQ(m.conformers[0].coordinates, m.rows);  // the molecule's rows are untouched
}

TEST(PersistentEvaluator, FixedAtomsStayAndZeroTheirGradientRows) {
  Ethane m;
  auto evaluator = m.evaluator().value();
  const std::array<uint64_t, 1> fixed{2};
  ASSERT_TRUE(evaluator.set_fixed_atoms(fixed));
  const auto constrained = evaluator.gradient(true).value();
  const auto free = evaluator.gradient(false).value();
  for (size_t a = 0; a < free.size(); ++a) {
    if (a == 2) {
      EXPECT_EQ(constrained[a], (model::Point3D{0, 0, 0}));
      // The unconstrained row must be nonzero, otherwise the zero row above would prove nothing
      // about the constraint.
      EXPECT_NE(free[a], constrained[a]);
    } else {
      EXPECT_EQ(free[a], constrained[a]) << a;
    }
  }
  const auto before = evaluator.positions()[2];
  ASSERT_TRUE(evaluator.minimize_with_params_({500, 1e-4, 1e-6}));
  EXPECT_EQ(evaluator.positions()[2], before);

  // Index 8 is one past the last atom; the expected field carries the atom count. The refused call
  // keeps the earlier set, so atom 2 remains fixed.
  const std::array<uint64_t, 1> out_of_range{8};
  const auto e = evaluator.set_fixed_atoms(out_of_range).error();
  EXPECT_EQ(e.message(),
            "force field InvalidFixedAtom: atom=Some(8), component=None, actual=Some(8), expected=Some(8)");
  EXPECT_EQ(evaluator.fixed_atoms(), std::vector<uint32_t>{2});

  // A new call replaces the old set, and the stored indices are sorted without duplicates: 3, 1, 3
  // becomes 1, 3.
  const std::array<uint64_t, 3> repeated{3, 1, 3};
  ASSERT_TRUE(evaluator.set_fixed_atoms(repeated));
  EXPECT_EQ(evaluator.fixed_atoms(), (std::vector<uint32_t>{1, 3}));
}

TEST(PersistentEvaluator, EditsAreSeenByTheNextEnergy) {
  Ethane m;
  auto evaluator = m.evaluator().value();
  const double e0 = evaluator.energy().value();
  auto moved = evaluator.positions()[0];
  moved[0] += 0.5;
  ASSERT_TRUE(evaluator.set_position(0, moved));
  EXPECT_NE(evaluator.energy().value(), e0);
  // Restoring the exact starting rows must give back the exact starting energy, so no trace of the
  // earlier edit may remain.
  ASSERT_TRUE(evaluator.set_positions(m.rows));
  EXPECT_EQ(evaluator.energy().value(), e0);
  EXPECT_EQ(std::get<ForceFieldError::Evaluator>(evaluator.set_position(9, moved).error().var).kind,
            Kind::InvalidAtomIndex);
  // Only z is infinite, so the error must name component 2.
  moved[2] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(std::get<ForceFieldError::Evaluator>(evaluator.set_position(0, moved).error().var).component, 2u);
}

}  // namespace
}  // namespace brevantis::forcefield::uff
