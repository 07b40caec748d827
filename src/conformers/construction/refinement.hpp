#pragma once

// The 3D refinement of embedded coordinates under chemical knowledge:
// experimental torsions, planar sp2 centres, linear angles, bond and 1-3
// distances and the bounds of every other pair.

#include <expected>

#include "conformers/bounds_matrix.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/errors_fwd.hpp"
#include "conformers/etkdg_details.hpp"
#include "conformers/numeric.hpp"

namespace brevantis::conformers::construction {

// Minimises the first three coordinates of `points` under the refinement
// force field and checks the planarity of the improper centres; true when
// the check passed or was not made. `details` may be null.
std::expected<bool, ConformerGenerationError> refine_3d_coordinates(numeric::Points& points,
                                                                   const BoundsMatrix& bounds,
                                                                   const EtkdgDetails* details,
                                                                   const EmbedParams& params);

}  // namespace brevantis::conformers::construction
