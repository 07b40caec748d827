#pragma once

// A persistent force-field evaluator: an owned copy of one conformer's
// coordinates and a kernel force field built once over it. Energies,
// gradients, edits, fixed atoms and minimisation act on the copy, never on
// the molecule it came from. Every action holds the evaluator's lock for
// its whole duration.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "forcefield/force_field.hpp"
#include "model/coordinates.hpp"

namespace brevantis::forcefield {

enum class ForceFieldKind : uint8_t { Uff, Mmff };

struct ForceFieldMinimizeParams {
  uint32_t max_iterations = 200;
  double force_tolerance = 1e-4;
  // Carried and shown; minimisation does not use it.
  double energy_tolerance = 1e-6;
};

struct ForceFieldMinimizeOutcome {
  double energy = 0.0;  // kcal/mol
  uint32_t iterations = 0;
  bool converged = false;
};

// A failure of `kind` with no context and no source.
ForceFieldError force_field_error(MolecularForceFieldErrorKind kind);
// Kernel errors: InvalidTolerance for a bad tolerance, Kernel otherwise.
ForceFieldError kernel_failure(ForceFieldKernelError error);

// The rows of `conformer` must be one per atom, each finite.
std::expected<void, ForceFieldError> check_conformer_rows(std::span<const model::Point3D> rows, size_t atoms);

class MolecularForceField {
 public:
  // Takes over the rows and a force field built over them (its points are
  // pointed at the evaluator's own rows before every action). The force
  // field must be initialised.
  static MolecularForceField adopt(std::vector<model::Point3D> rows, ForceField ff, uint64_t conformer_id,
                                   ForceFieldKind kind);

  ForceFieldKind kind() const { return state_->kind; }
  uint64_t conformer_id() const { return state_->conformer_id; }
  size_t atom_count() const;

  std::expected<double, ForceFieldError> energy() const;
  // One row per atom; `constrained` zeroes the rows of fixed atoms.
  std::expected<std::vector<model::Point3D>, ForceFieldError> gradient(bool constrained) const;
  // Fixed atoms do not move: their gradient rows are zero throughout.
  std::expected<ForceFieldMinimizeOutcome, ForceFieldError> minimize_with_params_(
      const ForceFieldMinimizeParams& params);

  std::expected<model::Point3D, ForceFieldError> position(uint64_t atom) const;
  std::vector<model::Point3D> positions() const;
  // Edits reset the whole distance cache, so the next energy sees them.
  std::expected<void, ForceFieldError> set_positions(std::span<const model::Point3D> rows);
  std::expected<void, ForceFieldError> set_position(uint64_t atom, const model::Point3D& row);

  std::vector<uint32_t> fixed_atoms() const;
  // Replaces the fixed-atom set (kept ascending, without repeats); every
  // index must name an atom.
  std::expected<void, ForceFieldError> set_fixed_atoms(std::span<const uint64_t> atoms);

 private:
  struct State {
    std::mutex mutex;
    std::vector<model::Point3D> rows;
    ForceField ff;
    uint64_t conformer_id = 0;
    ForceFieldKind kind = ForceFieldKind::Uff;

    // Points the views at the rows (the rows never move while the state
    // lives, but the views are renewed before each action all the same).
    void attach();
  };
  explicit MolecularForceField(std::unique_ptr<State> state) : state_(std::move(state)) {}
  std::unique_ptr<State> state_;
};

}  // namespace brevantis::forcefield
