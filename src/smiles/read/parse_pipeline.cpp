#include "smiles/read/parse_pipeline.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "hydrogens/hydrogens_remove.hpp"
#include "rings/ring_info.hpp"
#include "sanitize/sanitize.hpp"
#include "valence/valence_cache.hpp"
#include "model/topology_field_rows.hpp"
#include "smiles/read/finalize_stereo.hpp"
#include "smiles/read/finalize_stereo_conformers.hpp"
#include "support/fatal.hpp"
#include "support/try.hpp"

namespace brevantis::smiles {

namespace {

// Every defined sanitization step.
constexpr uint32_t kSanitizeAll = 0x0FFFFFFF;

// Hydrogen removal or sanitization, as the options ask; fills the valence and
// ring slots with what the step perceived.
std::expected<void, SmilesError> run_chemistry(MoleculeParts& parts, const SmilesParseParams& params,
                                               std::optional<valence::ValenceCache>& valences,
                                               std::optional<rings::RingInfo>& rings) {
  if (params.remove_hs) {
    hydrogens::RemoveHsParams removal;
    removal.update_explicit_count = true;
    removal.sanitize = params.sanitize;
    hydrogens::RemovalResults removed;
    removed.input_lenient_table_succeeds = parts.lenient_table_succeeds;
    removed.input_untagged = parts.untagged;
    removed.input_hydrogen_free = parts.hydrogen_free;
    // The word described the parsed rows, which the removal changes.
    parts.lenient_table_succeeds = false;
    auto r =
        hydrogens::remove_hs_in_place(parts.topology, parts.coordinates, parts.properties, removal, removed);
    if (!r) return std::unexpected(SmilesError::ParserRemoveHydrogens{std::move(r).error()});
    valences = std::move(removed.valences);
    return {};
  }
  if (!params.sanitize) return {};
  parts.lenient_table_succeeds = false;
  auto outcome = sanitize::sanitize_mol(std::move(parts.topology), kSanitizeAll);
  if (!outcome) return std::unexpected(SmilesError::ParserSanitize{std::move(outcome).error()});
  if (auto r = parts.properties.props.clear_computed(); !r)
    return std::unexpected(SmilesError::MoleculeProperty{std::move(r.error())});
  if (outcome->aromatic_ring_count) {
    auto count = sanitize::num_arom_value(*outcome->aromatic_ring_count);
    if (!count) return std::unexpected(SmilesError::ParserSanitize{std::move(count).error()});
    if (auto r = set_computed_int_property(parts.properties, sanitize::kNumAromKey, *count); !r)
      return std::unexpected(SmilesError::MoleculeProperty{std::move(r.error())});
  }
  valences = outcome->valences();
  rings = std::move(outcome->ring_info);
  parts.topology = std::move(outcome->topology);
  return {};
}

}  // namespace

std::expected<void, SmilesError> run_parse_pipeline(MoleculeParts& parts, const SmilesParseParams& params) {
  const StereoConformerChoice choice = BV_TRY(select_stereo_conformer(parts.coordinates));
  const std::optional<uint64_t> conformer = choice.requested_id();

  std::optional<valence::ValenceCache> valences;
  std::optional<rings::RingInfo> rings;
  BV_TRY(run_chemistry(parts, params, valences, rings));

  auto finalized = finalize_stereo::finalize_parsed_stereo_in_place(
      parts, params.sanitize, params.remove_hs, valences, rings, conformer.has_value(), conformer.value_or(0));
  if (!finalized) return std::unexpected(SmilesError::ParserStereo{std::move(finalized).error()});

  if (valences) {
    // Only atom fields change, so the adjacency carries over.
    model::TopologyFieldRows rows(std::move(parts.topology));
    std::vector<model::Atom>& atoms = rows.atoms();
    const size_t n =
        std::min({atoms.size(), valences->explicit_valence.size(), valences->implicit_hydrogens.size()});
    for (size_t i = 0; i < n; ++i) {
      atoms[i].properties.source_valence_facts = {static_cast<int8_t>(valences->explicit_valence[i]),
                                                  static_cast<int8_t>(valences->implicit_hydrogens[i])};
    }
    auto closed = std::move(rows).close();
    if (!closed) fatal("stereo clean-up broke a topology invariant: " + closed.error().message());
    parts.topology = std::move(*closed);
  }
  if (parts.properties.props.contains("_NeedsQueryScan"))
    return std::unexpected(
        SmilesError::UnsupportedCx{"CX atom-query completion requires the canonical QueryGraph"});
  return {};
}

}  // namespace brevantis::smiles
