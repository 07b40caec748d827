#pragma once

// The seeds grown during one query iteration, by what decides their
// growth: bonds, excluded bonds, the atoms added last and the bounds.
// Growth reaches the same seed along other paths. Of two twins, the one
// inserted later stays behind the other in the seed list and reaches the
// front only once every seed with more bonds is gone, that is after the
// whole growth of the first was tried and judged; its own growth would
// yield fragments of the sizes the first's did, none of which can then be
// better than the best. So, while the final mapping check is inherited
// (the later twin's children are then twins of the first's, or fail) and
// equal results are not collected, a later twin is not grown.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "mcs/seed.hpp"
#include "mcs/words_hash.hpp"

namespace brevantis::mcs {

class VisitedSeeds {
 public:
  // False when a twin of `seed` was inserted before.
  bool insert(const McsSeed& seed) { return keys_.insert(key(seed)).second; }

 private:
  static std::vector<uint64_t> key(const McsSeed& seed);

  std::unordered_set<std::vector<uint64_t>, WordsHash> keys_;
};

}  // namespace brevantis::mcs
