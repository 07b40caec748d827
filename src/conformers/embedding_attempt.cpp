/*
 * Tries to embed one conformer by repeating a chain of stages until an iteration passes, the
 * budget is spent, or a deadline or interrupt stops it. An iteration draws coordinates, relaxes
 * them against the distance bounds, checks geometry, collapses the fourth dimension and refines,
 * with the stages sharing one set of points. A failed stage ends the iteration with a cause that
 * is counted in the run state, while an error ends the whole attempt. The entry point runs one
 * phase of iterations and, if none found a start, may run a second from a random box.
 */
#include <cmath>

#include "conformers/checks.hpp"
#include "conformers/construction/refinement.hpp"
#include "conformers/distgeom.hpp"
#include "conformers/generation.hpp"
#include "forcefield/optimizer.hpp"
#include "threads/interrupt.hpp"

namespace brevantis::conformers::generation {

namespace {

using E = ConformerGenerationError;
using Cause = EmbeddingFailureCause;

// An empty deadline means no limit, and the short circuit keeps it from being dereferenced. The
// steady clock is not moved by changes to the system time.
bool past(const Deadline& deadline) { return deadline && std::chrono::steady_clock::now() > *deadline; }
bool interrupted() { return threads::interrupt::requested(); }

std::unexpected<E> force_field_error(ConformerOptimizerError e) {
  return std::unexpected(E{E::ForceField{std::move(e)}});
}
// A kernel error is first turned into an optimizer error, so both kinds leave the attempt as
// E::ForceField.
std::unexpected<E> kernel_error(forcefield::ForceFieldKernelError e) {
  return force_field_error(distgeom::kernel_failure(std::move(e)));
}

// BFGS calls, repeated while the minimiser asks for more. With a deadline
// the clock is read before every call, and false means it had passed.
std::expected<bool, E> minimise(forcefield::ForceField& ff, uint32_t iterations, double tolerance,
                                const Deadline& deadline) {
  auto energy = ff.calc_energy();
  if (!energy) return kernel_error(std::move(energy).error());
  // Written as a negated comparison so that a NaN energy also returns here, since NaN > 1e-5 is
  // false. In this case, as with an energy already near zero, neither the clock nor BFGS is used.
  if (!(*energy > 1e-5)) return true;
  while (true) {
    // The clock is read between BFGS calls, so a call in progress runs to its end before a passed
    // deadline is noticed.
    if (past(deadline)) return false;
    auto outcome = forcefield::optimizer::bfgs_minimize(ff, iterations, tolerance);
    if (!outcome) return kernel_error(std::move(outcome).error());
    if (outcome->needs_more == 0) return true;
  }
}

std::expected<DgForceFieldSettings, E> settings_for(const numeric::Points& points, const EmbedParams& params,
                                                    double chiral_weight, double fourth_weight,
                                                    double basin) {
  DgForceFieldSettings settings;
  auto fixed = fixed_points_from_coordinate_map(params, points.count());
  if (!fixed) return std::unexpected(std::move(fixed).error());
  settings.fixed_points = std::move(*fixed);
  settings.chiral_weight = chiral_weight;
  settings.fourth_dimension_weight = fourth_weight;
  settings.basin_size_tolerance = basin;
  return settings;
}

// A failed stage's cause; the error of counting ends the attempt.
std::expected<void, E> count(const EmbedParams& params, EmbedRunState& run, Cause cause) {
  return record_failure(params.track_failures, run, cause);
}

}  // namespace

// First relaxation, with full weight on chirality (1.0) and a light one on the fourth coordinate
// (0.1), which leaves atoms room to pass around each other. False means the energy per point
// stayed too high, so the iteration fails without an error.
std::expected<bool, ConformerGenerationError> bounds_minimization(numeric::Points& points,
                                                                  const EmbeddingInputs& inputs,
                                                                  const EmbedParams& params, double basin) {
  auto settings = settings_for(points, params, 1.0, 0.1, basin);
  if (!settings) return std::unexpected(std::move(settings).error());
  // Pairs of two fixed points keep their distance without a term.
  settings->fixed_flags = std::vector<uint8_t>(points.count(), 0);
  for (uint64_t f : settings->fixed_points) (*settings->fixed_flags)[f] = 1;
  auto ff = distgeom::construct_force_field(inputs.bounds, points, inputs.constraints.chiral_sets, *settings);
  if (!ff) return force_field_error(std::move(ff).error());
  // No deadline is given, so the result is either true or an error, and testing for the error is
  // enough.
  if (auto m = minimise(*ff, 400, params.optimizer_force_tol, std::nullopt); !m) {
    return std::unexpected(std::move(m).error());
  }
  auto energy = ff->calc_energy();
  if (!energy) return kernel_error(std::move(energy).error());
  // The limit is a mean per point, so it scales with the molecule: 20 points with energy 0.8 give
  // 0.04 and pass, with 1.2 they give 0.06 and fail. A NaN energy passes here and is left to the
  // later checks.
  return std::isnan(*energy) || *energy / static_cast<double>(points.count()) < 0.05;
}

// Reverses the emphasis of bounds_minimization: the fourth coordinate now weighs 1.0 and chirality
// 0.2, which presses the points into three dimensions. The energy reached is not judged; false
// means that the deadline passed.
std::expected<bool, ConformerGenerationError> collapse_fourth_dimension(numeric::Points& points,
                                                                        const EmbeddingInputs& inputs,
                                                                        const EmbedParams& params,
                                                                        double basin,
                                                                        const Deadline& deadline) {
  auto settings = settings_for(points, params, 0.2, 1.0, basin);
  if (!settings) return std::unexpected(std::move(settings).error());
  auto ff = distgeom::construct_force_field(inputs.bounds, points, inputs.constraints.chiral_sets, *settings);
  if (!ff) return force_field_error(std::move(ff).error());
  return minimise(*ff, 200, params.optimizer_force_tol, deadline);
}

namespace {

// Where the iterations of one phase of an attempt start from: as the
// parameters say, or (`box` set) from a random box, every pair then
// entering the distance term.
struct StartChoice {
  std::optional<double> box;
  double basin = 5.0;
};

// How one iteration ended: every stage passed, a stage failed (its cause
// still to be counted), or the deadline or an interrupt stopped the attempt.
struct IterationEnd {
  enum Kind : uint8_t { Passed, Failed, Stopped } kind = Passed;
  Cause cause = Cause::InitialCoordinates;

  static IterationEnd failed(Cause c) { return {Failed, c}; }
  // The kind has to be tested as well, because cause defaults to InitialCoordinates and a passed
  // or stopped iteration carries that default.
  bool without_start() const { return kind == Failed && cause == Cause::InitialCoordinates; }
};

// A box start returns true, so an iteration that uses one cannot fail with InitialCoordinates.
// That path leaves the distance matrix untouched.
std::expected<bool, E> starting_coordinates(numeric::Points& points, const EmbeddingInputs& inputs,
                                            const EmbedParams& params, const StartChoice& choice,
                                            numeric::RandomSource& rng, std::vector<double>& distances) {
  if (!choice.box) return numeric::initial_coordinates(points, inputs.bounds, params, rng, distances);
  numeric::random_box_coordinates(points, *choice.box, rng);
  return true;
}

// Each stage works on the points the one before it left. The first failed stage returns at once,
// so the stages after it do not run and its cause is the one the caller counts.
std::expected<IterationEnd, E> iteration(numeric::Points& points, const EmbeddingInputs& inputs,
                                         const EmbedParams& params, EmbedRunState& run,
                                         const StartChoice& choice, numeric::RandomSource& rng,
                                         std::vector<double>& distances, uint32_t t,
                                         const Deadline& deadline) {
  const auto& constraints = inputs.constraints;
  const bool chiral = !constraints.chiral_sets.empty();
  if (past(deadline)) return IterationEnd{IterationEnd::Stopped};
  if (params.attempt_callback) params.attempt_callback(t);
  // Read after the callback, so an interrupt requested from inside the callback stops the
  // iteration before coordinates are drawn.
  if (interrupted()) return IterationEnd{IterationEnd::Stopped};
  auto start = starting_coordinates(points, inputs, params, choice, rng, distances);
  // The results have two layers, here and in the stages below: an error ends the attempt, while a
  // false value ends this iteration and lets the next one try.
  if (!start) return std::unexpected(std::move(start).error());
  if (!*start) return IterationEnd::failed(Cause::InitialCoordinates);
  if (interrupted()) return IterationEnd{IterationEnd::Stopped};

  auto relaxed = bounds_minimization(points, inputs, params, choice.basin);
  if (!relaxed) return std::unexpected(std::move(relaxed).error());
  if (!*relaxed) return IterationEnd::failed(Cause::BoundsMinimization);
  auto tetrahedral = tetrahedral_volume_check(points, constraints.tetrahedral_centres);
  if (!tetrahedral) return std::unexpected(std::move(tetrahedral).error());
  if (!*tetrahedral) return IterationEnd::failed(Cause::TetrahedralCenters);
  // Handedness is tested before the costlier stages, and again at the end because the collapse and
  // the refinement can still move atoms.
  if (params.enforce_chirality && chiral) {
    auto volumes = chiral_volume_check(points, constraints.chiral_sets);
    if (!volumes) return std::unexpected(std::move(volumes).error());
    if (!*volumes) return IterationEnd::failed(Cause::ChiralVolumes);
  }

  // The condition reads the parameters and not choice.box, so a phase started from a box goes
  // through the same stages as the first.
  if (chiral || params.use_random_coords) {
    if (interrupted()) return IterationEnd{IterationEnd::Stopped};
    auto collapsed = collapse_fourth_dimension(points, inputs, params, choice.basin, deadline);
    if (!collapsed) return std::unexpected(std::move(collapsed).error());
    if (!*collapsed) {
      // The collapse returned false because time ran out, so Timeout is counted here and
      // FourthDimension is counted by run_iterations: one late collapse raises two counters. The
      // recorded last failure is FourthDimension, and a following iteration would stop at its
      // opening deadline test.
      if (past(deadline)) {
        if (auto c = count(params, run, Cause::Timeout); !c) return std::unexpected(std::move(c).error());
      }
      return IterationEnd::failed(Cause::FourthDimension);
    }
  }
  if (params.use_exp_torsion_angle_prefs || params.use_basic_knowledge) {
    if (interrupted()) return IterationEnd{IterationEnd::Stopped};
    auto refined = construction::refine_3d_coordinates(points, inputs.bounds, &inputs.details, params);
    if (!refined) return std::unexpected(std::move(refined).error());
    if (!*refined) return IterationEnd::failed(Cause::Refinement);
  }
  auto linear = linear_double_bond_check(points, constraints.double_bond_ends);
  if (!linear) return std::unexpected(std::move(linear).error());
  if (!*linear) return IterationEnd::failed(Cause::LinearDoubleBond);

  // Without enforced chirality the iteration passes here, which skips the cis/trans check as well
  // as the final chirality check.
  if (!params.enforce_chirality) return IterationEnd{};
  if (chiral) {
    auto final_check = final_chirality_check(points, constraints.chiral_sets, inputs.bounds);
    if (!final_check) return std::unexpected(std::move(final_check).error());
    // The result is inverted compared with the other checks: a value inside the optional is the
    // cause of failure, and an empty optional means the check passed.
    if (*final_check) return IterationEnd::failed(**final_check);
  }
  if (!constraints.stereo_double_bonds.empty()) {
    auto sense = double_bond_stereo_check(points, constraints.stereo_double_bonds);
    if (!sense) return std::unexpected(std::move(sense).error());
    if (!*sense) return IterationEnd::failed(Cause::DoubleBondStereo);
  }
  return IterationEnd{};
}

// How a run of iterations ended: a conformer, a stop, or every iteration
// spent; `without_start` when none of them had starting coordinates, and
// the cause of the last iteration that failed.
struct PhaseEnd {
  enum Kind : uint8_t { Embedded, Stopped, Spent } kind = Spent;
  // Starts true and is narrowed by each iteration, so it is also true for a phase that ran no
  // iterations.
  bool without_start = true;
  std::optional<Cause> last_failure;
};

// Runs iterations first to last, both included, so a range such as 1 to 0 is empty and ends as
// Spent. Causes are counted here, in one place, except for the extra Timeout.
std::expected<PhaseEnd, E> run_iterations(numeric::Points& points, const EmbeddingInputs& inputs,
                                          const EmbedParams& params, EmbedRunState& run,
                                          const StartChoice& choice, numeric::RandomSource& rng,
                                          std::vector<double>& distances, uint64_t first, uint64_t last,
                                          const Deadline& deadline) {
  PhaseEnd phase;
  for (uint64_t t = first; t <= last; ++t) {
    auto end =
        iteration(points, inputs, params, run, choice, rng, distances, static_cast<uint32_t>(t), deadline);
    if (!end) return std::unexpected(std::move(end).error());
    // One iteration that got past its start, or was stopped, clears the flag for the rest of the
    // phase. Two InitialCoordinates failures followed by a Refinement failure give false.
    phase.without_start = phase.without_start && end->without_start();
    switch (end->kind) {
      case IterationEnd::Passed:
        phase.kind = PhaseEnd::Embedded;
        return phase;
      case IterationEnd::Stopped:
        // A stop leaves last_failure as it was, so the caller still learns the cause of an earlier
        // failed iteration.
        phase.kind = PhaseEnd::Stopped;
        return phase;
      case IterationEnd::Failed:
        if (auto c = count(params, run, end->cause); !c) return std::unexpected(std::move(c).error());
        phase.last_failure = end->cause;
        break;
    }
  }
  return phase;
}

}  // namespace

std::expected<AttemptEnd, ConformerGenerationError> embedding_attempt(numeric::Points& points,
                                                                      const EmbeddingInputs& inputs,
                                                                      const EmbedParams& params,
                                                                      EmbedRunState& run, int32_t seed,
                                                                      const Deadline& deadline) {
  const uint64_t n = points.count();
  // This guard precedes the allocation below: with n within 32 bits, n * (n + 1) cannot overflow
  // 64 bits. The matrix holds each unordered pair and the diagonal, so 4 points need 10 entries.
  if (n > UINT32_MAX) return std::unexpected(E{E::Input{"point count exceeds source unsigned range"}});
  const AttemptSettings& settings = run.attempt_settings(params, n);
  // One distance matrix for every iteration; for seed -1 the shared
  // generator stays locked until the attempt returns.
  std::vector<double> distances(n * (n + 1) / 2, 0.0);
  // Both phases draw from this one generator, so the second continues the random sequence instead
  // of repeating it.
  numeric::RandomSource rng(seed);
  const uint64_t budget = settings.max_iterations;
  const StartChoice chosen{std::nullopt, settings.basin_thresh};
  auto first = run_iterations(points, inputs, params, run, chosen, rng, distances, 1, budget, deadline);
  if (!first) return std::unexpected(std::move(first).error());
  // A stopped phase returns here as well, so a deadline or interrupt does not lead into the second
  // phase.
  if (first->kind != PhaseEnd::Spent)
    return AttemptEnd{first->kind == PhaseEnd::Embedded, first->last_failure};
  // When the metric matrix gave no start in the whole budget, the attempt
  // spends a second budget on random-box starts rather than give no
  // conformer at all. For a large molecule nearly every draw of distances
  // between far atoms, across their wide bounds, puts some central atom at
  // a negative squared distance from the centroid. Whatever the metric
  // matrix can start is embedded exactly as before.
  const auto box = numeric::box_size(params);
  // The zero budget needs its own test, because an empty phase reports without_start although
  // nothing was tried.
  if (budget == 0 || !first->without_start || !box) return AttemptEnd{false, first->last_failure};
  // Iteration numbers carry on from the first phase, so with a budget of 30 the callback sees 31
  // to 60 here.
  const StartChoice boxed{box, kRandomStartBasin};
  auto second =
      run_iterations(points, inputs, params, run, boxed, rng, distances, budget + 1, 2 * budget, deadline);
  if (!second) return std::unexpected(std::move(second).error());
  // If the second phase was stopped or embedded before any failure, the cause from the first phase
  // is reported.
  return AttemptEnd{second->kind == PhaseEnd::Embedded,
                    second->last_failure ? second->last_failure : first->last_failure};
}

}  // namespace brevantis::conformers::generation
