#pragma once

// A fixed, cheap 2D layout for benchmark molecules: the atoms on a circle.
// It stands in for a real drawing so that a benchmark times the MOL writer
// or reader and not the layout, while wedges are still chosen from it.

#include <cmath>
#include <cstddef>

#include "model/coordinates.hpp"

namespace brevantis::bench {

inline model::CoordinateBlock circle_layout(size_t atom_count) {
  model::Conformer2D circle;
  circle.coords.reserve(atom_count);
  for (size_t i = 0; i < atom_count; ++i) {
    const double angle = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(atom_count);
    circle.coords.push_back({5.0 * std::cos(angle), 5.0 * std::sin(angle)});
  }
  model::CoordinateBlock layout;
  layout.conformers_2d.push_back(std::move(circle));
  return layout;
}

}  // namespace brevantis::bench
