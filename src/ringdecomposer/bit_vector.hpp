#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brevantis::ringdecomposer {

// A fixed-length list of booleans packed 64 to a word; bits past the end of
// the last word stay zero so that words compare and count directly. Up to 64
// entries live inline: most components have fewer edges than that, and every
// cycle family keeps one of these.
class BitVector {
 public:
  BitVector() = default;
  explicit BitVector(size_t size) : size_(size) {
    if (size > 64) heap_.assign((size + 63) / 64, 0);
  }

  size_t size() const { return size_; }
  bool get(size_t i) const { return ((data()[i / 64] >> (i % 64)) & 1) != 0; }
  bool operator[](size_t i) const { return get(i); }
  void set(size_t i, bool value = true) {
    const uint64_t bit = uint64_t{1} << (i % 64);
    uint64_t& word = data()[i / 64];
    if (value) {
      word |= bit;
    } else {
      word &= ~bit;
    }
  }
  // The number of true entries.
  size_t count() const {
    size_t total = 0;
    for (uint64_t w : words()) total += static_cast<size_t>(std::popcount(w));
    return total;
  }
  std::span<const uint64_t> words() const { return {data(), (size_ + 63) / 64}; }
  // The words themselves, for setting many entries at once; bits past the
  // end must stay zero.
  std::span<uint64_t> mutable_words() { return {data(), (size_ + 63) / 64}; }

  bool operator==(const BitVector& other) const {
    return size_ == other.size_ && std::ranges::equal(words(), other.words());
  }

 private:
  const uint64_t* data() const { return size_ > 64 ? heap_.data() : &inline_; }
  uint64_t* data() { return size_ > 64 ? heap_.data() : &inline_; }

  size_t size_ = 0;
  uint64_t inline_ = 0;
  std::vector<uint64_t> heap_;
};

}  // namespace brevantis::ringdecomposer
