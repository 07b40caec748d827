#pragma once

// The chemistry every reader runs on the parts it read: by default hydrogen
// removal (which sanitizes as asked) or, without removal, sanitization with
// every step; a reader that needs another order names its steps. Readers
// then finish the stereo in their own way (the SMILES readers through
// `smiles::run_chemistry_stage`).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>

#include "hydrogens/hydrogens_errors.hpp"
#include "hydrogens/hydrogens_remove_params.hpp"
#include "kekulize/kekulize.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "sanitize/sanitize_errors.hpp"
#include "sanitize/sanitize_operations.hpp"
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

// One step of the stage.
enum class ChemistryStep : uint8_t {
  // Sanitization's clean-up alone.
  Cleanup,
  // Removable explicit hydrogens are removed as `removal` says, sanitizing
  // when `sanitize` is set (which overrides `removal.sanitize`).
  RemoveHydrogens,
  // Sanitization with the operations `sanitize_operations` names.
  Sanitize,
};

struct ChemistryStageOptions {
  // Without `steps`: removal when `remove_hs` is set, else sanitization when
  // `sanitize` is set.
  bool remove_hs = true;
  bool sanitize = true;
  RemoveHsParams removal;
  // The steps in the order they run, instead of those the flags above choose.
  std::span<const ChemistryStep> steps{};
  uint32_t sanitize_operations = sanitize::SanitizeOperations::kAllBits;
  // The query's bonds, for kekulization in sanitization.
  kekulize::QueryBonds query_bonds{};
  // After sanitization without removal, the computed molecule properties are
  // cleared and the aromatic count is stored as "numArom" among them.
  bool record_aromatic_count = false;
};

// What the last perceiving step perceived on the final topology.
struct ChemistryStageResult {
  std::optional<valence::ValenceCache> valences;
  // The rings sanitization perceived.
  std::optional<rings::RingInfo> rings;
  // The symmetrized rings the removal's sanitization perceived.
  std::optional<rings::RingInfo> removal_rings;
};

struct ChemistryStageFailure {
  std::variant<HydrogenError, sanitize::SanitizeError, model::properties::PropertyError> step;
  // The position of the failed step in the sequence that ran.
  size_t step_index = 0;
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
