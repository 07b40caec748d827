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

// Where a run of held words lies in a list of booleans: its first word's
// place, in the high half, and its word count, in the low. Word places and
// counts stay below 2^32 in a list of fewer than 2^32 entries.
using RunPlace = uint64_t;
constexpr RunPlace run_place(size_t first, size_t count) { return (uint64_t{first} << 32) | count; }
constexpr size_t run_first(RunPlace place) { return place >> 32; }
constexpr size_t run_count(RunPlace place) { return place & UINT32_MAX; }
// The one run of a list of at most 64 entries, its single word.
inline constexpr RunPlace kInlineRun = run_place(0, 1);

// A read-only fixed-length list of booleans held as runs of words, every
// word outside them being zero: what a bit list or a kept prototype gives
// its readers. The runs ascend and do not overlap; their words follow each
// other in one array.
class BitView {
 public:
  // A run of held words: word `first + i` is `words[i]`.
  struct WordRun {
    size_t first = 0;
    std::span<const uint64_t> words;
  };

  // The held runs in order, read through the places and words they were
  // made from: a loop over the runs of a view made for it stays safe.
  class Runs {
   public:
    class iterator {
     public:
      iterator(const RunPlace* place, const uint64_t* words) : place_(place), words_(words) {}
      WordRun operator*() const { return {run_first(*place_), {words_, run_count(*place_)}}; }
      iterator& operator++() {
        words_ += run_count(*place_);
        ++place_;
        return *this;
      }
      bool operator==(const iterator& other) const { return place_ == other.place_; }

     private:
      const RunPlace* place_;
      const uint64_t* words_;
    };

    Runs(std::span<const RunPlace> places, const uint64_t* words) : places_(places), words_(words) {}
    iterator begin() const { return {places_.data(), words_}; }
    iterator end() const { return {places_.data() + places_.size(), nullptr}; }
    size_t size() const { return places_.size(); }

   private:
    std::span<const RunPlace> places_;
    const uint64_t* words_;
  };

  BitView() = default;
  BitView(size_t size, std::span<const RunPlace> places, const uint64_t* words)
      : size_(size), places_(places), words_(words) {}

  size_t size() const { return size_; }
  // Word k of the list (entries 64k to 64k + 63); zero outside the held runs.
  uint64_t word(size_t k) const {
    for (const WordRun run : runs()) {
      if (k - run.first < run.words.size()) return run.words[k - run.first];
    }
    return 0;
  }
  bool get(size_t i) const { return ((word(i / 64) >> (i % 64)) & 1) != 0; }
  bool operator[](size_t i) const { return get(i); }
  // The number of true entries.
  size_t count() const {
    size_t total = 0;
    for (const WordRun run : runs()) {
      for (uint64_t w : run.words) total += static_cast<size_t>(std::popcount(w));
    }
    return total;
  }
  Runs runs() const { return {places_, words_}; }

  // Equal lengths and entries, whatever runs of words each holds.
  bool operator==(const BitView& other) const {
    if (size_ != other.size_) return false;
    for (const BitView* v : {this, &other}) {
      const BitView& w = v == this ? other : *this;
      for (const WordRun run : v->runs()) {
        for (size_t i = 0; i < run.words.size(); ++i) {
          if (run.words[i] != w.word(run.first + i)) return false;
        }
      }
    }
    return true;
  }

 private:
  size_t size_ = 0;
  std::span<const RunPlace> places_;
  const uint64_t* words_ = nullptr;
};

// A fixed-length list of booleans packed 64 to a word; bits past the end of
// the last word stay zero so that words compare and count directly. Up to 64
// entries live inline: most components have fewer edges than that, and every
// cycle family keeps one of these.
//
// A longer list stores only the runs of words that hold its set entries,
// every word outside them being zero. A cycle family of a large ring system
// touches a few stretches of its edges, and a long fused ladder has a family
// for nearly every run of consecutive rings, so words over all edges would
// grow as the cube of the ring count; several runs, because a written ring
// system numbers its chain bonds first and then its ring closures grouped by
// their labels, so that one ring's bonds lie in as many stretches as the
// labels it closes with, plus one.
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
      if (count != 0) places_.push_back(run_place(first, count));
      if (second_count != 0) places_.push_back(run_place(second, second_count));
      heap_.assign(count + second_count, 0);
    }
  }
  // All entries false, with the given runs (ascending, apart) held.
  BitVector(size_t size, std::span<const RunPlace> places) : size_(size) {
    if (size > 64) {
      size_t words = 0;
      for (RunPlace p : places) {
        if (run_count(p) == 0) continue;
        places_.push_back(p);
        words += run_count(p);
      }
      heap_.assign(words, 0);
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
  // The held runs, ascending; every other word is zero.
  BitView::Runs runs() const { return view().runs(); }

  BitView view() const {
    if (size_ <= 64) return {size_, {&kInlineRun, size_ == 0 ? 0u : 1u}, &inline_};
    return {size_, places_, heap_.data()};
  }
  // A list of the same entries as `bits`, holding the same runs.
  static BitVector copy_of(const BitView& bits) {
    std::vector<RunPlace> places;
    for (const WordRun run : bits.runs()) places.push_back(run_place(run.first, run.words.size()));
    BitVector out(bits.size(), places);
    for (const WordRun run : bits.runs()) {
      for (size_t i = 0; i < run.words.size(); ++i) *out.held_word(run.first + i) |= run.words[i];
    }
    return out;
  }

  // Equal lengths and entries, whatever runs of words each holds.
  bool operator==(const BitVector& other) const { return view() == other.view(); }

 private:
  const uint64_t* find(size_t k) const {
    size_t at = 0;
    for (RunPlace p : places_) {
      if (k - run_first(p) < run_count(p)) return heap_.data() + at + (k - run_first(p));
      at += run_count(p);
    }
    return nullptr;
  }
  uint64_t* find(size_t k) { return const_cast<uint64_t*>(std::as_const(*this).find(k)); }

  // Takes word k into the held words: one run from the lowest held word to
  // the highest, k included. Lists built word by word (as a restored record
  // is) take this path; the family search lays out its runs up front.
  uint64_t* hold(size_t k) {
    size_t lo = k;
    size_t hi = k + 1;
    for (const WordRun run : runs()) {
      lo = std::min(lo, run.first);
      hi = std::max(hi, run.first + run.words.size());
    }
    std::vector<uint64_t> held(hi - lo, 0);
    for (const WordRun run : runs()) std::ranges::copy(run.words, held.begin() + (run.first - lo));
    heap_ = std::move(held);
    places_.assign(1, run_place(lo, hi - lo));
    return heap_.data() + (k - lo);
  }

  size_t size_ = 0;
  uint64_t inline_ = 0;
  // A list past 64 entries: the places of its held runs and their words,
  // one run's after another's.
  std::vector<RunPlace> places_;
  std::vector<uint64_t> heap_;
};

}  // namespace brevantis::ringdecomposer
