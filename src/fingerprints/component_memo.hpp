#pragma once

// Connectivity invariants of the atoms met before, keyed by their packed
// components: drug-like molecules repeat a few dozen kinds of atom, so most
// atoms find their hash here instead of recomputing it.

#include <array>
#include <cstdint>

#include "fingerprints/generator.hpp"

namespace brevantis::fingerprints::invariants {

// The hash of one atom's components, in their order: atomic number, total
// degree, total hydrogens, charge, mass difference, and 1 when the atom is
// in a ring.
inline uint32_t component_hash(uint32_t element, uint32_t total_degree, uint32_t total_hydrogens, uint32_t charge,
                               uint32_t mass, bool in_ring) {
  uint32_t h = hash_combine(0, element);
  h = hash_combine(h, total_degree);
  h = hash_combine(h, total_hydrogens);
  h = hash_combine(h, charge);
  h = hash_combine(h, mass);
  if (in_ring) h = hash_combine(h, 1);
  return h;
}

// The components of an atom without an isotope (mass difference 0) in one
// word: atomic number, charge, total degree and total hydrogens in 8, 8, 16
// and 15 bits, the ring flag above them, and a top bit that no empty slot
// has.
class ComponentKey {
 public:
  static constexpr uint32_t kWideLimit = 1u << 15;
  // Whether the counts fit their fields, hydrogens counted from neighbours
  // still to be added included (at most the degree). The sum bounds both.
  static bool fits(uint64_t total_degree, uint64_t total_hydrogens) {
    return total_hydrogens + total_degree < kWideLimit;
  }
  // The counts are those `fits` accepted.
  static uint64_t pack(uint8_t element, int8_t charge, uint64_t total_degree, uint64_t total_hydrogens,
                       bool in_ring) {
    return kValid | uint64_t{element} | uint64_t{static_cast<uint8_t>(charge)} << 8 | total_degree << 16 |
           total_hydrogens << 32 | uint64_t{in_ring} << 47;
  }
  // One more hydrogen neighbour.
  static constexpr uint64_t kOneHydrogen = uint64_t{1} << 32;
  static uint32_t hash(uint64_t key) {
    return component_hash(key & 0xff, (key >> 16) & 0xffff,
                          (key >> 32) & 0x7fff,
                          static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>((key >> 8) & 0xff))), 0,
                          ((key >> 47) & 1) != 0);
  }

 private:
  static constexpr uint64_t kValid = uint64_t{1} << 63;
};

// A direct-mapped table of `ComponentKey` hashes; a miss computes and keeps
// the hash, so the table only ever saves work.
class ComponentMemo {
 public:
  uint32_t get(uint64_t key) {
    Slot& slot = slots_[(key * 0x9e3779b97f4a7c15ull) >> (64 - kBits)];
    if (slot.key != key) slot = {key, ComponentKey::hash(key)};
    return slot.hash;
  }

 private:
  static constexpr unsigned kBits = 8;
  struct Slot {
    uint64_t key = 0;
    uint32_t hash = 0;
  };
  std::array<Slot, size_t{1} << kBits> slots_{};
};

}  // namespace brevantis::fingerprints::invariants
