#include <optional>
#include <string_view>
#include <utility>

#include "hydrogens/hydrogens_remove.hpp"
#include "rings/ring_info.hpp"
#include "sanitize/sanitize.hpp"
#include "valence/valence_cache.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/finalize_stereo.hpp"
#include "smiles/read/parse.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::operations {
namespace {

// Every defined sanitization step.
constexpr uint32_t kSanitizeAll = 0x0FFFFFFF;

// Hydrogen removal for construction: the defaults, with explicit-hydrogen
// counts updated on the neighbours, sanitizing as the caller asked.
hydrogens::RemoveHsParams construction_remove_hs(bool sanitize) {
  hydrogens::RemoveHsParams params;
  params.update_explicit_count = true;
  params.sanitize = sanitize;
  return params;
}

// What the chemistry stage perceived: the valences and rings for the
// derived cache, and the symmetrized rings hydrogen removal's sanitization
// found, which stereo finalisation reads rather than perceiving them again
// (read where the removal left them).
struct Perceived {
  std::optional<valence::ValenceCache> valences;
  std::optional<rings::RingInfo> rings;
  const rings::RingInfo* families = nullptr;
  // Provided: a defaulted one clears the whole record before its members,
  // which all set themselves, are made.
  Perceived() noexcept {}
};

std::expected<void, SmilesMoleculeError> sanitize(smiles::MoleculeParts& parts, Perceived& perceived) {
  auto outcome = sanitize::sanitize_mol(std::move(parts.topology), kSanitizeAll);
  if (!outcome) return std::unexpected(SmilesMoleculeError::Sanitize{std::move(outcome).error()});
  parts.topology = std::move(outcome->topology);
  // Property-store failures are construction faults, not sanitization ones.
  auto construction = [](model::properties::PropertyError e) {
    return std::unexpected(SmilesMoleculeError::Construction{OperationError::InvalidProperty{std::move(e)}});
  };
  if (auto r = parts.properties.props.clear_computed(); !r) return construction(std::move(r).error());
  if (outcome->aromatic_ring_count) {
    auto count = sanitize::num_arom_value(*outcome->aromatic_ring_count);
    if (!count) return std::unexpected(SmilesMoleculeError::Sanitize{std::move(count).error()});
    if (auto r = sanitize::set_num_arom_property(parts.properties, *count); !r) {
      return construction(std::move(r).error());
    }
  }
  perceived.valences = outcome->valences();
  perceived.rings = std::move(outcome->ring_info);
  return {};
}

// The conformer whose coordinates double-bond detection reads: the first 2D
// conformer, else the first 3D one.
std::optional<uint64_t> stereo_conformer(const model::CoordinateBlock& coordinates) {
  if (!coordinates.conformers_2d.empty()) return coordinates.conformers_2d.front().id;
  if (!coordinates.conformers_3d.empty()) return coordinates.conformers_3d.front().id;
  return std::nullopt;
}

}  // namespace

namespace {

// Stereo finalisation of the parts the chemistry stage left, and the
// molecule over them.
std::expected<Molecule, SmilesMoleculeError> finish_molecule(smiles::MoleculeParts& parts,
                                                             const smiles::SmilesParseParams& params,
                                                             Perceived& perceived) {
  const model::CoordinateBlock& coordinates = parts.coordinates;
  if (!coordinates.conformers_2d.empty() && !coordinates.conformers_3d.empty() &&
      !coordinates.source_conformer_order) {
    return std::unexpected(SmilesMoleculeError::Stereo{
        smiles::SmilesStereoError::Coordinates{model::CoordinateError::MissingSourceConformerOrder{}}});
  }
  const std::optional<uint64_t> conformer = stereo_conformer(coordinates);
  auto finalized = smiles::finalize_stereo::finalize_parsed_stereo_in_place(
      parts, params.sanitize, params.remove_hs, perceived.valences, perceived.rings, conformer.has_value(),
      conformer.value_or(0), perceived.families);
  if (!finalized) return std::unexpected(SmilesMoleculeError::Stereo{std::move(finalized).error()});

  return Molecule::from_taken_blocks(std::move(parts.topology), std::move(parts.coordinates),
                                     std::move(parts.properties), std::move(perceived.rings),
                                     std::move(perceived.valences));
}

}  // namespace

std::expected<Molecule, SmilesMoleculeError> Molecule::from_smiles_with_params(
    std::string_view text, const smiles::SmilesParseParams& params) {
  auto parsed = smiles::parse_smiles(text, params, /*run_pipeline=*/false);
  if (!parsed) return std::unexpected(SmilesMoleculeError::Parse{std::move(parsed).error()});
  // Worked on where the parser left it: the parts are large records.
  smiles::MoleculeParts& parts = *parsed;

  Perceived perceived;
  if (params.remove_hs) {
    // The blocks are edited where the parser left them, and the removal's
    // rings are read where it left them.
    hydrogens::RemovalResults removed;
    removed.input_lenient_table_succeeds = parts.lenient_table_succeeds;
    removed.input_untagged = parts.untagged;
    removed.input_hydrogen_free = parts.hydrogen_free;
    auto r = hydrogens::remove_hs_in_place(parts.topology, parts.coordinates, parts.properties,
                                           construction_remove_hs(params.sanitize), removed);
    if (!r) return std::unexpected(SmilesMoleculeError::Hydrogen{std::move(r).error()});
    perceived.valences = std::move(removed.valences);
    if (removed.ring_info) perceived.families = &*removed.ring_info;
    return finish_molecule(parts, params, perceived);
  }
  if (params.sanitize) {
    auto r = sanitize(parts, perceived);
    if (!r) return std::unexpected(std::move(r).error());
  }
  return finish_molecule(parts, params, perceived);
}

}  // namespace brevantis::operations
