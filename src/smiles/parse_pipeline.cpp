/*
 * Fails every call with a Model error, leaving the parts and parameters untouched.
 */
#include "smiles/parse_pipeline.hpp"

namespace brevantis::smiles {

std::expected<void, SmilesError> run_parse_pipeline(MoleculeParts&, const SmilesParseParams&) {
  return std::unexpected(SmilesError::Model{"the SMILES parse pipeline is not available"});
}

}  // namespace brevantis::smiles
