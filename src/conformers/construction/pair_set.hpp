#pragma once

// A set of unordered point pairs of an n-point field, one bit per cell of
// the n x n table, pair (a, b) at min(a, b) * n + max(a, b).

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brevantis::conformers::construction {

class PairSet {
 public:
  explicit PairSet(uint64_t n) : n_(n), words_((n * n + 63) / 64, 0) {}

  // Both points must be below n.
  void insert(uint64_t a, uint64_t b) {
    const uint64_t cell = index(a, b);
    words_[cell / 64] |= uint64_t{1} << (cell % 64);
  }
  bool contains(uint64_t a, uint64_t b) const {
    const uint64_t cell = index(a, b);
    return (words_[cell / 64] >> (cell % 64)) & 1U;
  }

 private:
  uint64_t index(uint64_t a, uint64_t b) const { return std::min(a, b) * n_ + std::max(a, b); }

  uint64_t n_;
  std::vector<uint64_t> words_;
};

}  // namespace brevantis::conformers::construction
