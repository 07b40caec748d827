#pragma once

// One molecule as the tautomer engine holds it, and the read-only view that
// callbacks, scorers and the key writer receive.

#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "tautomers/tautomer_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::tautomers {

struct TautomerCandidate {
  rings::RingInfo ring_info;
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::properties::MoleculeProperties properties;
  // Explicit valence and implicit hydrogen count per atom; a negative
  // implicit count is not computed.
  valence::ValenceCache valences;
  // The source candidate has none (views show the source's coordinates);
  // every engine-made tautomer has an empty block.
  std::optional<model::CoordinateBlock> coordinates;

  TautomerCandidate clone() const { return *this; }
};

// Deep copies of what a view shows, in one shared record that lives on
// after the molecule it was copied from is gone.
struct OwnedTautomerMolecule {
  std::optional<rings::RingInfo> ring_info;
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  std::optional<valence::ValenceCache> valences;
};

// Borrowed parts of one molecule. `ring_info` is a slot that scoring may fill
// with the ring families it perceives, for the holder to keep.
struct TautomerMoleculeView {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const model::properties::MoleculeProperties* properties = nullptr;
  rings::RingInfo* ring_info = nullptr;
  const valence::ValenceCache* valences = nullptr;

  static TautomerMoleculeView of(TautomerCandidate& c, const model::CoordinateBlock* fallback_coordinates) {
    return {&c.topology, c.coordinates ? &*c.coordinates : fallback_coordinates, &c.properties, &c.ring_info,
            &c.valences};
  }

  // The view itself is not changed; absent parts stay absent (no
  // coordinates give an empty block).
  std::shared_ptr<const OwnedTautomerMolecule> to_owned() const;
};

// The owned copy of a candidate as a view of it would show it.
std::shared_ptr<const OwnedTautomerMolecule> owned_candidate(
    const TautomerCandidate& candidate, const model::CoordinateBlock* fallback_coordinates);

// The molecule's own valence lists when they are complete (one entry per
// atom, explicit values not negative, an implicit count for every atom that
// may have implicit hydrogens); else both computed leniently.
std::expected<valence::ValenceCache, TautomerRunError> valence_snapshot(const model::TopologyBlock& topology,
                                                                         const valence::ValenceCache* cache);

// The total hydrogen count of an atom: explicit plus, unless it takes no
// implicit hydrogens, the cached implicit count (which must be present).
std::expected<int64_t, TautomerRunError> total_hydrogens(const model::TopologyBlock& topology,
                                                         const valence::ValenceCache& valences, size_t atom);

// A ring slot holding the ring families scoring and the engine retain.
inline bool holds_ring_families(const rings::RingInfo& info) {
  return info.initialized && info.find_type == rings::RingFindType::SymmetrizedSssr;
}

// Ring families perceived on a molecule lent to a callback or scorer are
// kept by the live molecule it was lent from, when that lacks them; nothing
// else flows back. The two must be the same graph.
std::expected<void, TautomerRunError> lend_ring_cache(const model::TopologyBlock& live_topology,
                                                      rings::RingInfo& live_rings,
                                                      const model::TopologyBlock& lent_topology,
                                                      const rings::RingInfo* lent_rings);

// Takes back a snapshot lent as the entry keyed `lent_key`: the key and the
// graph must be the live entry's, whose ring slot then takes the snapshot's
// ring families as `lend_ring_cache` does.
std::expected<void, TautomerRunError> reborrow(std::string_view live_key, TautomerCandidate& live,
                                               std::string_view lent_key, const TautomerCandidate& lent);

// The source's candidate: valence snapshot, ring families (the source's own
// when it holds them), copies of topology and properties, no coordinates.
std::expected<TautomerCandidate, TautomerRunError> prepare_source_candidate(const TautomerMoleculeView& source);

// The source itself as a candidate: coordinates kept, ring information
// copied (empty when it has none).
std::expected<TautomerCandidate, TautomerRunError> materialize_source_candidate(const TautomerMoleculeView& source);

}  // namespace brevantis::tautomers
