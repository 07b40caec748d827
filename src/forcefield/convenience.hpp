#pragma once

// Minimising every conformer of a molecule with one force-field template
// whose terms do not depend on the coordinates they are evaluated at:
// serially, or on worker lanes that each own a copy of the template.

#include <array>
#include <cstdint>
#include <exception>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include "forcefield/force_field.hpp"

namespace brevantis::forcefield::convenience {

struct ConformerInput {
  std::span<std::array<double, 3>> coordinates;  // written in place
  uint64_t conformer_id = 0;                     // reported in errors
};

struct ResultSlot {
  double energy = 0.0;
  uint32_t needs_more = 0;
  bool operator==(const ResultSlot&) const = default;
};

// One lane's end: success, its first error, or the fault of a worker that
// ended abnormally, kept to be raised again in the caller.
using LaneOutcome = std::variant<std::monostate, SerialOptimizationError, std::exception_ptr>;

// The lanes themselves: `threads` (at least 1) capped at the number of
// conformers, conformer i on lane i mod that count, one thread per lane.
// `atoms` 0 disables the row-count check. The template is consumed.
std::expected<std::vector<LaneOutcome>, SerialOptimizationError> run_lanes(
    ForceField tmpl, std::span<const ConformerInput> conformers, std::span<ResultSlot> slots, size_t atoms,
    uint32_t max_iterations, uint32_t threads);

// The whole run; a single lane works in the caller's thread. The first failing
// lane, in lane order, decides the outcome; a worker's fault is rethrown
// here. Conformers of other lanes are optimised all the same.
std::expected<void, SerialOptimizationError> optimize_molecule_confs(
    ForceField tmpl, std::span<const ConformerInput> conformers, std::span<ResultSlot> slots, size_t atoms,
    uint32_t max_iterations, uint32_t threads);

}  // namespace brevantis::forcefield::convenience
