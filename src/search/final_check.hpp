#pragma once

// What a complete mapping must satisfy beyond its local atom and bond
// tests: generic groups, the caller's whole-match test, uniqueness by
// target-atom set, tetrahedral chirality, enhanced stereo and double-bond
// stereo.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "search/match_types.hpp"
#include "search/search_errors.hpp"

namespace brevantis::search::matcher {

// Target-atom sets of accepted matches, each kept as its sorted atom list,
// so that a match costs the size of the query, not of the target. The rows
// are made on the first match kept: most searches keep none, and an empty
// set costs one pointer to make.
class UniquenessSet {
 public:
  // The sorted atoms of a match, in a buffer the set lends until the next
  // call.
  std::span<const uint32_t> key_of(std::span<const uint32_t> target_atoms) {
    Rows& r = rows();
    r.key.assign(target_atoms.begin(), target_atoms.end());
    std::sort(r.key.begin(), r.key.end());
    return r.key;
  }
  bool contains(std::span<const uint32_t> key) const {
    if (!rows_ || rows_->slots.empty()) return false;
    const auto& slots = rows_->slots;
    const size_t mask = slots.size() - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots[i] == 0) return false;
      if (equal(slots[i] - 1, key)) return true;
    }
  }
  // `key` must not be in the set.
  void insert(std::span<const uint32_t> key) {
    Rows& r = rows();
    if ((r.count + 1) * 2 > r.slots.size()) grow();
    const uint32_t index = static_cast<uint32_t>(r.offsets.size());
    r.offsets.push_back(r.atoms.size());
    r.atoms.insert(r.atoms.end(), key.begin(), key.end());
    r.offsets.push_back(r.atoms.size());
    place(index / 2 + 1, key);
    ++r.count;
  }

 private:
  struct Rows {
    std::vector<uint32_t> key;
    // Each kept set: its atoms at [offsets[2e], offsets[2e + 1]).
    std::vector<uint32_t> atoms;
    std::vector<size_t> offsets;
    // Open addressing over kept sets: entry + 1, or 0 when free.
    std::vector<uint32_t> slots;
    size_t count = 0;
  };
  Rows& rows() {
    if (!rows_) rows_ = std::make_unique<Rows>();
    return *rows_;
  }
  static size_t hash(std::span<const uint32_t> key) {
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ key.size();
    for (uint32_t a : key) h = (h ^ a) * 0x100000001b3ULL + (h >> 29);
    return static_cast<size_t>(h ^ (h >> 32));
  }
  std::span<const uint32_t> stored(uint32_t entry) const {
    const auto& offsets = rows_->offsets;
    return std::span<const uint32_t>(rows_->atoms).subspan(offsets[2 * entry], offsets[2 * entry + 1] - offsets[2 * entry]);
  }
  bool equal(uint32_t entry, std::span<const uint32_t> key) const {
    const auto s = stored(entry);
    return std::equal(s.begin(), s.end(), key.begin(), key.end());
  }
  void place(uint32_t slot_value, std::span<const uint32_t> key) {
    auto& slots = rows_->slots;
    const size_t mask = slots.size() - 1;
    size_t i = hash(key) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot_value;
  }
  void grow() {
    Rows& r = *rows_;
    r.slots.assign(std::max<size_t>(16, r.slots.size() * 2), 0);
    for (uint32_t e = 0; e < r.count; ++e) place(e + 1, stored(e));
  }

  std::unique_ptr<Rows> rows_;
};

// Target atom to the position of its Or or And stereo group.
using TargetGroupMap = std::unordered_map<uint32_t, size_t>;

enum class Verdict : uint8_t { Accept, Reject };

std::expected<Verdict, MatchError> final_check(const MatchTarget& target,
                                               const model::query::QueryGraph& query,
                                               const SubstructMatchParams& params,
                                               std::span<const uint32_t> query_atoms,
                                               std::span<const uint32_t> target_atoms,
                                               const TargetGroupMap& groups, UniquenessSet& unique);

}  // namespace brevantis::search::matcher
