#pragma once

// Terms that hold points inside flat-bottomed wells: distances between two
// points and angles at a centre point. Each term carries a whole list of
// constraints and evaluates them in order.

#include <cstdint>
#include <vector>

#include "forcefield/force_field.hpp"

namespace brevantis::forcefield {

struct DistanceConstraint {
  double min_len = 0.0;  // angstroms
  double max_len = 0.0;
  double force_constant = 0.0;
  uint32_t first = 0;
  uint32_t second = 0;
};

struct AngleConstraint {
  double min_angle = 0.0;  // degrees
  double max_angle = 0.0;
  double force_constant = 0.0;
  uint32_t first = 0;
  uint32_t centre = 0;
  uint32_t third = 0;
};

// E = k/2 (d - bound)^2 outside [min_len, max_len]. Indices are checked
// against the point count at every evaluation.
class DistanceConstraintTerm final : public ForceFieldContrib {
 public:
  std::vector<DistanceConstraint> constraints;

  DistanceConstraintTerm() = default;
  explicit DistanceConstraintTerm(std::vector<DistanceConstraint> list) : constraints(std::move(list)) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

// E = k (theta - bound)^2 in degrees outside [min_angle, max_angle]; three
// coordinates per point. It never fails: its builders keep indices in range.
class AngleConstraintTerm final : public ForceFieldContrib {
 public:
  std::vector<AngleConstraint> constraints;

  AngleConstraintTerm() = default;
  explicit AngleConstraintTerm(std::vector<AngleConstraint> list) : constraints(std::move(list)) {}
  std::expected<double, ForceFieldKernelError> energy(const EvaluationContext& ctx) const override;
  std::expected<void, ForceFieldKernelError> gradient(const EvaluationContext& ctx,
                                                      std::span<double> grad) const override;
  std::unique_ptr<ForceFieldContrib> clone_box() const override;
};

}  // namespace brevantis::forcefield
