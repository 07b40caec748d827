#pragma once

// The chemistry that turns what the SMILES reader found into a molecule: the
// readers' chemistry stage (`hydrogens::run_chemistry_stage`: hydrogen
// removal that updates the neighbours' explicit counts, or sanitization that
// records "numArom", then the stereo step on what they perceived).
// The operations layer's SMILES construction and the reaction-template
// reader both run it; the options say where they differ.

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

#include "hydrogens/chemistry_stage.hpp"
#include "hydrogens/hydrogens_errors.hpp"
#include "model/properties/property_errors.hpp"
#include "rings/ring_info.hpp"
#include "sanitize/sanitize_errors.hpp"
#include "smiles/finalize_stereo_errors.hpp"
#include "smiles/read/molecule_parts.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/smiles_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::smiles {

struct ChemistryStageOptions {
  // Removable explicit hydrogens are removed; the removal sanitizes when
  // `sanitize` is set.
  bool remove_hs = true;
  // Without removal: sanitization with every step.
  bool sanitize = true;
  // The conformer whose coordinates double-bond detection reads.
  std::optional<uint64_t> stereo_conformer;
  // The perceived valences also go into the atoms' own valence cells: for a
  // reaction template, which keeps no derived cache.
  bool valences_into_atoms = false;
};

// The step that failed, with its own error; each caller reports it in its
// own error type.
struct ChemistryStageFailure {
  std::variant<hydrogens::HydrogenError, sanitize::SanitizeError, model::properties::PropertyError,
               SmilesStereoError>
      step;
};

// The options both roads from SMILES text to a molecule (the operations
// layer's and the parser's own pipeline) run the stage with for `params`:
// double-bond detection reads the first flat conformer, else the first real
// 3D one.
std::expected<ChemistryStageOptions, SmilesError> stage_options_for(
    const SmilesParseParams& params, const model::CoordinateBlock& coordinates);

// On failure the parts may be partly changed and are for the caller to drop.
// What the stage perceived (valences and rings) is the derived cache of the
// new molecule.
std::expected<hydrogens::ChemistryStageResult, ChemistryStageFailure> run_chemistry_stage(
    MoleculeParts& parts, const ChemistryStageOptions& options);

}  // namespace brevantis::smiles
