#pragma once
// What is chemically wrong with a molecule, found without sanitizing it:
// every atom with an impossible valence and a molecule that cannot be
// kekulized, each with the step that found it. Sanitization stops at the
// first such fault; this goes on and reports them all. The molecule is only
// read.

#include <cstdint>
#include <expected>
#include <vector>

#include "kekulize/kekulize_errors.hpp"
#include "model/topology.hpp"
#include "sanitize/sanitize_errors.hpp"
#include "sanitize/sanitize_stage.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::sanitize {

struct ChemistryProblem {
  // Properties or Kekulize.
  SanitizeStage operation = SanitizeStage::None;
  kekulize::KekulizeValenceError error;
};

void debug_fmt(DebugWriter& w, const ChemistryProblem& p);

// Only the Cleanup, Properties and Kekulize bits of `operations` count.
// Valence problems come in atom order, then the kekulization problem. A
// failure that is no chemistry problem (a broken property list, a fault of
// the clean-up) ends the inspection with the pipeline's error.
std::expected<std::vector<ChemistryProblem>, SanitizeError> detect_chemistry_problems(
    const model::TopologyBlock& topology, uint32_t operations);

}  // namespace brevantis::sanitize
