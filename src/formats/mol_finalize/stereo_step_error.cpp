/*
 * Translates an error of the stereo step into the error type of the MOL readers by visiting its
 * variant and moving the wrapped failure into the matching alternative.
 */
#include "formats/mol_finalize/stereo_step_error.hpp"

#include <utility>
#include <variant>

#include "hydrogens/chemistry_stage.hpp"
#include "model/coordinate_errors.hpp"
#include "model/properties/property_errors.hpp"
#include "rings/ring_errors.hpp"
#include "stereo/double_stereo/double_bond_errors.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::formats::mol_finalize {

mol_read::MolProcessingError stereo_step_processing_error(hydrogens::StereoStepError error) {
  using Step = hydrogens::StereoStepError;
  using Out = mol_read::MolProcessingError;
  // The six typed handlers win over the generic one for their own alternatives. Whatever else the
  // variant holds, an alternative added later included, reaches the last handler, which ignores
  // its argument and moves the whole error, so the detail is kept under StereoStep.
  return std::visit(hydrogens::FailureHandlers{
                        [](Step::Properties& v) { return Out{Out::MoleculeProperty{std::move(v._0)}}; },
                        [](Step::Coordinates& v) { return Out{Out::Coordinates{std::move(v._0)}}; },
                        [](Step::Directions& v) { return Out{Out::DoubleBondStereo{std::move(v._0)}}; },
                        [](Step::Assignment& v) { return Out{Out::LegacyStereo{std::move(v._0)}}; },
                        [](Step::Rings& v) { return Out{Out::Rings{std::move(v._0)}}; },
                        [](Step::Valence& v) { return Out{Out::Valence{std::move(v._0)}}; },
                        [&error](auto&) { return Out{Out::StereoStep{std::move(error)}}; },
                    },
                    error.var);
}

}  // namespace brevantis::formats::mol_finalize
