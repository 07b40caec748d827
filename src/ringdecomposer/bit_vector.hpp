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
//
// A longer list stores only the run of words from its first to its last set
// word (at least), every word outside the run being zero: a cycle family of a
// large ring system touches a stretch of its edges, and a long fused ladder
// has a family for nearly every run of consecutive rings, so words over all
// edges would grow as the cube of the ring count.
class BitVector {
 public:
  BitVector() = default;
  // All entries false.
  explicit BitVector(size_t size) : size_(size) {}
  // All entries false, with the words [first_word, first_word + count) held,
  // to be filled through `mutable_stored_words`.
  BitVector(size_t size, size_t first_word, size_t count) : size_(size) {
    if (size > 64) {
      first_ = first_word;
      heap_.assign(count, 0);
    }
  }

  size_t size() const { return size_; }
  // Word k of the list (entries 64k to 64k + 63); zero outside the held run.
  uint64_t word(size_t k) const {
    if (size_ <= 64) return k == 0 ? inline_ : 0;
    return k - first_ < heap_.size() ? heap_[k - first_] : 0;
  }
  bool get(size_t i) const { return ((word(i / 64) >> (i % 64)) & 1) != 0; }
  bool operator[](size_t i) const { return get(i); }
  void set(size_t i, bool value = true) {
    const uint64_t bit = uint64_t{1} << (i % 64);
    if (size_ <= 64) {
      inline_ = value ? inline_ | bit : inline_ & ~bit;
      return;
    }
    const size_t k = i / 64;
    if (k - first_ >= heap_.size()) {
      if (!value) return;
      hold(k);
    }
    uint64_t& w = heap_[k - first_];
    w = value ? w | bit : w & ~bit;
  }
  // The number of true entries.
  size_t count() const {
    size_t total = 0;
    for (uint64_t w : stored_words()) total += static_cast<size_t>(std::popcount(w));
    return total;
  }
  // The held run of words, starting at word `first_word()`; every other word
  // is zero.
  size_t first_word() const { return size_ <= 64 ? 0 : first_; }
  std::span<const uint64_t> stored_words() const {
    if (size_ <= 64) return {&inline_, size_ == 0 ? 0u : 1u};
    return heap_;
  }
  // The held words themselves, for setting many entries at once; bits past
  // the end must stay zero.
  std::span<uint64_t> mutable_stored_words() {
    if (size_ <= 64) return {&inline_, size_ == 0 ? 0u : 1u};
    return heap_;
  }

  // Equal lengths and entries, whatever run of words each holds.
  bool operator==(const BitVector& other) const {
    if (size_ != other.size_) return false;
    const size_t begin = std::min(first_word(), other.first_word());
    const size_t end = std::max(first_word() + stored_words().size(), other.first_word() + other.stored_words().size());
    for (size_t k = begin; k < end; ++k) {
      if (word(k) != other.word(k)) return false;
    }
    return true;
  }

 private:
  // Widens the held run to take word k.
  void hold(size_t k) {
    if (heap_.empty()) {
      first_ = k;
      heap_.assign(1, 0);
    } else if (k < first_) {
      heap_.insert(heap_.begin(), first_ - k, 0);
      first_ = k;
    } else {
      heap_.resize(k - first_ + 1, 0);
    }
  }

  size_t size_ = 0;
  uint64_t inline_ = 0;
  size_t first_ = 0;           // the first held word of a list past 64 entries
  std::vector<uint64_t> heap_;  // the held words of a list past 64 entries
};

}  // namespace brevantis::ringdecomposer
