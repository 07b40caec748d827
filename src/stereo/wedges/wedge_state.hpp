#pragma once
// What a writer draws for one bond: wedge, hash, wavy, crossed double bond or
// nothing, and whether the bond must be written from its end atom so that a
// wedge starts at its centre.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "model/codes.hpp"
#include "model/topology.hpp"
#include "model/vector3.hpp"
#include "rings/ring_info.hpp"
#include "stereo/wedges/wedge_errors.hpp"
#include "stereo/wedges/wedge_select.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::stereo::wedges {

struct WedgeContext {
  const model::TopologyBlock& topology;
  const valence::ValenceCache& valences;
  const rings::RingInfo& rings;
  // Ranks are read from "_CIPRank" when set, from "_ChiralAtomRank" when not.
  bool cip_ranks = false;
  // The symmetrized rings, perceived on first need when `rings` are another
  // set, and kept for the other bonds of this molecule.
  mutable std::optional<rings::RingInfo> symmetrized_rings = std::nullopt;
};

// The bond stereo codes of a V2000 bond line.
enum class WedgeCode : uint32_t { None = 0, Wedge = 1, Either = 3, Wavy = 4, Hash = 6 };

struct BondWedgeState {
  model::BondDirection direction = model::BondDirection::None;
  WedgeCode code = WedgeCode::None;
  bool reversed = false;
  bool operator==(const BondWedgeState&) const = default;
};

// The atom's position in the drawing plane (z = 0).
std::expected<model::vec::Vector3, WedgeError> conformer_position(const ConformerChoice& conformer,
                                                                  size_t atom);

// The counterclockwise angle from `reference` to `v`, in [0, 2 pi).
double ccw_angle(const model::vec::Vector3& reference, const model::vec::Vector3& v);

// Wedge or hash for `bond` drawn from `centre`, so that the drawing shows the
// centre's tag; the bond's own direction where the drawing cannot tell.
std::expected<model::BondDirection, WedgeError> wedge_direction_from_centre(
    const model::TopologyBlock& topology, size_t bond, AtomId centre, const ConformerChoice& conformer);

// Whether `bond` is a double bond to which the general rule gives the
// default state by its shape alone: no stereo code, no crossed direction, an
// end without a substituent besides the bond, and set valence slots at both
// ends (so that no error the rule would report is passed over). Most double
// bonds of a block are such: carbonyls, sulfonyls, methylenes.
bool terminal_double_bond(const WedgeContext& context, const model::Bond& bond);
// The same test read from the rows the context's topology holds.
bool terminal_double_bond(std::span<const model::Atom> atoms, const model::Adjacency& adjacency,
                          const valence::ValenceCache& valences, const model::Bond& bond);

// Whether the rule below reads more of the molecule than the bond and the
// marks in `wedges`: for a double bond of no or any stereo, and for a bond
// wedged for a chiral centre. Most bonds the rule is asked about (directed
// single bonds, cis/trans double bonds) read no more.
bool state_reads_molecule(const model::Bond& bond, const WedgeMap* wedges);
// The rule's state for a bond for which `state_reads_molecule` is false,
// without the molecule.
BondWedgeState bond_only_wedge_state(const model::Bond& bond, const WedgeMap* wedges);

std::expected<BondWedgeState, WedgeError> determine_bond_wedge_state(const WedgeContext& context,
                                                                     const WedgeMap* wedges, size_t bond,
                                                                     const ConformerChoice& conformer);

}  // namespace brevantis::stereo::wedges
