#pragma once

// What the steps of one torsion-preference call share: the molecule, the
// record they fill, and one flag per bond for the bonds of bridged small
// ring systems (excluded) and those given a term or ruled out (done).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "conformers/etkdg_details.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::conformers::torsion_preferences {

struct MatchState {
  const model::TopologyBlock& topology;
  const rings::RingInfo& rings;
  EtkdgDetails& details;
  std::vector<uint8_t> excluded;
  std::vector<uint8_t> done;

  MatchState(const model::TopologyBlock& topology, const rings::RingInfo& rings, EtkdgDetails& details);

  // The claim rule: a bond that is excluded or lies in four or more rings
  // becomes done. Whether the bond is done.
  bool claim(size_t bond);
  // Whether every one of the atoms is constrained (never with no flags).
  bool all_constrained(const std::array<int32_t, 4>& atoms) const;
  void add_torsion(const std::array<int32_t, 4>& atoms, const TorsionFourierTerms& terms);
};

// Every bond of a ring of at most 8 bonds that shares two or more bonds
// with another ring.
std::vector<uint8_t> bridged_ring_bonds(const rings::RingInfo& rings, size_t bond_count);

// The first bond in bond order joining the two atoms, in either order.
std::optional<size_t> central_bond(const model::TopologyBlock& topology, uint64_t a2, uint64_t a3);

// An atom index as stored in the details record.
int32_t stored_index(uint64_t atom);

}  // namespace brevantis::conformers::torsion_preferences
