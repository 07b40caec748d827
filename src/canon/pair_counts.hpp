#pragma once

// Counts keyed by an ordered pair of 32-bit ids. The class tracker keeps one
// for every pair of classes that ever shared an edge.

#include <cstddef>
#include <cstdint>

#include "support/flat_index.hpp"

namespace brevantis::canon {

class PairCounts {
 public:
  // Empties the table, sized for about `expected` pairs.
  void reset(size_t expected) { table_.reset(expected); }

  uint32_t get(uint32_t a, uint32_t b) const { return table_.find(pair_key(a, b)).value_or(0); }

  // The pair's count, entered as 0 if absent.
  uint32_t& at(uint32_t a, uint32_t b) { return table_.at(pair_key(a, b)); }

 private:
  static uint64_t pair_key(uint32_t a, uint32_t b) { return (uint64_t{a} << 32) | b; }

  support::FlatIndex table_;
};

}  // namespace brevantis::canon
