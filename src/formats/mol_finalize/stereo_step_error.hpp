#pragma once

// A failure of the chemistry stage's stereo step in the terms the MOL and
// Mol2 readers report a failed step of their chemistry.

#include "formats/mol_read/mol_read_errors.hpp"
#include "hydrogens/hydrogens_errors.hpp"

namespace brevantis::formats::mol_finalize {

// Each wrapped failure as the step of the same kind would report it; the
// checks of the step's own inputs as the stereo step.
mol_read::MolProcessingError stereo_step_processing_error(hydrogens::StereoStepError error);

}  // namespace brevantis::formats::mol_finalize
