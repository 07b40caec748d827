/*
 * Keeps a force field together with the coordinate rows it works on, so that one conformer can be
 * evaluated, moved and minimised repeatedly. Members that evaluate first point the kernel's views
 * at the rows, then call the kernel and wrap its errors. Because the kernel's energy and gradient
 * calls trust the distance cache, the members that change coordinates reset it. Public members
 * take the state's mutex for their whole run, so they must not call one another.
 */
#include "forcefield/persistent.hpp"

#include <algorithm>
#include <cmath>

#include "forcefield/optimizer.hpp"

namespace brevantis::forcefield {

namespace {

using Kind = MolecularForceFieldErrorKind;

ForceFieldError context_error(Kind kind, std::optional<size_t> atom_index, std::optional<size_t> component,
                              std::optional<size_t> actual, std::optional<size_t> expected) {
  return ForceFieldError::Evaluator{kind, atom_index, component, actual, expected, std::nullopt};
}

// An index at or past `limit`: the index as atom and actual value.
ForceFieldError index_error(Kind kind, uint64_t index, uint64_t limit) {
  return context_error(kind, index, {}, index, limit);
}

// Refuses NaN and both infinities, reporting the first bad component of the row.
std::expected<void, ForceFieldError> check_finite(const model::Point3D& row, size_t atom) {
  for (size_t k = 0; k < 3; ++k) {
    if (!std::isfinite(row[k]))
      return std::unexpected(context_error(Kind::NonFiniteCoordinate, atom, k, {}, {}));
  }
  return {};
}

}  // namespace

ForceFieldError force_field_error(MolecularForceFieldErrorKind kind) {
  return context_error(kind, {}, {}, {}, {});
}

ForceFieldError kernel_failure(ForceFieldKernelError error) {
  // The kind must be settled before `error` is moved into the result below.
  const Kind kind =
      error.is<ForceFieldKernelError::OptimizerBadTolerance>() ? Kind::InvalidTolerance : Kind::Kernel;
  // A bad tolerance is the minimiser's first (and only) tolerance option.
  const std::optional<size_t> component =
      kind == Kind::InvalidTolerance ? std::optional<size_t>(0) : std::nullopt;
  return ForceFieldError::Evaluator{kind,         std::nullopt,
                                    component,    std::nullopt,
                                    std::nullopt, ForceFieldErrorSource::Kernel{std::move(error)}};
}

std::expected<void, ForceFieldError> check_conformer_rows(std::span<const model::Point3D> rows,
                                                          size_t atoms) {
  // The count is tested first, so the atom index in a later coordinate error is valid for the
  // molecule.
  if (rows.size() != atoms) {
    return std::unexpected(context_error(Kind::CoordinateCount, {}, {}, rows.size(), atoms));
  }
  for (size_t a = 0; a < rows.size(); ++a) {
    if (auto ok = check_finite(rows[a], a); !ok) return ok;
  }
  return {};
}

// Rows and kernel live in one heap object, so the views into the rows stay valid when the returned
// object is moved. `ff` is not initialised here: it must come already initialised for as many
// points as there are rows, or evaluations fail. Views it brings along are replaced.
MolecularForceField MolecularForceField::adopt(std::vector<model::Point3D> rows, ForceField ff,
                                               uint64_t conformer_id, ForceFieldKind kind) {
  auto state = std::make_unique<State>();
  state->rows = std::move(rows);
  state->ff = std::move(ff);
  state->conformer_id = conformer_id;
  state->kind = kind;
  state->attach();
  return MolecularForceField(std::move(state));
}

// Rebuilds the views only; the kernel's point count and cache stay as they are, so the number of
// rows must not change after adoption.
void MolecularForceField::State::attach() {
  ff.positions.clear();
  for (auto& row : rows) ff.positions.emplace_back(row.data(), 3);
}

size_t MolecularForceField::atom_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->rows.size();
}

// Although const, this writes to the shared state: the views are rebuilt and terms may fill the
// distance cache. Two concurrent readers therefore need the lock as well.
std::expected<double, ForceFieldError> MolecularForceField::energy() const {
  std::lock_guard lock(state_->mutex);
  state_->attach();
  auto e = state_->ff.calc_energy();
  if (!e) return std::unexpected(kernel_failure(std::move(e.error())));
  return *e;
}

std::expected<std::vector<model::Point3D>, ForceFieldError> MolecularForceField::gradient(
    bool constrained) const {
  std::lock_guard lock(state_->mutex);
  state_->attach();
  // Starts at zero because the kernel adds to the list. Atom 2 ends up in entries 6, 7 and 8.
  std::vector<double> g(3 * state_->rows.size(), 0.0);
  if (auto ok = state_->ff.calc_grad(g, constrained); !ok)
    return std::unexpected(kernel_failure(std::move(ok.error())));
  std::vector<model::Point3D> out;
  out.reserve(state_->rows.size());
  for (size_t a = 0; a < state_->rows.size(); ++a) out.push_back({g[3 * a], g[3 * a + 1], g[3 * a + 2]});
  return out;
}

std::expected<ForceFieldMinimizeOutcome, ForceFieldError> MolecularForceField::minimize_with_params_(
    const ForceFieldMinimizeParams& params) {
  std::lock_guard lock(state_->mutex);
  state_->attach();
  ForceField& ff = state_->ff;
  // The outcome is examined only after the cache reset. A failed run leaves the rows as they were,
  // and without the reset the next energy() could read distances of an abandoned trial point.
  auto outcome = optimizer::bfgs_minimize(ff, params.max_iterations, params.force_tolerance);
  // The minimiser leaves distances of its last trial point in the cache.
  if (auto ok = ff.reset_distance_cache(); !ok) return std::unexpected(kernel_failure(std::move(ok.error())));
  if (!outcome) return std::unexpected(kernel_failure(std::move(outcome.error())));
  auto energy = ff.calc_energy();
  if (!energy) return std::unexpected(kernel_failure(std::move(energy.error())));
  return ForceFieldMinimizeOutcome{*energy, outcome->iterations, outcome->needs_more == 0};
}

std::expected<model::Point3D, ForceFieldError> MolecularForceField::position(uint64_t atom) const {
  std::lock_guard lock(state_->mutex);
  if (atom >= state_->rows.size())
    return std::unexpected(index_error(Kind::InvalidAtomIndex, atom, state_->rows.size()));
  return state_->rows[atom];
}

std::vector<model::Point3D> MolecularForceField::positions() const {
  std::lock_guard lock(state_->mutex);
  return state_->rows;
}

std::expected<void, ForceFieldError> MolecularForceField::set_positions(
    std::span<const model::Point3D> rows) {
  std::lock_guard lock(state_->mutex);
  if (auto ok = check_conformer_rows(rows, state_->rows.size()); !ok) return ok;
  // Placed after validation and before the copy, so any error leaves the old coordinates in place,
  // and the new ones never meet old distances.
  if (auto ok = state_->ff.reset_distance_cache(); !ok)
    return std::unexpected(kernel_failure(std::move(ok.error())));
  std::copy(rows.begin(), rows.end(), state_->rows.begin());
  return {};
}

std::expected<void, ForceFieldError> MolecularForceField::set_position(uint64_t atom,
                                                                       const model::Point3D& row) {
  std::lock_guard lock(state_->mutex);
  if (atom >= state_->rows.size())
    return std::unexpected(index_error(Kind::InvalidAtomIndex, atom, state_->rows.size()));
  if (auto ok = check_finite(row, atom); !ok) return ok;
  // Clears the whole cache although one atom moves; the distances of the others are computed again
  // on demand.
  if (auto ok = state_->ff.reset_distance_cache(); !ok)
    return std::unexpected(kernel_failure(std::move(ok.error())));
  state_->rows[atom] = row;
  return {};
}

std::vector<uint32_t> MolecularForceField::fixed_atoms() const {
  std::lock_guard lock(state_->mutex);
  return state_->ff.fixed_points;
}

// Replaces the whole list, unlike kernel initialisation, which appends; an empty list frees all
// atoms. All indices are tested before anything is stored, so a bad one keeps the previous list.
std::expected<void, ForceFieldError> MolecularForceField::set_fixed_atoms(std::span<const uint64_t> atoms) {
  std::lock_guard lock(state_->mutex);
  // Fixed points are 32-bit signed-range indices in the kernel.
  constexpr uint64_t kIndexLimit = 2147483647;
  for (uint64_t a : atoms) {
    if (a >= state_->rows.size())
      return std::unexpected(index_error(Kind::InvalidFixedAtom, a, state_->rows.size()));
    if (a > kIndexLimit) return std::unexpected(index_error(Kind::InvalidFixedAtom, a, kIndexLimit));
  }
  std::vector<uint32_t> fixed(atoms.begin(), atoms.end());
  // Sorting brings duplicates together for std::unique: 5, 2, 5 becomes 2, 5.
  std::ranges::sort(fixed);
  fixed.erase(std::unique(fixed.begin(), fixed.end()), fixed.end());
  state_->ff.fixed_points = std::move(fixed);
  return {};
}

}  // namespace brevantis::forcefield
