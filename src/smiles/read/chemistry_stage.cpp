#include "smiles/read/chemistry_stage.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "hydrogens/hydrogens_remove.hpp"
#include "model/topology_field_rows.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "smiles/read/finalize_stereo.hpp"
#include "support/fatal.hpp"

namespace brevantis::smiles {

namespace {

using Failure = std::unexpected<ChemistryStageFailure>;

template <class E>
Failure fail(E error) {
  return Failure(ChemistryStageFailure{std::move(error)});
}

// Sanitization with every step, its aromatic count stored as "numArom"
// among the computed properties, which it clears first.
std::expected<void, ChemistryStageFailure> sanitize_parts(MoleculeParts& parts, ChemistryStageResult& perceived) {
  auto outcome = sanitize::sanitize_mol(std::move(parts.topology), sanitize::SanitizeOperations::kAllBits);
  if (!outcome) return fail(std::move(outcome).error());
  parts.topology = std::move(outcome->topology);
  if (auto r = parts.properties.props.clear_computed(); !r) return fail(std::move(r).error());
  if (outcome->aromatic_ring_count) {
    auto count = sanitize::num_arom_value(*outcome->aromatic_ring_count);
    if (!count) return fail(std::move(count).error());
    if (auto r = sanitize::set_num_arom_property(parts.properties, *count); !r) return fail(std::move(r).error());
  }
  perceived.valences = outcome->valences();
  perceived.rings = std::move(outcome->ring_info);
  return {};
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

}  // namespace

std::expected<ChemistryStageResult, ChemistryStageFailure> run_chemistry_stage(
    MoleculeParts& parts, const ChemistryStageOptions& options) {
  ChemistryStageResult perceived;
  // Read where the removal leaves them: the stereo assignment takes the
  // symmetrized rings its sanitization found instead of perceiving them again.
  hydrogens::RemovalResults removed;
  const rings::RingInfo* families = nullptr;
  if (options.remove_hs) {
    hydrogens::RemoveHsParams removal;
    removal.update_explicit_count = true;
    removal.sanitize = options.sanitize;
    removed.input_lenient_table_succeeds = parts.lenient_table_succeeds;
    removed.input_untagged = parts.untagged;
    removed.input_hydrogen_free = parts.hydrogen_free;
    // The word described the parsed rows, which the removal changes.
    parts.lenient_table_succeeds = false;
    auto r = hydrogens::remove_hs_in_place(parts.topology, parts.coordinates, parts.properties, removal, removed);
    if (!r) return fail(std::move(r).error());
    perceived.valences = std::move(removed.valences);
    if (removed.ring_info) families = &*removed.ring_info;
  } else if (options.sanitize) {
    parts.lenient_table_succeeds = false;
    if (auto r = sanitize_parts(parts, perceived); !r) return std::unexpected(std::move(r).error());
  }

  const model::CoordinateBlock& coordinates = parts.coordinates;
  if (options.require_source_conformer_order && !coordinates.conformers_2d.empty() &&
      !coordinates.conformers_3d.empty() && !coordinates.source_conformer_order) {
    return fail(SmilesStereoError::Coordinates{model::CoordinateError::MissingSourceConformerOrder{}});
  }
  auto finalized = finalize_stereo::finalize_parsed_stereo_in_place(
      parts, options.sanitize, options.remove_hs, perceived.valences, perceived.rings,
      options.stereo_conformer.has_value(), options.stereo_conformer.value_or(0), families);
  if (!finalized) return fail(std::move(finalized).error());

  if (options.valences_into_atoms && perceived.valences) store_valences_in_atoms(parts, *perceived.valences);
  return perceived;
}

}  // namespace brevantis::smiles
