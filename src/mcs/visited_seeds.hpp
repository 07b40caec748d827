#pragma once

// The seeds inserted into the seed list during one query iteration, by
// what decides their growth: bonds, excluded bonds, the atoms added last
// and the bounds. Growth reaches the same seed along other paths. A twin
// inserted later can only reach the front after every seed with more
// bonds is gone, that is after the whole growth of the first copy was
// tried and judged; its own growth yields only fragments of the sizes the
// first copy's did, none of which can then be better than the best. So,
// while the final mapping check is inherited (supersets of a fragment that
// fails fail too, and the twin's children are twins of the first copy's)
// and equal results are not collected, a twin is not inserted.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "mcs/seed.hpp"
#include "mcs/words_hash.hpp"

namespace brevantis::mcs {

class VisitedSeeds {
 public:
  bool contains(const McsSeed& seed) const { return keys_.contains(key(seed)); }
  void insert(const McsSeed& seed) { keys_.insert(key(seed)); }

 private:
  static std::vector<uint64_t> key(const McsSeed& seed);

  std::unordered_set<std::vector<uint64_t>, WordsHash> keys_;
};

}  // namespace brevantis::mcs
