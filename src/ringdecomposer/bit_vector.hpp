#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brevantis::ringdecomposer {

// A fixed-length list of booleans packed 64 to a word; bits past the end of
// the last word stay zero so that words compare and count directly.
class BitVector {
 public:
  BitVector() = default;
  explicit BitVector(size_t size) : size_(size), words_((size + 63) / 64, 0) {}

  size_t size() const { return size_; }
  bool get(size_t i) const { return ((words_[i / 64] >> (i % 64)) & 1) != 0; }
  bool operator[](size_t i) const { return get(i); }
  void set(size_t i, bool value = true) {
    const uint64_t bit = uint64_t{1} << (i % 64);
    if (value) {
      words_[i / 64] |= bit;
    } else {
      words_[i / 64] &= ~bit;
    }
  }
  // The number of true entries.
  size_t count() const {
    size_t total = 0;
    for (uint64_t w : words_) total += static_cast<size_t>(std::popcount(w));
    return total;
  }
  std::span<const uint64_t> words() const { return words_; }

  bool operator==(const BitVector&) const = default;

 private:
  size_t size_ = 0;
  std::vector<uint64_t> words_;
};

}  // namespace brevantis::ringdecomposer
