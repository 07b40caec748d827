/*
 * Builds the working state of a tautomer run from a borrowed molecule view, and turns views or
 * candidates into shared, read-only owned records. Both source builders first obtain a valence
 * table through valence_snapshot and pass on its error before they clone the topology.
 * total_hydrogens reads such a table, and the lending functions hand ring families from one holder
 * to another only when the two topologies compare equal.
 */
#include "tautomers/candidate.hpp"

#include <utility>

#include "rings/ring_families.hpp"
#include "valence/valence.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::tautomers {

// Copies the caller's cache only when it is complete, and otherwise recomputes the whole table:
// one gap discards all of it. With three atoms and explicit valences {4, -1, 2}, the second entry
// forces the recomputation. A null cache takes the same path.
std::expected<valence::ValenceCache, TautomerRunError> valence_snapshot(const model::TopologyBlock& topology,
                                                                         const valence::ValenceCache* cache) {
  const size_t n = topology.atom_count();
  bool complete = cache != nullptr && cache->explicit_valence.size() == n && cache->implicit_hydrogens.size() == n;
  for (size_t i = 0; complete && i < n; ++i) {
    if (cache->explicit_valence[i] < 0) complete = false;
    // A negative count is accepted on a no_implicit atom, because total_hydrogens returns before
    // it would read that entry.
    if (!topology.atoms()[i].properties.no_implicit && cache->implicit_hydrogens[i] < 0) complete = false;
  }
  if (complete) return *cache;
  auto computed = valence::update_property_cache(topology, false);
  if (!computed) return std::unexpected(TautomerRunError::Valence{std::move(computed).error()});
  return std::move(*computed);
}

// Adds the explicit hydrogens to the cached implicit ones: 1 explicit and 2 cached give 3, while
// the same atom with no_implicit set gives 1 without touching the cache.
std::expected<int64_t, TautomerRunError> total_hydrogens(const model::TopologyBlock& topology,
                                                         const valence::ValenceCache& valences, size_t atom) {
  const size_t n = topology.atom_count();
  if (atom >= n) {
    return std::unexpected(TautomerRunError::Valence{valence::ValenceError::AtomOutOfRange{AtomId(atom), n}});
  }
  const model::Atom& a = topology.atoms()[atom];
  int64_t total = a.properties.explicit_hydrogens;
  if (a.properties.no_implicit) return total;
  const size_t id = a.id.value;
  // The cache is indexed by the atom's stored id, not by the position passed in. A negative entry
  // means "not computed" and must become an error, or it would lower the sum.
  if (id >= valences.implicit_hydrogens.size() || valences.implicit_hydrogens[id] < 0) {
    return std::unexpected(
        TautomerRunError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{a.id}});
  }
  return total + valences.implicit_hydrogens[id];
}

namespace {

// A null coordinates, ring_info or valences pointer leaves that member of the new record as it was
// default-made; topology and properties are required.
std::shared_ptr<const OwnedTautomerMolecule> own(const model::TopologyBlock& topology,
                                                 const model::CoordinateBlock* coordinates,
                                                 const model::properties::MoleculeProperties& properties,
                                                 const rings::RingInfo* ring_info,
                                                 const valence::ValenceCache* valences) {
  auto out = std::make_shared<OwnedTautomerMolecule>();
  if (ring_info != nullptr) out->ring_info = *ring_info;
  out->topology = topology.clone();
  if (coordinates != nullptr) out->coordinates = *coordinates;
  out->properties = properties.clone();
  if (valences != nullptr) out->valences = *valences;
  return out;
}

}  // namespace

std::shared_ptr<const OwnedTautomerMolecule> TautomerMoleculeView::to_owned() const {
  return own(*topology, coordinates, *properties, ring_info, valences);
}

// The candidate's own coordinates win over the fallback, which may be null when neither exists.
std::shared_ptr<const OwnedTautomerMolecule> owned_candidate(
    const TautomerCandidate& c, const model::CoordinateBlock* fallback_coordinates) {
  return own(c.topology, c.coordinates ? &*c.coordinates : fallback_coordinates, c.properties, &c.ring_info,
             &c.valences);
}

// Guarantees ring families in the result: the view's rings are reused only if they hold them,
// otherwise a ring search runs and may fail. Coordinates are not copied, so owned_candidate relies
// on its fallback for them.
std::expected<TautomerCandidate, TautomerRunError> prepare_source_candidate(const TautomerMoleculeView& source) {
  TautomerCandidate c;
  auto valences = valence_snapshot(*source.topology, source.valences);
  if (!valences) return std::unexpected(std::move(valences).error());
  c.valences = std::move(*valences);
  if (source.ring_info != nullptr && holds_ring_families(*source.ring_info)) {
    c.ring_info = *source.ring_info;
  } else {
    auto found = rings::ring_info_with_families(*source.topology, false);
    if (!found) return std::unexpected(TautomerRunError::Rings{std::move(found).error()});
    c.ring_info = std::move(*found);
  }
  c.topology = source.topology->clone();
  c.properties = source.properties->clone();
  return c;
}

// Takes the view's rings as they stand, with or without families, and runs no ring search, so only
// the valence step can return an error.
std::expected<TautomerCandidate, TautomerRunError> materialize_source_candidate(const TautomerMoleculeView& source) {
  TautomerCandidate c;
  auto valences = valence_snapshot(*source.topology, source.valences);
  if (!valences) return std::unexpected(std::move(valences).error());
  c.valences = std::move(*valences);
  if (source.ring_info != nullptr) c.ring_info = *source.ring_info;
  c.topology = source.topology->clone();
  c.properties = source.properties->clone();
  // Set even when the source has no coordinates: the empty block counts as present, so
  // owned_candidate will not use its fallback.
  c.coordinates = source.coordinates ? *source.coordinates : model::CoordinateBlock{};
  return c;
}

// Ring data belongs to the graph it was found on, hence the topology comparison first. Success
// does not promise families: when neither side holds them, live_rings is left unchanged and the
// call still succeeds.
std::expected<void, TautomerRunError> lend_ring_cache(const model::TopologyBlock& live_topology,
                                                      rings::RingInfo& live_rings,
                                                      const model::TopologyBlock& lent_topology,
                                                      const rings::RingInfo* lent_rings) {
  if (!(live_topology == lent_topology)) return std::unexpected(TautomerRunError::ScoreCacheTargetMismatch{});
  if (!holds_ring_families(live_rings) && lent_rings != nullptr && holds_ring_families(*lent_rings)) {
    live_rings = *lent_rings;
  }
  return {};
}

std::expected<void, TautomerRunError> reborrow(std::string_view live_key, TautomerCandidate& live,
                                               std::string_view lent_key, const TautomerCandidate& lent) {
  // The string comparison rejects a mismatch before the topologies are compared; equal keys alone
  // do not suffice, as lend_ring_cache still checks the graphs.
  if (live_key != lent_key) return std::unexpected(TautomerRunError::ScoreCacheTargetMismatch{});
  return lend_ring_cache(live.topology, live.ring_info, lent.topology, &lent.ring_info);
}

}  // namespace brevantis::tautomers
