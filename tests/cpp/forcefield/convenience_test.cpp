/*
 * Checks the minimisation of many conformers of one molecule, serially and over several lanes. A
 * test builds Conformers, passes their inputs with a force field template and result slots, then
 * reads the moved coordinates back from rows and the energies from the slots. PickyTerm supplies
 * the pull and a failure on demand, so the tests can tell which conformers ran before an error.
 * ChosenAtTerm exposes the geometry from which extra terms were chosen.
 */
#include <gtest/gtest.h>

#include <thread>

#include "forcefield/convenience.hpp"
#include "forcefield_fixtures.hpp"

namespace brevantis::forcefield::convenience {
namespace {

// Two points pulled to distance 1; a conformer whose first x is 99 makes
// the energy fail, so a test can pick the failing conformer.
class PickyTerm final : public ForceFieldContrib {
 public:
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override {
    // An exact comparison works because tests write 99.0 straight into the row. Only the energy
    // fails; the gradient has no such check.
    if (ctx.positions[0] == 99.0) return std::unexpected(ForceFieldKernelError::BadBounds{});
    return inner_.energy(ctx);
  }
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> g) const override {
    return inner_.gradient(ctx, g);
  }
  // A fresh object is a full copy here, since inner_ has the same constants in each PickyTerm.
  std::unique_ptr<ForceFieldContrib> clone_box() const override { return std::make_unique<PickyTerm>(); }

 private:
  testing::SpringTerm inner_{0, 1, 1.0, 5.0};
};

// The inputs refer to the storage of rows: changes a test makes to rows afterwards reach the
// optimiser, and its results appear there. A copy of this struct would still have inputs pointing
// at the rows of the original.
struct Conformers {
  std::vector<std::vector<std::array<double, 3>>> rows;
  std::vector<ConformerInput> inputs;
  explicit Conformers(size_t count, size_t atoms = 2) {
    for (size_t i = 0; i < count; ++i) {
      std::vector<std::array<double, 3>> r(atoms, {0, 0, 0});
      // Conformer i starts with its first two points 2 + i apart on the x axis, so an untouched
      // conformer can be recognised by its separation.
      if (atoms > 1) r[1] = {2.0 + static_cast<double>(i), 0, 0};
      rows.push_back(std::move(r));
    }
    // A second loop, so that no input is made from an element of rows while rows can still grow
    // and move its elements. Ids start at 10 to keep them distinct from indices in error texts.
    for (size_t i = 0; i < count; ++i) inputs.push_back({rows[i], 10 + i});
  }
};

ForceField picky_template() {
  ForceField ff(3);
  ff.contribs.push_back(std::make_unique<PickyTerm>());
  return ff;
}

// Using x alone is enough, because the points start on the x axis and the spring pulls along the
// line between them.
double separation(const std::vector<std::array<double, 3>>& r) { return std::fabs(r[1][0] - r[0][0]); }

TEST(OptimizeMoleculeConfs, ThreadedLanesOptimiseEveryConformerIntoItsOwnSlot) {
  Conformers confs(7);
  std::vector<ResultSlot> slots(7);
  ASSERT_TRUE(optimize_molecule_confs(picky_template(), confs.inputs, slots, 2, 200, 3));
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_NEAR(separation(confs.rows[i]), 1.0, 1e-3) << i;
    EXPECT_NEAR(slots[i].energy, 0.0, 1e-6) << i;
    EXPECT_EQ(slots[i].needs_more, 0u) << i;
  }
}

TEST(OptimizeMoleculeConfs, LanesTakeEveryLthConformer) {
  Conformers confs(7);
  std::vector<ResultSlot> slots(7);
  // With three lanes, lane 0 takes 0, 3, 6, lane 1 takes 1, 4 and lane 2 takes 2, 5. The failure
  // at 4 therefore ends lane 1 after conformer 1 and must not stop the others.
  confs.rows[4][0][0] = 99.0;  // lane 1 fails at its second conformer
  auto outcomes = run_lanes(picky_template(), confs.inputs, slots, 2, 200, 3);
  ASSERT_TRUE(outcomes);
  ASSERT_EQ(outcomes->size(), 3u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>((*outcomes)[0]));
  const auto* error = std::get_if<SerialOptimizationError>(&(*outcomes)[1]);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message(),
            "Optimization { input_index: 4, conformer_id: 14, source: Minimize(BadBounds) }");
  EXPECT_TRUE(std::holds_alternative<std::monostate>((*outcomes)[2]));
  // Lanes 0 and 2 ran to their end; lane 1 filled slot 1 only.
  for (size_t i : {0, 1, 2, 3, 5, 6}) EXPECT_NEAR(separation(confs.rows[i]), 1.0, 1e-3) << i;
  EXPECT_EQ(slots[4], ResultSlot{});
}

TEST(OptimizeMoleculeConfs, MoreThreadsThanConformersStillSucceeds) {
  Conformers confs(2);
  std::vector<ResultSlot> slots(2);
  ASSERT_TRUE(optimize_molecule_confs(picky_template(), confs.inputs, slots, 2, 200, 4));
  // The first call has already relaxed confs, so the second gets unminimised rows.
  Conformers fresh(2);
  auto outcomes = run_lanes(picky_template(), fresh.inputs, slots, 2, 200, 4);
  ASSERT_TRUE(outcomes);
  EXPECT_EQ(outcomes->size(), 2u);  // no idle lanes
  for (const auto& o : *outcomes) EXPECT_TRUE(std::holds_alternative<std::monostate>(o));
}

TEST(OptimizeMoleculeConfs, SerialRunStopsAtTheFirstFailure) {
  Conformers confs(4);
  std::vector<ResultSlot> slots(4);
  confs.rows[2][0][0] = 99.0;
  auto result = optimize_molecule_confs(picky_template(), confs.inputs, slots, 2, 200, 1);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Optimization { input_index: 2, conformer_id: 12, source: Minimize(BadBounds) }");
  EXPECT_NEAR(slots[1].energy, 0.0, 1e-6);
  EXPECT_NEAR(separation(confs.rows[1]), 1.0, 1e-3);
  EXPECT_EQ(slots[3], ResultSlot{});
  // Conformer 3 still has its starting separation of 2 + 3, which shows that the serial run never
  // reached it.
  EXPECT_EQ(separation(confs.rows[3]), 5.0);
}

TEST(OptimizeMoleculeConfs, InputErrors) {
  {
    Conformers confs(3);
    std::vector<ResultSlot> slots(2);
    auto result = optimize_molecule_confs(picky_template(), confs.inputs, slots, 2, 200, 2);
    EXPECT_EQ(result.error().message(),
              "ResultCapacity(SerialResultCapacityError { conformers: 3, result_slots: 2 })");
    // The slot count is checked before any minimisation, so the first conformer keeps its starting
    // separation.
    EXPECT_EQ(separation(confs.rows[0]), 2.0);
  }
  {
    Conformers confs(2, 11);
    std::vector<ResultSlot> slots(2);
    auto result = optimize_molecule_confs(picky_template(), confs.inputs, slots, 12, 200, 1);
    EXPECT_EQ(
        result.error().message(),
        "CoordinateCount { input_index: 0, source: SerialCoordinateCountError { conformer_id: 10, atoms: 12, "
        "coordinates: 11 } }");
  }
  {
    Conformers confs(1);
    std::vector<ResultSlot> slots(1);
    // The rows hold two points, and more points than the given 0 atoms pass the count check. The
    // error comes from initialization instead.
    auto result = optimize_molecule_confs(picky_template(), confs.inputs, slots, 0, 200, 1);
    EXPECT_EQ(result.error().message(),
              "Optimization { input_index: 0, conformer_id: 10, source: Initialize(NoPoints) }");
  }
}

// A flat term worth the x of the second point where it was chosen: the
// energy reported says from which geometry the terms were chosen.
class ChosenAtTerm final : public ForceFieldContrib {
 public:
  explicit ChosenAtTerm(double x) : x_(x) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext&) const override { return x_; }
  // Leaving the gradient alone keeps this term from shifting the minimum; it only adds x_ to the
  // energy.
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext&,
                                                      std::span<double>) const override {
    return {};
  }
  std::unique_ptr<ForceFieldContrib> clone_box() const override { return std::make_unique<ChosenAtTerm>(x_); }

 private:
  double x_;
};

TEST(OptimizeMoleculeConfs, GeometryTermsAreChosenAgainForTheEnergyOfTheMinimisedRows) {
  const GeometryTerms chosen_at = [](std::span<const std::span<double>> at) {
    std::vector<std::unique_ptr<ForceFieldContrib>> terms;
    terms.push_back(std::make_unique<ChosenAtTerm>(at[1][0]));
    return terms;
  };
  // One thread and three threads cover the serial and the laned path, which must both choose the
  // terms again.
  for (uint32_t threads : {1u, 3u}) {
    Conformers confs(5);
    std::vector<ResultSlot> slots(5);
    ASSERT_TRUE(optimize_molecule_confs(picky_template(), confs.inputs, slots, 2, 200, threads, chosen_at));
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_NEAR(separation(confs.rows[i]), 1.0, 1e-3) << i;
      // The spring is relaxed, so all that is left is the chosen term, and
      // it was chosen at the minimised x, not at the starting 2 + i.
      EXPECT_NEAR(slots[i].energy, confs.rows[i][1][0], 1e-6) << threads << " " << i;
    }
  }
}

}  // namespace
}  // namespace brevantis::forcefield::convenience
