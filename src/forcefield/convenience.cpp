/*
 * Minimizes a batch of conformers with one force field template, spread over parallel lanes.
 * run_lanes deals the conformers out and gives each lane a force field of its own; the lane then
 * takes its conformers one after another and writes each energy and convergence flag to that
 * conformer's slot. A lane stops at its first failure and reports it as its outcome, while the
 * other lanes carry on. optimize_molecule_confs reduces those outcomes to one result or exception.
 */
#include "forcefield/convenience.hpp"

#include <algorithm>
#include <utility>

#include "forcefield/optimizer.hpp"
#include "threads/worker_pool.hpp"

namespace brevantis::forcefield::convenience {

namespace {

using Serial = SerialOptimizationError;

// Replaces the terms past the template's own with those chosen from the
// coordinates the points view now.
std::expected<void, ForceFieldKernelError> choose_geometry_terms(ForceField& ff, size_t template_terms,
                                                                 const GeometryTerms& geometry_terms) {
  // Without a generator the terms stay as they are, so both calls in optimize_one do nothing.
  if (!geometry_terms) return {};
  // Drops the terms chosen for earlier coordinates; without this they would pile up from one call
  // to the next.
  ff.contribs.resize(template_terms);
  auto terms = geometry_terms(ff.positions);
  if (!terms) return std::unexpected(std::move(terms.error()));
  for (auto& term : *terms) ff.contribs.push_back(std::move(term));
  return {};
}

// Takes one conformer through choosing terms, initializing, minimizing and the final energy. The
// slot is written only at the end, so a failure leaves it as it was.
std::expected<void, Serial> optimize_one(ForceField& ff, const ConformerInput& c, size_t input_index,
                                         ResultSlot& slot, size_t atoms, uint32_t max_iterations,
                                         size_t template_terms, const GeometryTerms& geometry_terms) {
  // An atom count of 0 skips this check and leaves the force field without positions.
  if (atoms != 0 && c.coordinates.size() != atoms) {
    return std::unexpected(Serial::CoordinateCount{
        input_index, SerialCoordinateCountError(c.conformer_id, atoms, c.coordinates.size())});
  }
  // The force field is reused along the lane, so the previous conformer's positions must go first.
  ff.positions.clear();
  if (atoms != 0) {
    for (auto& row : c.coordinates) ff.positions.emplace_back(row.data(), 3);
  }
  auto fail = [&](MinimizeError e) {
    return std::unexpected(Serial::Optimization{input_index, c.conformer_id, std::move(e)});
  };
  if (auto ok = choose_geometry_terms(ff, template_terms, geometry_terms); !ok)
    return fail(MinimizeError::Initialize{std::move(ok.error())});
  if (auto ok = ff.initialize_in_place(); !ok) return fail(MinimizeError::Initialize{std::move(ok.error())});
  auto outcome = optimizer::bfgs_minimize(ff, max_iterations, 1e-4);
  if (!outcome) return fail(MinimizeError::Minimize{std::move(outcome.error())});
  // Minimizing moves the points, so the terms are chosen again and the reported energy belongs to
  // the final geometry.
  if (auto ok = choose_geometry_terms(ff, template_terms, geometry_terms); !ok)
    return fail(MinimizeError::FinalEnergy{std::move(ok.error())});
  auto energy = ff.calc_energy();
  if (!energy) return fail(MinimizeError::FinalEnergy{std::move(energy.error())});
  // Running out of iterations is not an error; it is passed on through needs_more.
  slot = ResultSlot{*energy, outcome->needs_more};
  return {};
}

struct Lane {
  std::vector<size_t> conformers;  // input indices, ascending
  std::vector<ResultSlot*> slots;  // the slot of each, same order
};

// The force field is taken by value, so the lane may change it freely. Exceptions become part of
// the outcome instead of leaving the worker's callback.
LaneOutcome optimize_lane(ForceField ff, const Lane& lane, std::span<const ConformerInput> conformers,
                          size_t atoms, uint32_t max_iterations, const GeometryTerms& geometry_terms) {
  try {
    // Must be read before the first conformer, while the list holds only the template's own terms.
    const size_t template_terms = ff.contribs.size();
    for (size_t k = 0; k < lane.conformers.size(); ++k) {
      const size_t i = lane.conformers[k];
      if (auto ok = optimize_one(ff, conformers[i], i, *lane.slots[k], atoms, max_iterations, template_terms,
                                 geometry_terms);
          !ok) {
        return std::move(ok.error());
      }
    }
    return std::monostate{};
  } catch (...) {
    return std::current_exception();
  }
}

std::unexpected<Serial> capacity(size_t conformers, size_t slots) {
  return std::unexpected<Serial>(Serial::ResultCapacity{SerialResultCapacityError(conformers, slots)});
}

}  // namespace

std::expected<std::vector<LaneOutcome>, SerialOptimizationError> run_lanes(
    ForceField tmpl, std::span<const ConformerInput> conformers, std::span<ResultSlot> slots, size_t atoms,
    uint32_t max_iterations, uint32_t threads, const GeometryTerms& geometry_terms) {
  // Checked before any work starts, so a short slot list leaves every slot untouched. Extra slots
  // are allowed.
  if (slots.size() < conformers.size()) return capacity(conformers.size(), slots.size());
  const size_t lanes_count = threads::worker_pool::capped_workers(threads, conformers.size());
  std::vector<Lane> lanes(lanes_count);
  for (size_t i = 0; i < conformers.size(); ++i) {
    // Conformers are dealt out in turn: five over two lanes gives 0, 2, 4 and 1, 3. No two lanes
    // share a slot, so the writes need no lock.
    lanes[i % lanes_count].conformers.push_back(i);
    lanes[i % lanes_count].slots.push_back(&slots[i]);
  }
  // Sized in advance so that each lane assigns its own element and the vector never grows while
  // lanes run.
  std::vector<LaneOutcome> outcomes(lanes_count);
  // Every lane but the first works on its own copy, made here before any
  // lane starts; the first takes the template itself.
  std::vector<ForceField> copies;
  // Relies on at least one lane, since the unsigned subtraction would wrap at zero.
  copies.reserve(lanes_count - 1);
  for (size_t l = 1; l < lanes_count; ++l) copies.push_back(tmpl.clone_template());
  threads::worker_pool::run(lanes_count, [&](size_t l) {
    // Each force field is moved out, so a lane index may be run only once.
    ForceField ff = l == 0 ? std::move(tmpl) : std::move(copies[l - 1]);
    outcomes[l] = optimize_lane(std::move(ff), lanes[l], conformers, atoms, max_iterations, geometry_terms);
  });
  return outcomes;
}

// Failures are examined after run_lanes returns, in lane order and not input order. With five
// conformers on two lanes, a failure at conformer 4 in lane 0 is returned ahead of one at
// conformer 1 in lane 1. Slots filled before a failure keep their results.
std::expected<void, SerialOptimizationError> optimize_molecule_confs(
    ForceField tmpl, std::span<const ConformerInput> conformers, std::span<ResultSlot> slots, size_t atoms,
    uint32_t max_iterations, uint32_t threads, const GeometryTerms& geometry_terms) {
  auto outcomes =
      run_lanes(std::move(tmpl), conformers, slots, atoms, max_iterations, threads, geometry_terms);
  if (!outcomes) return std::unexpected(std::move(outcomes.error()));
  for (auto& outcome : *outcomes) {
    if (auto* error = std::get_if<SerialOptimizationError>(&outcome))
      return std::unexpected(std::move(*error));
    // Raises an exception caught in a lane again on the calling thread.
    if (auto* fault = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*fault);
  }
  return {};
}

}  // namespace brevantis::forcefield::convenience
