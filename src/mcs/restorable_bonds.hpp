#pragma once

// Seeding by single bonds keeps every bond below a seed's first bond out
// of its growth, and grows the seed only once every fragment holding such
// a lower bond was judged: none of them beats the best. When every target
// lets each fragment grown from a seed take back one of those bonds (the
// bond hangs from a seed atom to an atom growth never reaches, and the
// target always has a free place for it), each such fragment has a larger
// one that was judged already, so the seed cannot beat the best.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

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
  bool restorable(const McsSeed& s, size_t u, size_t e, size_t x) const;
  bool restorable_in(size_t j, const McsSeed& s, size_t u, size_t e, size_t x) const;

  const McsInputView& query_;
  std::span<const McsInputView> targets_;
  std::span<const McsMatchTables> tables_;
  // Per target, per bond: whether removing it disconnects its ends.
  std::vector<std::vector<uint8_t>> bridges_;
  // Verdicts by seed atom, bond and what the seed holds around the atom.
  mutable std::unordered_map<uint64_t, bool> known_;
};

}  // namespace brevantis::mcs
