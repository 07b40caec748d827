#pragma once

// Perceived state kept with a molecule: two ring-information slots and the
// valence cache, each valid only while its validity bit is set, plus flag-only
// derived states (bits 3-7) that store nothing here.

#include <cstdint>
#include <optional>

#include "core/ring_info.hpp"
#include "core/valence_cache.hpp"
#include "operations/op_spec.hpp"

namespace brevantis::operations {

struct DerivedCache {
  std::optional<core::RingInfo> ring_info_a;        // valid with bit 0
  std::optional<core::RingInfo> ring_info_b;        // valid with bit 1
  std::optional<core::ValenceCache> valence_cache;  // valid with bit 2
  uint16_t validity = 0;

  DerivedCache clone() const { return *this; }
  bool is_valid(uint16_t mask) const { return (validity & mask) == mask; }
  // Clears the mask's bits and discards the values they guard.
  void invalidate(DerivedState mask);
  // The caller sets bit 2 (through the operation context).
  void set_valence_cache(std::optional<core::ValenceCache> cache) { valence_cache = std::move(cache); }

  // The ring information of slot A, when valid; readers go through this.
  const core::RingInfo* valid_ring_info_a() const;
  const core::ValenceCache* valid_valence_cache() const;
};

}  // namespace brevantis::operations
