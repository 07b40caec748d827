#pragma once

// Perceived state kept with a molecule: two ring-information slots and the
// valence cache, each valid only while its validity bit is set, plus flag-only
// derived states (bits 3-7) that store nothing here, and the substructure
// screen of the topology. The second ring slot (ring families, which few
// molecules ask for) is boxed, so that a molecule without it holds a
// pointer's worth rather than a whole empty record.

#include <cstdint>
#include <optional>

#include "model/optional_box.hpp"
#include "operations/op_spec.hpp"
#include "operations/screen_slot.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::operations {

struct DerivedCache {
  std::optional<rings::RingInfo> ring_info_a;          // valid with bit 0
  model::OptionalBox<rings::RingInfo> ring_info_b;     // valid with bit 1
  std::optional<valence::ValenceCache> valence_cache;  // valid with bit 2
  DerivedState validity;
  // Kept beside the validity bits rather than under one: it answers only for
  // the topology block it counts.
  ScreenSlot screen;

  DerivedCache clone() const { return *this; }
  // Equal validity, valence tables and ring records; ring records sharing
  // one decomposition are not compared further.
  bool operator==(const DerivedCache& other) const;
  bool is_valid(DerivedState mask) const { return includes(validity, mask); }
  // Clears the mask's bits and discards the values they guard.
  void invalidate(DerivedState mask);
  // The caller sets bit 2 (through the operation context).
  void set_valence_cache(std::optional<valence::ValenceCache> cache) { valence_cache = std::move(cache); }

  // The ring information of slot A, when valid; readers go through this.
  const rings::RingInfo* valid_ring_info_a() const;
  const valence::ValenceCache* valid_valence_cache() const;
};

}  // namespace brevantis::operations
