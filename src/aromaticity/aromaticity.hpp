#pragma once

// Aromaticity perception: the model dispatcher, the perception core shared
// by the Standard and Simple models and the SetAromaticity step, and the Mdl
// variant.

#include <cstddef>
#include <cstdint>
#include <expected>

#include "aromaticity/aromaticity_donors.hpp"
#include "aromaticity/aromaticity_errors.hpp"
#include "aromaticity/aromaticity_model.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence.hpp"
#include "model/topology.hpp"

namespace brevantis::aromaticity {

// The perceived copy and the number of aromatic rings found. Only aromatic
// flags and bond orders differ from the input (and, under Mmff94, the
// explicit hydrogens of aromatic heteroatoms).
struct AromaticityResult {
  model::TopologyBlock topology;
  uint64_t aromatic_ring_count = 0;
};

// The checks every model runs on the ring information before it starts.
std::expected<void, AromaticityError> check_ring_info(valence::TopologyRef topology, const rings::RingInfo& rings);

// The perception core. A `max_ring_size` of 0 means no limit; without
// `valences` a strict property cache is computed.
std::expected<AromaticityResult, AromaticityError> perceive_aromaticity(
    model::TopologyBlock topology, const rings::RingInfo& rings, size_t min_ring_size, size_t max_ring_size,
    bool fused, QueryBondRows query_bonds, const valence::ValenceCache* valences);

// Runs the model on a copy of the topology and checks the copy's shape and
// ring count.
std::expected<AromaticityResult, AromaticityError> assign_aromaticity(
    const model::TopologyBlock& topology, const rings::RingInfo& rings, AromaticityModel model,
    QueryBondRows query_bonds = std::nullopt, const valence::ValenceCache* valences = nullptr);

// What the caller of the SetAromaticity step knows of its ring information.
enum class RingRecordFit : uint8_t {
  // Nothing: the record is checked as every model checks it (check_ring_info).
  Unknown,
  // Ring perception made it from this topology, and no atom or bond has been
  // added or removed since: the check, which reads only the record's shape
  // against the atom and bond counts, cannot fail, so it is left out; and
  // each ring's bond row lists the bond joining its atoms k and k + 1 at k,
  // as perception writes it, so that is not checked either.
  PerceivedHere,
};

// The SetAromaticity step: the Standard perception with the shape and count
// checks of the dispatcher, on the caller's block, which holds the result;
// the aromatic ring count is returned. On failure the block is unspecified.
std::expected<uint64_t, AromaticityError> set_aromaticity_in_place(model::TopologyBlock& topology,
                                                                   const rings::RingInfo& rings,
                                                                   const valence::ValenceCache* valences,
                                                                   QueryBondRows query_bonds = std::nullopt,
                                                                   RingRecordFit fit = RingRecordFit::Unknown);

// The same on a block taken over, returned with the count.
std::expected<AromaticityResult, AromaticityError> set_aromaticity_step(
    model::TopologyBlock topology, const rings::RingInfo& rings, const valence::ValenceCache* valences,
    QueryBondRows query_bonds = std::nullopt);

}  // namespace brevantis::aromaticity
