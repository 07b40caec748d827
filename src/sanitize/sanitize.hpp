#pragma once
// The sanitization pipeline: turns a topology as read or built into a
// perceived one. The selected steps always run in one fixed order; the first
// failing step ends the run with an error naming it. The caller's topology is
// never changed: the pipeline owns the block it works on and returns the
// result as a new value.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kekulize/kekulize.hpp"
#include "model/codes.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "sanitize/sanitize_errors.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::sanitize {

struct SanitizeOutcome {
  // Holds `block` and nothing else yet, for the steps to fill in. Only the
  // members' own constructors run: nothing is zeroed first.
  explicit SanitizeOutcome(model::TopologyBlock&& block) : topology(std::move(block)) {}

  // Present only when SetAromaticity ran.
  std::optional<uint64_t> aromatic_ring_count;
  // Present when a step needed ring information.
  std::optional<rings::RingInfo> ring_info;
  model::TopologyBlock topology;
  // Exactly one of the two valence tables is present: the final strict one
  // when PROPERTIES was asked for, else the lenient working table.
  std::optional<valence::ValenceCache> strict_valences;
  std::optional<valence::ValenceCache> lenient_valences;

  // Whichever table is present.
  const valence::ValenceCache& valences() const { return strict_valences ? *strict_valences : *lenient_valences; }
};

// Where a sanitization leaves its results: the block the steps work on and
// the slots of what they find, all held by the caller. `sanitize_mol` aims
// them at its outcome; a caller with records of its own aims them there, so
// that nothing is moved once the steps are done.
struct SanitizeTargets {
  model::TopologyBlock& topology;
  std::optional<uint64_t>& aromatic_ring_count;
  std::optional<rings::RingInfo>& ring_info;
  std::optional<valence::ValenceCache>& strict_valences;
  std::optional<valence::ValenceCache>& lenient_valences;
  // When given: receives the explicit valence of every atom (its own value,
  // not an 8-bit cell) as the steps first compute them, on the topology the
  // clean-ups leave.
  std::vector<int32_t>* first_explicit_valences = nullptr;
  // Set by a caller that knows no atom or bond holds a computed property
  // (as a clean-up-only `sanitized_topology` tells it): clearing them, the
  // first step, then has nothing to do and is not looked at.
  bool rows_without_computed = false;
};

// One bit per atom position (bit i of word i / 64), limiting the atoms that
// AdjustHs may change.
struct AromaticAtomMask {
  std::vector<uint64_t> words;

  static AromaticAtomMask new_(size_t atom_count) {
    return AromaticAtomMask{std::vector<uint64_t>((atom_count + 63) / 64, 0)};
  }
  void set(size_t atom) { words[atom / 64] |= uint64_t{1} << (atom % 64); }
  bool test(size_t atom) const {
    return atom / 64 < words.size() && (words[atom / 64] >> (atom % 64) & 1) != 0;
  }
  bool operator==(const AromaticAtomMask&) const = default;
};

// Runs the steps selected by `operations` (undefined bits are ignored) on the
// topology it is given.
std::expected<SanitizeOutcome, SanitizeError> sanitize_mol(model::TopologyBlock topology, uint32_t operations,
                                                           kekulize::QueryBonds query_bonds = std::nullopt);

// `sanitize_mol` for a caller that holds the symmetrized rings (with their
// families) of this topology's graph: kekulization takes them instead of
// perceiving the same rings again, unless the clean-up steps changed which
// bonds are edges of the ring graph or the record does not fit the topology.
// The outcome is the one `sanitize_mol` gives.
std::expected<SanitizeOutcome, SanitizeError> sanitize_mol_with_rings(model::TopologyBlock topology,
                                                                      uint32_t operations,
                                                                      kekulize::QueryBonds query_bonds,
                                                                      rings::RingInfo rings);

// `sanitize_mol` run in the caller's storage: the steps work on
// `targets.topology` and fill the other slots, which are emptied first, as
// the outcome's members would be filled. `known_rings`, when given, is taken
// as `sanitize_mol_with_rings` takes its rings (and may then be left moved
// from); `known_rings_perceived` says ring perception made them from the
// topology as handed over, so that they are read as the steps' own rings
// are. `known_rings` may be the record `targets.ring_info` holds: taken, it
// stays there; left, it is dropped as that slot is emptied. On failure the
// block is unspecified, for the caller to drop.
std::expected<void, SanitizeError> sanitize_in_place(const SanitizeTargets& targets, uint32_t operations,
                                                     kekulize::QueryBonds query_bonds,
                                                     rings::RingInfo* known_rings = nullptr,
                                                     bool known_rings_perceived = false);

// `sanitize_mol` on a copy of the caller's topology, without query bonds.
std::expected<SanitizeOutcome, SanitizeError> sanitize_topology(const model::TopologyBlock& topology,
                                                                uint32_t operations);

// Sets the bit of every aromatic atom and of both ends of every aromatic
// bond; bits already set stay set. The mask must cover every atom.
void mark_aromatic_atoms(const model::TopologyBlock& topology, AromaticAtomMask& mask);

// The strict property cache of the topology.
std::expected<valence::ValenceCache, SanitizeError> refresh_property_cache(const model::TopologyBlock& topology);

// The per-atom hybridization the atropisomer clean-up reads: `perceived` (the
// list this run's SetHybridization step produced) when it matches the atoms,
// the atoms' own values when they are set, else values perceived on a copy.
std::expected<std::vector<model::Hybridization>, SanitizeError> atropisomer_hybridizations(
    const model::TopologyBlock& topology, const std::vector<model::Hybridization>* perceived);

// The fixed perception pass of tautomer work. Updates all four arguments; on
// failure they hold what the steps before the failing one left.
std::expected<void, SanitizeError> sanitize_for_tautomer(model::TopologyBlock& topology,
                                                         model::properties::MoleculeProperties& properties,
                                                         valence::ValenceCache& valences, rings::RingInfo& ring_info);

// The aromatic ring count as the molecule property stores it; 2^31 or more
// is refused as an aromaticity failure.
std::expected<int32_t, SanitizeError> num_arom_value(uint64_t count);

// The property that holds the aromatic ring count of the last sanitization.
inline constexpr std::string_view kNumAromKey = "numArom";

// Stores `count` (below 2^31, which the caller checks) as "numArom".
std::expected<void, model::properties::PropertyError> set_num_arom_property(model::properties::MoleculeProperties& properties,
                                                                int32_t count);

// Removes the computed properties of every atom, then of every bond, as
// the pipeline's first step does.
std::expected<void, SanitizeError> clear_computed_row_properties(model::TopologyBlock& topology);

}  // namespace brevantis::sanitize
