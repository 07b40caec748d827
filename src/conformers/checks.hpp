#pragma once

// The geometric tests an embedding iteration must pass: tetrahedral centres
// not flattened, chiral volumes of the right sign and size, no linear
// double-bond end, chiral atoms within their bounds, and the requested
// double-bond sense. Each reads only the first three coordinates of a point;
// false fails the iteration, an error the whole run.

#include <array>
#include <expected>
#include <optional>
#include <vector>

#include "conformers/bounds_matrix.hpp"
#include "conformers/conformers_errors.hpp"
#include "conformers/numeric.hpp"
#include "conformers/run_records.hpp"
#include "conformers/stereo_constraints.hpp"

namespace brevantis::conformers::generation {

using Point3 = std::array<double, 3>;

// The first three coordinates of a point; an index past the points or a
// point of fewer coordinates is an error.
std::expected<Point3, ConformerGenerationError> point3d_at(const numeric::Points& points, uint64_t index);

// Whether d and p lie on the same side of the plane through a, b and c, and
// both farther from it than `tolerance`.
bool same_side(const Point3& a, const Point3& b, const Point3& c, const Point3& d, const Point3& p,
               double tolerance);

// Whether the centre lies inside the tetrahedron of the set's four points.
std::expected<bool, ConformerGenerationError> center_in_volume(const numeric::Points& points,
                                                               const ChiralSet& set, double tolerance);

std::expected<bool, ConformerGenerationError> tetrahedral_volume_check(const numeric::Points& points,
                                                                       const std::vector<ChiralSet>& centres);
std::expected<bool, ConformerGenerationError> chiral_volume_check(const numeric::Points& points,
                                                                  const std::vector<ChiralSet>& sets);
std::expected<bool, ConformerGenerationError> linear_double_bond_check(
    const numeric::Points& points, const std::vector<DoubleBondEnd>& ends);
std::expected<bool, ConformerGenerationError> double_bond_stereo_check(
    const numeric::Points& points, const std::vector<StereoDoubleBond>& bonds);

// Volumes, distances among the chiral atoms, centres in their volumes, in
// that order: the cause of the first that fails, none when all pass.
std::expected<std::optional<EmbeddingFailureCause>, ConformerGenerationError> final_chirality_check(
    const numeric::Points& points, const std::vector<ChiralSet>& sets, const BoundsMatrix& bounds);

}  // namespace brevantis::conformers::generation
