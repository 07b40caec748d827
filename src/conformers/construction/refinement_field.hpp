#pragma once

// The force fields of the 3D refinement, built from the 3D copies of an
// embedded conformer, its bounds matrix and the fragment's `EtkdgDetails`:
// the refinement field (torsions, impropers, bond and 1-3 distances, linear
// angles, bounds of every other pair) and the smaller planarity field.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "conformers/bounds_matrix.hpp"
#include "conformers/conformers_errors.hpp"
#include "conformers/construction/pair_set.hpp"
#include "conformers/etkdg_details.hpp"
#include "conformers/numeric.hpp"
#include "forcefield/constraints.hpp"
#include "forcefield/force_field.hpp"

namespace brevantis::conformers::construction {

// The refinement field over `copies` (three coordinates per point, n
// points, which must outlive the field), not yet initialised. Without basic
// knowledge it holds no improper or linear-angle terms and every 1-3 pair
// is held at its current length. The caller has checked the details and
// that the bounds matrix has dimension n.
std::expected<forcefield::ForceField, CrystalForceFieldError> construct_3d_force_field(
    const BoundsMatrix& bounds, numeric::Points& copies, uint64_t n, const EtkdgDetails& details,
    bool basic_knowledge = true);

// The planarity field: the improper terms and the linear angles (force
// constant 10), initialised with the fixed points.
std::expected<forcefield::ForceField, ConformerOptimizerError> construct_3d_improper_force_field(
    numeric::Points& copies, uint64_t n, const EtkdgDetails& details, std::span<const uint64_t> fixed_points);

// One term per central bond, the first torsion about a bond winning; marks
// each torsion's 1-4 pair visited.
std::expected<void, CrystalForceFieldError> add_experimental_torsion_terms(forcefield::ForceField& ff,
                                                                           const EtkdgDetails& details,
                                                                           PairSet& visited, uint64_t n);

// Three inversion terms per record, one about each pair of the centre's
// neighbours; sets the centre's flag.
std::expected<void, CrystalForceFieldError> add_improper_terms(forcefield::ForceField& ff,
                                                               std::span<const ImproperAtoms> records,
                                                               std::vector<uint8_t>& centre_flags);

// Every bond held at its current length within 0.01.
std::expected<std::vector<forcefield::DistanceConstraint>, CrystalForceFieldError> one_two_distance_terms(
    uint64_t n, std::span<const std::array<int32_t, 2>> bonds, PairSet& visited,
    const numeric::Points& copies);

struct OneThreeTerms {
  std::vector<forcefield::AngleConstraint> angles;
  std::vector<forcefield::DistanceConstraint> distances;
};

// Linear angles (when switched on) held at 179-180 degrees; the 1-3 pair of
// an angle at an improper centre within its bounds, any other at its
// current length within 0.01.
std::expected<OneThreeTerms, CrystalForceFieldError> one_three_terms(
    uint64_t n, std::span<const DetailsAngle> angles, PairSet& visited, const numeric::Points& copies,
    const std::vector<uint8_t>& centre_flags, bool linear_angles, const BoundsMatrix& bounds);

// Every pair not yet visited within its bounds, pairs of two constrained
// atoms at their current distance.
std::expected<std::vector<forcefield::DistanceConstraint>, CrystalForceFieldError> long_range_distance_terms(
    uint64_t n, const EtkdgDetails& details, const PairSet& visited, const numeric::Points& copies,
    const BoundsMatrix& bounds);

}  // namespace brevantis::conformers::construction
