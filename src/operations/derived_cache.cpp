#include "operations/derived_cache.hpp"

namespace brevantis::operations {

void DerivedCache::invalidate(DerivedState mask) {
  validity -= mask;
  if (intersects(mask, kRingInfoA)) ring_info_a.reset();
  if (intersects(mask, kRingInfoB)) ring_info_b.reset();
  if (intersects(mask, kValenceCache)) valence_cache.reset();
}

const rings::RingInfo* DerivedCache::valid_ring_info_a() const {
  return is_valid(kRingInfoA) && ring_info_a ? &*ring_info_a : nullptr;
}

const valence::ValenceCache* DerivedCache::valid_valence_cache() const {
  return is_valid(kValenceCache) && valence_cache ? &*valence_cache : nullptr;
}

}  // namespace brevantis::operations
