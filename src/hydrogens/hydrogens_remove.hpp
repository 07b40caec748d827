#pragma once
// Removing hydrogen atoms: selected hydrogens become counts on their
// neighbours, keeping the chirality, double-bond stereo, direction marks,
// isotope records and substance-group membership they carried. All rows go
// in one topology edit; coordinates and SDF property lists follow the
// mapping of the edit.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "hydrogens/hydrogens_errors.hpp"
#include "hydrogens/hydrogens_remove_params.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "model/topology/mapping.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::hydrogens {

// A removal's mapping from input to output rows. While no atom has gone it
// is the identity over the input's counts and its rows are not built: most
// molecules lose no atom, and most callers never read the mapping.
class RemovalMapping {
 public:
  static RemovalMapping identity(size_t atom_count, size_t bond_count) {
    return RemovalMapping(atom_count, bond_count, std::nullopt);
  }
  explicit RemovalMapping(model::topology::TopologyMapping rows)
      : RemovalMapping(0, 0, std::optional(std::move(rows))) {}

  bool is_identity() const { return !rows_; }
  // The rows, built where they are the identity's.
  model::topology::TopologyMapping rows() const&;
  operator model::topology::TopologyMapping() &&;
  // Applying this mapping, then `next`.
  void then(RemovalMapping next);

 private:
  RemovalMapping(size_t atom_count, size_t bond_count, std::optional<model::topology::TopologyMapping> rows)
      : atom_count_(atom_count), bond_count_(bond_count), rows_(std::move(rows)) {}

  size_t atom_count_;
  size_t bond_count_;
  std::optional<model::topology::TopologyMapping> rows_;
};

// What a removal leaves beside the blocks it edits, with what its caller
// knows of the input.
struct RemovalResults {
  // Set by a caller that knows both clean-ups leave the input topology as
  // it is without error (as `sanitize::sanitized_topology` tells it); it
  // spares the sanitization the clean-ups when no atom is removed. The
  // call clears it.
  bool input_cleanup_settled = false;
  // Set by a caller that knows no atom or bond of the input holds a
  // computed property (as `sanitize::CleanupOutcome::rows_without_computed`
  // tells it); the sanitization of a pass that removes no atom then does
  // not look for them. The call clears it.
  bool input_rows_without_computed = false;
  // Set by a caller that knows the lenient valence table of the input
  // topology is computed without failure (as a successful
  // `sanitize::sanitized_topology` of the same elements, charges and bond
  // orders tells it); a pass that needs the table only for its possible
  // failure then does not look. The call clears it.
  bool input_valences_known_valid = false;
  // Set by a caller whose `input_rings` ring perception made from the input
  // topology (as `rings::find_ring_families` leaves them); the sanitization
  // then reads them as rings it perceived itself. The call clears it.
  bool input_rings_perceived = false;
  // Set by a caller that knows no atom of the input is a hydrogen; the
  // pass then selects nothing without looking at the atoms. The call
  // clears it.
  bool input_hydrogen_free = false;
  // When given: receives the explicit valences the last pass's sanitization
  // first computes, per output atom (as
  // `sanitize::SanitizeTargets::first_explicit_valences`); left as it is
  // when that pass does not sanitize.
  std::vector<int32_t>* first_explicit_valences = nullptr;
  // From the input indices to the output indices, over both passes.
  RemovalMapping mapping = RemovalMapping::identity(0, 0);
  // The query rows aligned with the output topology; none without a query.
  std::optional<model::query::QueryRows> query_state;
  std::vector<HydrogenWarning> warnings;
  // Explicit valence and implicit hydrogens per output atom, as the last
  // pass left them.
  valence::ValenceCache valences;
  // The rings the last pass's sanitization perceived on the output graph;
  // none when it did not sanitize. They go to `rings_into` instead when it
  // is given (and this slot stays empty).
  std::optional<rings::RingInfo> ring_info;
  // When given: the caller's own slot for the rings above, which may hold
  // the call's `input_rings`: the rings then stay where they lie instead of
  // being moved out and in again (a ring record is not cheap to move).
  std::optional<rings::RingInfo>* rings_into = nullptr;
  std::optional<rings::RingInfo>& rings_slot() { return rings_into != nullptr ? *rings_into : ring_info; }
  // Whether `valences` is the strict table of the output topology, as
  // `valence::update_property_cache(topology, true)` would give it: the last
  // pass's sanitization ended with that table and nothing changed after it.
  bool valences_strict = false;
};

// A removal's output: the edited blocks and what it left beside them.
struct HydrogenRemovalOutput : RemovalResults {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
};

// Takes the blocks over; on failure they are dropped. `query`, the query the
// molecule carries, must align with the topology; its rows follow every
// edit, and a hydrogen whose row states its own predicate stays unless
// `remove_with_query` is set. `input_rings`, the symmetrized rings of the
// input's graph when the caller has perceived them, serve the sanitization
// when no atom is removed, which leaves the graph as it was; the
// sanitization may take the record over, so the caller must not read it
// afterwards.
std::expected<HydrogenRemovalOutput, HydrogenError> remove_hs(
    model::TopologyBlock topology, model::CoordinateBlock coordinates, model::properties::MoleculeProperties properties,
    const RemoveHsParams& params, const model::query::QueryGraph* query = nullptr,
    rings::RingInfo* input_rings = nullptr);

// `remove_hs` on blocks the caller keeps, which are edited where they lie
// (they are not cheap to move); the rest of the output goes to `results`.
// On failure the blocks are left unspecified, for the caller to drop.
std::expected<void, HydrogenError> remove_hs_in_place(
    model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
    model::properties::MoleculeProperties& properties, const RemoveHsParams& params, RemovalResults& results,
    const model::query::QueryGraph* query = nullptr, rings::RingInfo* input_rings = nullptr);

// Whether keeping the rows of an unchanged molecule of `atom_count` atoms
// (`subset_rows` through the identity) succeeds and leaves `coordinates` as
// they are: the conformer order names each stored conformer once and every
// conformer has exactly one row per atom. Then the rows need not be copied.
bool identity_keeps_coordinates(const model::CoordinateBlock& coordinates, size_t atom_count);

// Applying `first`, then `second`.
model::topology::TopologyMapping compose_mappings(const model::topology::TopologyMapping& first,
                                                  const model::topology::TopologyMapping& second);

// The atom's bonds whose flag is set, in adjacency order, into `out`.
void active_bonds(const model::Adjacency& adjacency, std::span<const uint8_t> bond_flags, size_t atom,
                  std::vector<BondId>& out);

// A chiral atom without `no_implicit` left with two or more explicit
// hydrogens gets none, and its valences recomputed leniently into
// `valences`. Returns whether any atom was reset.
std::expected<bool, HydrogenError> reset_chiral_explicit_hydrogens(model::TopologyBlock& topology,
                                                                   valence::ValenceCache& valences);

}  // namespace brevantis::hydrogens
