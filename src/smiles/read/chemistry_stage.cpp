#include "smiles/read/chemistry_stage.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "model/topology_field_rows.hpp"
#include "smiles/read/finalize_stereo.hpp"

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
  const size_t n = std::min({atoms.size(), valences.explicit_valence.size(), valences.implicit_hydrogens.size()});
  for (size_t i = 0; i < n; ++i) {
    atoms[i].properties.source_valence_facts = {static_cast<int8_t>(valences.explicit_valence[i]),
                                                static_cast<int8_t>(valences.implicit_hydrogens[i])};
  }
  auto closed = std::move(rows).close();
  if (!closed) fatal("storing valences broke a topology invariant: " + closed.error().message());
  parts.topology = std::move(*closed);
}

// The stage into `perceived`, which the caller holds.
std::expected<void, ChemistryStageFailure> run_chemistry_stage_into(MoleculeParts& parts,
                                                                    const ChemistryStageOptions& options,
                                                                    hydrogens::ChemistryStageResult& perceived) {
  hydrogens::ChemistryStageOptions chemistry;
  chemistry.remove_hs = options.remove_hs;
  chemistry.sanitize = options.sanitize;
  chemistry.removal.update_explicit_count = true;
  chemistry.record_aromatic_count = true;
  if (auto r = hydrogens::run_chemistry_stage_into({parts.topology, parts.coordinates, parts.properties}, chemistry,
                                                   perceived);
      !r) {
    return std::visit([](auto&& e) { return fail(std::move(e)); }, std::move(r).error().step);
  }

  const model::CoordinateBlock& coordinates = parts.coordinates;
  if (options.require_source_conformer_order && !coordinates.conformers_2d.empty() &&
      !coordinates.conformers_3d.empty() && !coordinates.source_conformer_order) {
    return fail(SmilesStereoError::Coordinates{model::CoordinateError::MissingSourceConformerOrder{}});
  }
  // The stereo assignment reads the symmetrized rings the removal found
  // instead of perceiving them again.
  const rings::RingInfo* families = perceived.removal_rings ? &*perceived.removal_rings : nullptr;
  auto finalized = finalize_stereo::finalize_parsed_stereo_in_place(
      parts, options.sanitize, options.remove_hs, perceived.valences, perceived.rings,
      options.stereo_conformer.has_value(), options.stereo_conformer.value_or(0), families);
  if (!finalized) return fail(std::move(finalized).error());

  if (options.valences_into_atoms && perceived.valences) store_valences_in_atoms(parts, *perceived.valences);
  return {};
}

}  // namespace

std::expected<hydrogens::ChemistryStageResult, ChemistryStageFailure> run_chemistry_stage(
    MoleculeParts& parts, const ChemistryStageOptions& options) {
  // Built where it is returned, every return naming it: the stage fills it
  // in place, and a ring record is not cheap to move.
  std::expected<hydrogens::ChemistryStageResult, ChemistryStageFailure> result(std::in_place);
  if (auto r = run_chemistry_stage_into(parts, options, *result); !r) result = std::unexpected(std::move(r).error());
  return result;
}

}  // namespace brevantis::smiles
