#pragma once

// The chemistry every reader runs on the parts it read: by default hydrogen
// removal (which sanitizes as asked) or, without removal, sanitization with
// every step; a reader that needs another order names its steps, the stereo
// assignment among them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "hydrogens/chemistry_stage_stereo.hpp"
#include "hydrogens/hydrogens_errors.hpp"
#include "hydrogens/hydrogens_remove_params.hpp"
#include "kekulize/kekulize.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "model/topology/mapping.hpp"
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
  bool valences_known_valid = false;
  // No atom is a hydrogen.
  bool hydrogen_free = false;
  // Both of sanitization's clean-ups leave the topology as it is, without
  // error.
  bool cleanup_settled = false;
  // No atom or bond holds a computed property.
  bool rows_without_computed = false;
  // `ReadParts::rings` holds the symmetrized rings, with their families,
  // perceived on the topology as read.
  bool rings_perceived = false;
};

// The blocks of a molecule under construction, where the reader keeps them,
// and what it learnt about them.
struct ReadParts {
  model::TopologyBlock& topology;
  model::CoordinateBlock& coordinates;
  model::properties::MoleculeProperties& properties;
  ReadFacts facts{};
  // The reader's own slot for rings, when it keeps one: it may hold rings
  // perceived on the parts as read (see `ReadFacts::rings_perceived`), and
  // the removal leaves the rings its sanitization perceived there instead
  // of in the result (a ring record is not cheap to move); the stereo step
  // reads the rings there, perceiving them into it when it is empty.
  std::optional<rings::RingInfo>* rings = nullptr;
  // The rows of the query the molecule carries, aligned with the topology:
  // they follow every renumbering, and a hydrogen whose row states its own
  // predicate stays. Left empty if the removal hands no rows back.
  std::optional<model::query::QueryRows>* query = nullptr;
  // When given: receives the explicit valences the removal's sanitization
  // computes first, per atom, for a reader that keeps them in the atoms'
  // own valence cells.
  std::vector<int32_t>* explicit_valences = nullptr;
  // The reader's own slot for the valence table of the topology, when it
  // keeps one: the stereo step reads it (filling it when empty) and keeps it
  // in step with the hydrogens the assignment drops, instead of the table in
  // the result.
  std::optional<valence::ValenceCache>* valences = nullptr;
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
  // The stereo assignment as `stereo` says (`assign_read_stereo`), on the
  // valences and rings an earlier step perceived, or the reader's slots.
  Stereo,
  // Single-bond directions dropped, for a molecule left unperceived.
  ClearBondDirections,
  // Double-bond stereo from the coordinates the reader read
  // (`detect_drawn_bond_stereo`), its rings perceived into the reader's
  // slot when it keeps one. It changes only the stereo of bonds, so what the
  // reader learnt still holds after it.
  DetectBondStereo,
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
  // What the stereo step reads as its reader hands it over.
  StereoStepOptions stereo{};
};

// What the last perceiving step perceived on the final topology.
struct ChemistryStageResult {
  // Provided: an implied one clears the whole record, ring records and all,
  // before its members, which all set themselves, are made.
  ChemistryStageResult() noexcept {}
  // Back to what a new record holds, keeping the slots' places.
  void clear();

  std::optional<valence::ValenceCache> valences;
  // The rings sanitization perceived, or those the stereo step read.
  std::optional<rings::RingInfo> rings;
  // The symmetrized rings the removal's sanitization perceived, unless
  // they went to `ReadParts::rings`.
  std::optional<rings::RingInfo> removal_rings;
  // Whether `valences` is known to be the strict table of the final
  // topology (as `valence::update_property_cache(topology, true)` gives it).
  bool valences_strict = false;
  // From the rows handed over to those left, when the hydrogen removal
  // removed any: what a reader needs to place data given for the rows it read.
  std::optional<model::topology::TopologyMapping> removal_rows;
};

struct ChemistryStageFailure {
  std::variant<HydrogenError, sanitize::SanitizeError, model::properties::PropertyError, StereoStepError>
      step;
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
// The same into a record the caller keeps (cleared first), for a caller that
// hands the result on in a record of its own: a ring record is not cheap to
// move. On failure `perceived` is unspecified.
std::expected<void, ChemistryStageFailure> run_chemistry_stage_into(ReadParts parts,
                                                                    const ChemistryStageOptions& options,
                                                                    ChemistryStageResult& perceived);

}  // namespace brevantis::hydrogens
