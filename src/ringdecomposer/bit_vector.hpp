#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace brevantis::ringdecomposer {

// A read-only fixed-length list of booleans held as up to two runs of
// words, every word outside them being zero: what a bit list or a kept
// prototype gives its readers.
class BitView {
 public:
  // A run of held words: word `first + i` is `words[i]`.
  struct WordRun {
    size_t first = 0;
    std::span<const uint64_t> words;
  };

  BitView() = default;
  BitView(size_t size, WordRun first, WordRun second) : size_(size), runs_{first, second} {}

  size_t size() const { return size_; }
  // Word k of the list (entries 64k to 64k + 63); zero outside the held runs.
  uint64_t word(size_t k) const {
    for (const WordRun& run : runs_) {
      if (k - run.first < run.words.size()) return run.words[k - run.first];
    }
    return 0;
  }
  bool get(size_t i) const { return ((word(i / 64) >> (i % 64)) & 1) != 0; }
  bool operator[](size_t i) const { return get(i); }
  // The number of true entries.
  size_t count() const {
    size_t total = 0;
    for (const WordRun& run : runs_) {
      for (uint64_t w : run.words) total += static_cast<size_t>(std::popcount(w));
    }
    return total;
  }
  // The held runs, the first before the second (which may be empty).
  // By value, so that a loop over the runs of a view made for it is safe.
  std::array<WordRun, 2> runs() const { return runs_; }

  // Equal lengths and entries, whatever runs of words each holds.
  bool operator==(const BitView& other) const {
    if (size_ != other.size_) return false;
    for (const BitView* v : {this, &other}) {
      const BitView& w = v == this ? other : *this;
      for (const WordRun& run : v->runs_) {
        for (size_t i = 0; i < run.words.size(); ++i) {
          if (run.words[i] != w.word(run.first + i)) return false;
        }
      }
    }
    return true;
  }

 private:
  size_t size_ = 0;
  std::array<WordRun, 2> runs_{};
};

// A fixed-length list of booleans packed 64 to a word; bits past the end of
// the last word stay zero so that words compare and count directly. Up to 64
// entries live inline: most components have fewer edges than that, and every
// cycle family keeps one of these.
//
// A longer list stores only up to two runs of words that hold its set
// entries, every word outside them being zero. A cycle family of a large
// ring system touches a stretch of its edges, and a long fused ladder has a
// family for nearly every run of consecutive rings, so words over all edges
// would grow as the cube of the ring count; two runs, because a ring
// system's bonds come in two stretches when its ring closures are numbered
// after its chain bonds, as a written ring system numbers them.
class BitVector {
 public:
  using WordRun = BitView::WordRun;

  BitVector() = default;
  // All entries false.
  explicit BitVector(size_t size) : size_(size) {}
  // All entries false, with the words [first, first + count) held, and the
  // words [second, second + second_count) as a second run after the first;
  // fill them through `held_word`.
  BitVector(size_t size, size_t first, size_t count, size_t second = 0, size_t second_count = 0)
      : size_(size) {
    if (size > 64) {
      first_ = first;
      first_count_ = count;
      second_ = second;
      heap_.assign(count + second_count, 0);
    }
  }

  size_t size() const { return size_; }
  // Word k of the list (entries 64k to 64k + 63); zero outside the held runs.
  uint64_t word(size_t k) const {
    if (size_ <= 64) return k == 0 ? inline_ : 0;
    const uint64_t* held = find(k);
    return held == nullptr ? 0 : *held;
  }
  bool get(size_t i) const { return ((word(i / 64) >> (i % 64)) & 1) != 0; }
  bool operator[](size_t i) const { return get(i); }
  void set(size_t i, bool value = true) {
    const uint64_t bit = uint64_t{1} << (i % 64);
    if (size_ <= 64) {
      inline_ = value ? inline_ | bit : inline_ & ~bit;
      return;
    }
    uint64_t* w = find(i / 64);
    if (w == nullptr) {
      if (!value) return;
      w = hold(i / 64);
    }
    *w = value ? *w | bit : *w & ~bit;
  }
  // The held word k, which the caller knows to be held; the words of one run
  // follow each other.
  uint64_t* held_word(size_t k) {
    if (size_ <= 64) return &inline_;
    return const_cast<uint64_t*>(find(k));
  }
  // The number of true entries.
  size_t count() const { return view().count(); }
  // The held runs, the first before the second (which may be empty); every
  // other word is zero.
  std::array<WordRun, 2> runs() const {
    if (size_ <= 64) return {WordRun{0, {&inline_, size_ == 0 ? 0u : 1u}}, WordRun{}};
    const std::span<const uint64_t> all = heap_;
    return {WordRun{first_, all.first(first_count_)}, WordRun{second_, all.subspan(first_count_)}};
  }

  BitView view() const {
    const std::array<WordRun, 2> held = runs();
    return {size_, held[0], held[1]};
  }
  // A list of the same entries as `bits`, holding the same runs.
  static BitVector copy_of(const BitView& bits) {
    const std::array<WordRun, 2> runs = bits.runs();
    BitVector out(bits.size(), runs[0].first, runs[0].words.size(), runs[1].first, runs[1].words.size());
    for (const WordRun& run : runs) {
      for (size_t i = 0; i < run.words.size(); ++i) *out.held_word(run.first + i) |= run.words[i];
    }
    return out;
  }

  // Equal lengths and entries, whatever runs of words each holds.
  bool operator==(const BitVector& other) const { return view() == other.view(); }

 private:
  const uint64_t* find(size_t k) const {
    if (k - first_ < first_count_) return heap_.data() + (k - first_);
    const size_t second_count = heap_.size() - first_count_;
    if (k - second_ < second_count) return heap_.data() + first_count_ + (k - second_);
    return nullptr;
  }
  uint64_t* find(size_t k) { return const_cast<uint64_t*>(std::as_const(*this).find(k)); }

  // Takes word k into the held words: one run from the lowest held word to
  // the highest, k included. Lists built word by word (as a restored record
  // is) take this path; the family search lays out its runs up front.
  uint64_t* hold(size_t k) {
    size_t lo = k;
    size_t hi = k + 1;
    for (const WordRun& run : runs()) {
      if (run.words.empty()) continue;
      lo = std::min(lo, run.first);
      hi = std::max(hi, run.first + run.words.size());
    }
    std::vector<uint64_t> held(hi - lo, 0);
    for (const WordRun& run : runs()) std::ranges::copy(run.words, held.begin() + (run.first - lo));
    heap_ = std::move(held);
    first_ = lo;
    first_count_ = hi - lo;
    second_ = 0;
    return heap_.data() + (k - lo);
  }

  size_t size_ = 0;
  uint64_t inline_ = 0;
  // A list past 64 entries: its held words, the first run's and then the
  // second's.
  size_t first_ = 0;
  size_t first_count_ = 0;
  size_t second_ = 0;
  std::vector<uint64_t> heap_;
};

}  // namespace brevantis::ringdecomposer
