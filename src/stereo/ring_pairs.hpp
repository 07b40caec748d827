#pragma once
// Exocyclic double bonds on an even ring whose only tie is the two ring
// branches at one end (1,4-bis(ylidene) and quinoid rings). Such an end has
// no configuration of its own; the bond becomes stereogenic together with a
// double bond tied the same way on the atom across the ring.

#include <array>
#include <expected>
#include <optional>

#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::stereo {

// The two neighbours of `end` other than across `bond`, when it has exactly
// two more and both are reached through ring bonds.
std::optional<std::array<AtomId, 2>> ring_branches(const model::TopologyBlock& topology,
                                                   const rings::RingInfo& rings, BondId bond, AtomId end);

// The atom across an even ring through `end` and both its branches.
std::optional<AtomId> atom_across_ring(const rings::RingInfo& rings, AtomId end,
                                       const std::array<AtomId, 2>& branches);

// A double bond outside rings of fewer than 8 members.
inline bool is_exocyclic_double(const rings::RingInfo& rings, const model::Bond& bond) {
  if (bond.order != model::BondOrder::Double) return false;
  const size_t size = rings.min_bond_ring_size(bond.id.value);
  return size == 0 || size >= 8;
}

// The end of a double bond tied only by its ring branches, and the atom
// across the ring from it.
struct RingPairEnd {
  BondId bond;
  AtomId tied;
  std::array<AtomId, 2> branches;
  AtomId across;
};

// Two such ends are stereogenic together when each lies across the ring from
// the other.
inline bool are_ring_partners(const RingPairEnd& a, const RingPairEnd& b) {
  return a.bond != b.bond && a.across == b.tied && b.across == a.tied;
}

// `bond` as a ring-pair end at `end`: an exocyclic double bond whose ring
// branches at `end` tie and whose far end has no tied ring branches. `same`
// tells whether two atoms rank alike (std::expected<bool, E>); the ends are
// asked in the order `end`, then the far end.
template <class Same>
auto ring_pair_end(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                   const model::Bond& bond, AtomId end, Same&& same)
    -> std::expected<std::optional<RingPairEnd>, typename decltype(same(end, end))::error_type> {
  if (!is_exocyclic_double(rings, bond)) return std::nullopt;
  auto tied = [&](AtomId at) -> decltype(same(end, end)) {
    const auto branches = ring_branches(topology, rings, bond.id, at);
    if (!branches) return false;
    return same((*branches)[0], (*branches)[1]);
  };
  const auto near = tied(end);
  if (!near) return std::unexpected(near.error());
  if (!*near) return std::nullopt;
  const auto far = tied(bond.other_atom(end));
  if (!far) return std::unexpected(far.error());
  if (*far) return std::nullopt;
  const auto branches = *ring_branches(topology, rings, bond.id, end);
  const auto across = atom_across_ring(rings, end, branches);
  if (!across) return std::nullopt;
  return RingPairEnd{bond.id, end, branches, *across};
}

}  // namespace brevantis::stereo
