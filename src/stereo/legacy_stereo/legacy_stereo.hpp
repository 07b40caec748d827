#pragma once

// The legacy stereo assignment: R/S labels for tagged tetrahedral centres,
// Z/E/Any for double bonds from the direction flags of their single-bond
// neighbours, and, when cleaning, removal of marks that describe no real
// stereo element. Callers run it after perception; it never reads or writes
// the molecule-level "stereo done" mark.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"
#include "valence/valence_errors.hpp"
#include "model/topology.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"
#include "stereo/legacy_stereo/legacy_stereo_records.hpp"

namespace brevantis::stereo::legacy_stereo {

// What the ranking reads of a query's atom rows, given by callers working on
// a query; it only changes how hydrogens enter the ranking.
using QueryAtoms = std::optional<cip_ranks::CipQueryAtoms>;

// Runs the worker without query atoms or conformer.
std::expected<StereoAssignment, StereoError> assign_stereochemistry(model::TopologyBlock topology,
                                                                    const valence::ValenceCache& valences,
                                                                    const rings::RingInfo& rings,
                                                                    bool clean_it, bool flag_possible);

// Runs the worker with cleaning on. `families`, when given, are the
// symmetrized rings of the topology's graph, which the ring-stereo step then
// reads instead of perceiving them again.
std::expected<StereoAssignment, StereoError> assign_stereochemistry_cleaning(
    model::TopologyBlock topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    QueryAtoms query_atoms, std::optional<ConformerRef> conformer, bool flag_possible,
    const rings::RingInfo* families = nullptr);

// As `assign_stereochemistry_cleaning`, on a topology the caller keeps:
// assigned where it stands, the rings the run computes left for the caller
// to recompute. The valences it recomputes (an atom whose hydrogen went with
// its tag) are written into `valences`, the caller's table of the topology:
// left stale, the table would count that hydrogen as gone, and whatever
// reads counts from it (canonical ranking among them) would see another
// molecule. On failure the topology may be partly changed.
std::expected<void, StereoError> assign_stereochemistry_cleaning_in_place(
    model::TopologyBlock& topology, valence::ValenceCache& valences, const rings::RingInfo& rings,
    QueryAtoms query_atoms, std::optional<ConformerRef> conformer, bool flag_possible,
    const rings::RingInfo* families = nullptr);

// As `assign_stereochemistry`, keeping only the topology.
std::expected<model::TopologyBlock, StereoError> assign_stereochemistry_molecule(
    model::TopologyBlock topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    bool clean_it, bool flag_possible);

// The worker. `ring_slot` receives ring information computed on the way and,
// when filled, is preferred over `rings`; `updates` receives the valences
// recomputed. `families` are as for `assign_stereochemistry_cleaning`. On
// failure the topology may be partly changed.
std::expected<void, StereoError> assign_stereochemistry_impl(
    model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    QueryAtoms query_atoms, std::optional<ConformerRef> conformer, bool clean_it, bool flag_possible,
    std::optional<rings::RingInfo>& ring_slot, std::vector<ValenceFactUpdate>& updates,
    const rings::RingInfo* families = nullptr);

// The symmetrized rings that decide whether an amine nitrogen is held by its
// rings: the smallest rings keep one of several equal rings by atom order, so
// a bridgehead judged on them depends on that order, and the stereoisomer
// candidates, judged on the symmetrized rings, would disagree with reading.
// `given` are rings a caller guarantees; otherwise they are perceived on
// first need and kept in `perceived`.
struct HeldNitrogenRings {
  const rings::RingInfo* given = nullptr;
  std::optional<rings::RingInfo> perceived;

  // Provided rather than implied: every stereo run makes one, and an implied
  // constructor clears the whole ring record's room first.
  HeldNitrogenRings() noexcept {}
};

// Whether an atom can be a tetrahedral stereocentre, judged by its counted
// bonds, hydrogens and element. A nitrogen is judged on `rings` when they
// are symmetrized, else on `held` (perceived here when absent).
std::expected<bool, StereoError> is_chirality_possible(const model::TopologyBlock& topology,
                                                       const valence::ValenceCache& valences,
                                                       const rings::RingInfo& rings, size_t atom,
                                                       HeldNitrogenRings* held = nullptr);

// Writes each update into its atom's entries of `valences`; updates past the
// table's length are left out.
void apply_valence_updates(valence::ValenceCache& valences, std::span<const ValenceFactUpdate> updates);

// Drops wedges between untagged atoms and end-directions that no stereo
// double bond needs.
void clean_bond_directions(model::TopologyBlock& topology);

// Recomputes one atom's valences, updating its recorded valence facts.
std::expected<std::pair<int32_t, int32_t>, valence::ValenceError> recompute_atom_valences(
    model::TopologyBlock& topology, size_t atom);

// Sets `marked` for every bond of `atom` but `skip`.
void mark_other_bonds(const model::TopologyBlock& topology, AtomId atom, BondId skip,
                      std::vector<bool>& marked);

// The adjacency-row length of every atom.
std::vector<size_t> atom_degrees(const model::TopologyBlock& topology);

}  // namespace brevantis::stereo::legacy_stereo
