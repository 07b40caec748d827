#pragma once

// Positions by the numbers a V3000 block gives its atoms and bonds (and by
// atom pairs, for repeated bonds): one flat table per block instead of a
// node per entry.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "containers/flat_index.hpp"

namespace brevantis::formats::mol_read {

// Writers number atoms and bonds 1, 2, 3, ... in the order of their lines,
// so while every key has been one more than the keys before it and names the
// next position, the index is that run alone and is read without hashing.
// The first other key moves the run into the table, which holds everything
// from then on.
class NumberIndex {
 public:
  // Records `key` with `value` unless the key is there already; returns
  // whether it was recorded (the first value of a key stays).
  bool insert(uint64_t key, uint32_t value) {
    if (in_run_) {
      if (key == run_ + 1 && value == run_) {
        ++run_;
        return true;
      }
      leave_run();
    }
    return table_.insert(key, value);
  }

  std::optional<uint32_t> find(uint64_t key) const {
    if (in_run_) {
      if (key == 0 || key > run_) return std::nullopt;
      return static_cast<uint32_t>(key - 1);
    }
    return table_.find(key);
  }

  // Room for `count` keys without growing, taken when the table is first
  // needed; callers bound a count read from outside input by what that
  // input can hold.
  void reserve(size_t count) {
    if (in_run_) {
      reserved_ = count;
    } else {
      table_.reserve(count);
    }
  }

  size_t size() const { return in_run_ ? run_ : table_.size(); }

 private:
  void leave_run() {
    in_run_ = false;
    table_.reserve(reserved_ > run_ ? reserved_ : run_ + 1);
    for (uint64_t k = 0; k < run_; ++k) table_.insert(k + 1, static_cast<uint32_t>(k));
  }

  bool in_run_ = true;
  uint64_t run_ = 0;
  size_t reserved_ = 0;
  containers::FlatIndex table_;
};

}  // namespace brevantis::formats::mol_read
