/*
 * Runs the chemistry stage on a parsed molecule and restates its failures as parser errors. The
 * options come from the parse parameters and the coordinates, the stage edits the parts in place,
 * and a property left on the molecule can still refuse the result afterwards. An error can
 * therefore leave the parts changed.
 */
#include "smiles/read/parse_pipeline.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "diagnostics/try.hpp"
#include "smiles/read/chemistry_stage.hpp"

namespace brevantis::smiles {

namespace {

// The stage's failures in the parser's own words.
SmilesError parser_error(ChemistryStageFailure failure) {
  return std::visit(
      [](auto&& e) -> SmilesError {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, hydrogens::HydrogenError>) {
          return SmilesError::ParserRemoveHydrogens{std::move(e)};
        } else if constexpr (std::is_same_v<E, sanitize::SanitizeError>) {
          return SmilesError::ParserSanitize{std::move(e)};
        } else if constexpr (std::is_same_v<E, model::properties::PropertyError>) {
          return SmilesError::MoleculeProperty{std::move(e)};
        } else {
          // Each alternative not named above lands here, so a new failure type that is not about
          // stereo needs its own branch.
          return SmilesError::ParserStereo{std::move(e)};
        }
      },
      std::move(failure.step));
}

}  // namespace

std::expected<void, SmilesError> run_parse_pipeline(MoleculeParts& parts, const SmilesParseParams& params) {
  ChemistryStageOptions options = BV_TRY(stage_options_for(params, parts.coordinates));
  // A reaction template keeps no derived cache.
  options.valences_into_atoms = true;
  if (auto done = run_chemistry_stage(parts, options); !done)
    return std::unexpected(parser_error(std::move(done).error()));
  if (parts.properties.props.contains("_NeedsQueryScan"))
    return std::unexpected(
        SmilesError::UnsupportedCx{"CX atom-query completion requires the canonical QueryGraph"});
  return {};
}

}  // namespace brevantis::smiles
