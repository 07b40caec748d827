#include "smiles/read/chemistry_stage.hpp"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/topology_field_rows.hpp"
#include "smiles/read/finalize_stereo.hpp"
#include "smiles/read/finalize_stereo_conformers.hpp"

namespace brevantis::smiles {

namespace {

using Failure = std::unexpected<ChemistryStageFailure>;

template <class E>
Failure fail(E error) {
  return Failure(ChemistryStageFailure{std::move(error)});
}

// Each atom's explicit valence and implicit hydrogen count, as signed bytes
// of their low eight bits.
void store_valences_in_atoms(MoleculeParts& parts, const valence::ValenceCache& valences) {
  // Only atom fields change, so the adjacency carries over.
  model::TopologyFieldRows rows(std::move(parts.topology));
  std::vector<model::Atom>& atoms = rows.atoms();
  const size_t n =
      std::min({atoms.size(), valences.explicit_valence.size(), valences.implicit_hydrogens.size()});
  for (size_t i = 0; i < n; ++i) {
    atoms[i].properties.source_valence_facts = {static_cast<int8_t>(valences.explicit_valence[i]),
                                                static_cast<int8_t>(valences.implicit_hydrogens[i])};
  }
  auto closed = std::move(rows).close();
  if (!closed) fatal("storing valences broke a topology invariant: " + closed.error().message());
  parts.topology = std::move(*closed);
}

// The steps for the parse options: the stereo is assigned on what removal
// or sanitization perceived; a molecule neither perceives keeps no bond
// direction.
std::span<const hydrogens::ChemistryStep> steps_for(const ChemistryStageOptions& options) {
  using Step = hydrogens::ChemistryStep;
  static constexpr Step kRemoval[] = {Step::RemoveHydrogens, Step::Stereo};
  static constexpr Step kSanitization[] = {Step::Sanitize, Step::Stereo};
  static constexpr Step kUnperceived[] = {Step::ClearBondDirections};
  if (options.remove_hs) return kRemoval;
  if (options.sanitize) return kSanitization;
  return kUnperceived;
}

// The stage into `perceived`, which the caller holds.
std::expected<void, ChemistryStageFailure> run_chemistry_stage_into(
    MoleculeParts& parts, const ChemistryStageOptions& options, hydrogens::ChemistryStageResult& perceived) {
  hydrogens::ChemistryStageOptions chemistry;
  chemistry.steps = steps_for(options);
  chemistry.sanitize = options.sanitize;
  chemistry.removal.update_explicit_count = true;
  chemistry.record_aromatic_count = true;
  // SMILES alone writes double-bond stereo as the directions of the
  // neighbouring single bonds, which the parser flags for the stereo step to
  // read (from the chosen conformer when the text brings coordinates);
  // readers of a drawing detected theirs in a step of their own.
  chemistry.stereo.detect_flagged_double_bonds = true;
  chemistry.stereo.detection_conformer = options.stereo_conformer;
  if (auto r = hydrogens::run_chemistry_stage_into({parts.topology, parts.coordinates, parts.properties},
                                                   chemistry, perceived);
      !r) {
    return std::visit(
        hydrogens::FailureHandlers{
            [](hydrogens::StereoStepError&& e) { return fail(smiles_stereo_error(std::move(e))); },
            [](auto&& e) { return fail(std::move(e)); },
        },
        std::move(r).error().step);
  }
  if (options.valences_into_atoms && perceived.valences) store_valences_in_atoms(parts, *perceived.valences);
  return {};
}

}  // namespace

std::expected<ChemistryStageOptions, SmilesError> stage_options_for(
    const SmilesParseParams& params, const model::CoordinateBlock& coordinates) {
  const StereoConformerChoice choice = BV_TRY(select_stereo_conformer(coordinates));
  ChemistryStageOptions options;
  options.remove_hs = params.remove_hs;
  options.sanitize = params.sanitize;
  options.stereo_conformer = choice.requested_id();
  return options;
}

std::expected<hydrogens::ChemistryStageResult, ChemistryStageFailure> run_chemistry_stage(
    MoleculeParts& parts, const ChemistryStageOptions& options) {
  // Built where it is returned, every return naming it: the stage fills it
  // in place, and a ring record is not cheap to move.
  std::expected<hydrogens::ChemistryStageResult, ChemistryStageFailure> result(std::in_place);
  if (auto r = run_chemistry_stage_into(parts, options, *result); !r)
    result = std::unexpected(std::move(r).error());
  return result;
}

}  // namespace brevantis::smiles
