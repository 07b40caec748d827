#pragma once

// The chemistry every reader runs on the parts it read: hydrogen removal
// (which sanitizes as asked) or, without removal, sanitization with every
// step. Readers then finish the stereo in their own way (the SMILES readers
// through `smiles::run_chemistry_stage`).

#include <expected>
#include <optional>
#include <variant>

#include "hydrogens/hydrogens_errors.hpp"
#include "hydrogens/hydrogens_remove_params.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "sanitize/sanitize_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::hydrogens {

// What a reader learnt about the blocks it read, which spares later steps
// work. A fact left false is found out again.
struct ReadFacts {
  // The lenient valence table of the topology is computed without failure:
  // every bond order has a defined valence, and every atom a valence list.
  bool lenient_table_succeeds = false;
  // No atom carries a chiral tag.
  bool untagged = false;
  // No atom is a hydrogen.
  bool hydrogen_free = false;
};

// The blocks of a molecule under construction, where the reader keeps them,
// and what it learnt about them.
struct ReadParts {
  model::TopologyBlock& topology;
  model::CoordinateBlock& coordinates;
  model::properties::MoleculeProperties& properties;
  ReadFacts facts{};
};

struct ChemistryStageOptions {
  // Removable explicit hydrogens are removed as `removal` says, sanitizing
  // when `sanitize` is set (which overrides `removal.sanitize`).
  bool remove_hs = true;
  bool sanitize = true;
  RemoveHsParams removal;
  // After sanitization without removal, the computed molecule properties are
  // cleared and the aromatic count is stored as "numArom" among them.
  bool record_aromatic_count = false;
};

// What the stage perceived on the final topology.
struct ChemistryStageResult {
  std::optional<valence::ValenceCache> valences;
  // The rings sanitization perceived.
  std::optional<rings::RingInfo> rings;
  // The symmetrized rings the removal's sanitization perceived.
  std::optional<rings::RingInfo> removal_rings;
};

struct ChemistryStageFailure {
  std::variant<HydrogenError, sanitize::SanitizeError, model::properties::PropertyError> step;
};

// One handler per kind of step error, for `std::visit` over a failure's
// step: each reader names the failure in its own error type.
template <class... Handler>
struct FailureHandlers : Handler... {
  using Handler::operator()...;
};

// On failure the blocks may be partly changed and are for the caller to drop.
std::expected<ChemistryStageResult, ChemistryStageFailure> run_chemistry_stage(
    ReadParts parts, const ChemistryStageOptions& options);

}  // namespace brevantis::hydrogens
