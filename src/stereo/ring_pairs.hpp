#pragma once
// Exocyclic double bonds on an even ring whose only tie is the two ring
// branches at one end (1,4-bis(ylidene) and quinoid rings). Such an end has
// no configuration of its own; the bond becomes stereogenic together with a
// double bond tied the same way on the atom across the ring.

#include <algorithm>
#include <array>
#include <expected>
#include <optional>
#include <vector>

#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::stereo {

// The two neighbours of `end` other than across `bond`, when it has exactly
// two more and both are reached through ring bonds.
std::optional<std::array<AtomId, 2>> ring_branches(const model::TopologyBlock& topology,
                                                   const rings::RingInfo& rings, BondId bond, AtomId end);

// The atoms across every even ring through `end` and both its branches,
// ascending. All of them: in a cage several rings pass there, and which one
// a ring list names first depends on the atom order.
std::vector<AtomId> atoms_across_ring(const rings::RingInfo& rings, AtomId end,
                                      const std::array<AtomId, 2>& branches);

// A double bond outside rings of fewer than 8 members.
inline bool is_exocyclic_double(const rings::RingInfo& rings, const model::Bond& bond) {
  if (bond.order != model::BondOrder::Double) return false;
  const size_t size = rings.min_bond_ring_size(bond.id.value);
  return size == 0 || size >= 8;
}

// The end of a double bond tied only by its ring branches, and the atoms
// across its rings from it (ascending, never empty).
struct RingPairEnd {
  BondId bond;
  AtomId tied;
  std::array<AtomId, 2> branches;
  std::vector<AtomId> across;

  bool lies_across(AtomId atom) const { return std::ranges::binary_search(across, atom); }
};

// Two such ends are stereogenic together when each lies across a ring from
// the other.
inline bool are_ring_partners(const RingPairEnd& a, const RingPairEnd& b) {
  return a.bond != b.bond && a.lies_across(b.tied) && b.lies_across(a.tied);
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
  std::vector<AtomId> across = atoms_across_ring(rings, end, branches);
  if (across.empty()) return std::nullopt;
  return RingPairEnd{bond.id, end, branches, std::move(across)};
}

}  // namespace brevantis::stereo
