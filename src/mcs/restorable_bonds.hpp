#pragma once

// Seeding by single bonds keeps every bond below a seed's first bond out
// of its growth, and grows the seed only once every fragment holding such
// a lower bond was judged: none of them beats the best. When every target
// lets each fragment grown from a seed take back one of those bonds (the
// bond hangs from a seed atom to an atom growth never reaches, and the
// target has a free place for it wherever a mapping of the seed puts the
// atom it hangs from), each such fragment has a larger one that was judged
// already, so the seed cannot beat the best.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "mcs/mapping.hpp"
#include "mcs/params.hpp"
#include "mcs/seed.hpp"
#include "mcs/tables.hpp"

namespace brevantis::mcs {

class RestorableBonds {
 public:
  // `tables[j]` pairs the query with `targets[j]`.
  RestorableBonds(const McsInputView& query, std::span<const McsInputView> targets,
                  std::span<const McsMatchTables> tables);

  // Whether some lower bond kept out of `seed` is taken back by every
  // mapping into every target of every fragment grown from it.
  bool some_restorable(const McsSeed& seed) const;

 private:
  // Per target, per target atom, whether it could hold `u` with its seed
  // bonds yet offers `x` no place that is sure to be free; empty when no
  // atom does.
  using Unsure = std::vector<std::vector<uint8_t>>;

  bool restorable(const McsSeed& s, size_t u, size_t e, size_t x) const;
  const Unsure& unsure(const McsSeed& s, size_t u, size_t e, size_t x) const;
  std::vector<uint8_t> unsure_in(size_t j, const McsSeed& s, size_t u, size_t e, size_t x) const;
  // Whether some mapping of `s` into target `j` gives `u` an atom `allowed`.
  bool maps_to(const McsSeed& s, size_t j, size_t u, std::span<const uint8_t> allowed) const;

  const McsInputView& query_;
  std::span<const McsInputView> targets_;
  std::span<const McsMatchTables> tables_;
  // Per target, per bond: whether removing it disconnects its ends.
  std::vector<std::vector<uint8_t>> bridges_;
  // The unsure atoms by seed atom, bond and what the seed holds around the
  // atom; the buffers of the mapping searches that settle them.
  mutable std::unordered_map<uint64_t, Unsure> known_;
  mutable SeedAdjacency adjacency_;
  // Whether `adjacency_` holds the seed being judged.
  mutable bool adjacency_filled_ = false;
  mutable MappingBuffers buffers_;
  mutable Unsure scratch_;
};

}  // namespace brevantis::mcs
