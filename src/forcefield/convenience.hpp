#pragma once

// Minimising every conformer of a molecule with one force-field template
// whose terms do not depend on the coordinates they are evaluated at:
// serially, or on worker lanes that each own a copy of the template. Terms
// chosen by geometry (pairs within a distance) come from a callback, built
// afresh for each conformer.

#include <array>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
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

// The terms that depend on where the points are, chosen from one geometry;
// appended after the template's own. Lanes call it at once, so it only reads
// what it shares. A geometry that allows no choice (points on top of each
// other) fails that conformer's initialisation.
using GeometryTerms =
    std::function<std::expected<std::vector<std::unique_ptr<ForceFieldContrib>>, ForceFieldKernelError>(
        std::span<const std::span<double>> positions)>;

// One lane's end: success, its first error, or the fault of a worker that
// ended abnormally, kept to be raised again in the caller.
using LaneOutcome = std::variant<std::monostate, SerialOptimizationError, std::exception_ptr>;

// The lanes themselves: `threads` (at least 1) capped at the number of
// conformers, conformer i on lane i mod that count, one thread per lane.
// `atoms` 0 disables the row-count check. The template is consumed. With
// `geometry_terms`, each conformer is minimised with the terms chosen from
// its own starting coordinates, and its energy is taken with the terms
// chosen again from its minimised coordinates, so that the energy reported
// is the one an evaluation of the returned geometry gives.
std::expected<std::vector<LaneOutcome>, SerialOptimizationError> run_lanes(
    ForceField tmpl, std::span<const ConformerInput> conformers, std::span<ResultSlot> slots, size_t atoms,
    uint32_t max_iterations, uint32_t threads, const GeometryTerms& geometry_terms = {});

// The whole run; a single lane works in the caller's thread. The first failing
// lane, in lane order, decides the outcome; a worker's fault is rethrown
// here. Conformers of other lanes are optimised all the same.
std::expected<void, SerialOptimizationError> optimize_molecule_confs(
    ForceField tmpl, std::span<const ConformerInput> conformers, std::span<ResultSlot> slots, size_t atoms,
    uint32_t max_iterations, uint32_t threads, const GeometryTerms& geometry_terms = {});

}  // namespace brevantis::forcefield::convenience
