/*
 * Builds a Molecule from SMILES text by parsing it into parts, running the chemistry stage on
 * those parts in place, and moving the parts together with the perceived rings and valences into
 * the result. Each step returns at its first failure, reported as a parse, hydrogen, sanitize,
 * construction or stereo error according to where it arose.
 */
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/chemistry_stage.hpp"
#include "smiles/read/parse.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::operations {
namespace {

// The chemistry stage's failures by stage; property-store failures are
// construction faults, not sanitization ones.
SmilesMoleculeError construction_error(smiles::ChemistryStageFailure failure) {
  return std::visit(
      [](auto&& e) -> SmilesMoleculeError {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, hydrogens::HydrogenError>) {
          return SmilesMoleculeError::Hydrogen{std::move(e)};
        } else if constexpr (std::is_same_v<E, sanitize::SanitizeError>) {
          return SmilesMoleculeError::Sanitize{std::move(e)};
        } else if constexpr (std::is_same_v<E, model::properties::PropertyError>) {
          return SmilesMoleculeError::Construction{OperationError::InvalidProperty{std::move(e)}};
        } else {
          // The catch-all: an alternative not named above ends up here, so a failure type added to
          // the variant needs its own branch unless it is a stereo one.
          return SmilesMoleculeError::Stereo{std::move(e)};
        }
      },
      std::move(failure.step));
}

}  // namespace

std::expected<Molecule, SmilesMoleculeError> Molecule::from_smiles_with_params(
    std::string_view text, const smiles::SmilesParseParams& params) {
  // The parser's own pipeline stays off because the chemistry stage is run separately below.
  auto parsed = smiles::parse_smiles(text, params, /*run_pipeline=*/false);
  if (!parsed) return std::unexpected(SmilesMoleculeError::Parse{std::move(parsed).error()});
  // Worked on where the parser left it: the parts are large records.
  smiles::MoleculeParts& parts = *parsed;

  // This reads the parsed coordinates, so it has to come before they are moved out; a failure here
  // counts as a parse error.
  auto options = smiles::stage_options_for(params, parts.coordinates);
  if (!options) return std::unexpected(SmilesMoleculeError::Parse{std::move(options).error()});
  auto perceived = smiles::run_chemistry_stage(parts, *options);
  if (!perceived) return std::unexpected(construction_error(std::move(perceived).error()));
  return Molecule::from_taken_blocks(std::move(parts.topology), std::move(parts.coordinates),
                                     std::move(parts.properties), std::move(perceived->rings),
                                     std::move(perceived->valences));
}

}  // namespace brevantis::operations
