/*
 * Compares, empties and reads the perceived state kept with a molecule. The readers return a value
 * only when its slot is filled and its validity bit is set, and null otherwise; `invalidate`
 * clears bit and slot together.
 */
#include "operations/derived_cache.hpp"

#include "ringdecomposer/kept_decomposition.hpp"

namespace brevantis::operations {
namespace {

bool same_ring_info(const rings::RingInfo& a, const rings::RingInfo& b) {
  if (a.initialized != b.initialized || a.find_type != b.find_type ||
      a.relevant_cycle_count != b.relevant_cycle_count || !(a.atom_members == b.atom_members) ||
      !(a.bond_members == b.bond_members) || !(a.atom_rings == b.atom_rings) ||
      !(a.bond_rings == b.bond_rings) || !(a.atom_ring_families == b.atom_ring_families) ||
      !(a.bond_ring_families == b.bond_ring_families) || a.fused_rings != b.fused_rings ||
      a.num_fused_bonds != b.num_fused_bonds) {
    return false;
  }
  // Equal handles, two empty ones included, settle the matter without a look at the contents;
  // distinct ones are compared by value.
  if (a.decomposition == b.decomposition) return true;
  if (!a.decomposition || !b.decomposition) return false;
  return *a.decomposition == *b.decomposition;
}

// Both slot forms: the plain optional and the boxed one.
template <class Slot>
bool same_ring_slot(const Slot& a, const Slot& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || same_ring_info(*a, *b);
}

}  // namespace

// `screen` takes no part, so caches that differ only there are equal.
bool DerivedCache::operator==(const DerivedCache& other) const {
  return validity == other.validity && valence_cache == other.valence_cache &&
         same_ring_slot(ring_info_a, other.ring_info_a) && same_ring_slot(ring_info_b, other.ring_info_b);
}

void DerivedCache::invalidate(DerivedState mask) {
  validity -= mask;
  if (intersects(mask, kRingInfo)) ring_info_a.reset();
  if (intersects(mask, kRingFamilies)) ring_info_b.reset();
  if (intersects(mask, kValenceCache)) valence_cache.reset();
}

// The pointer leads into the slot itself, so it must not be used after `invalidate` has reset that
// slot.
const rings::RingInfo* DerivedCache::valid_ring_info_a() const {
  return is_valid(kRingInfo) && ring_info_a ? &*ring_info_a : nullptr;
}

const valence::ValenceCache* DerivedCache::valid_valence_cache() const {
  return is_valid(kValenceCache) && valence_cache ? &*valence_cache : nullptr;
}

}  // namespace brevantis::operations
