#pragma once

// What a complete mapping must satisfy beyond its local atom and bond
// tests: generic groups, the caller's whole-match test, uniqueness by
// target-atom set, tetrahedral chirality, enhanced stereo and double-bond
// stereo.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>
#include <vector>

#include "search/match_types.hpp"
#include "search/search_errors.hpp"

namespace brevantis::search::matcher {

// Target-atom sets of accepted matches, each kept as its sorted atom list,
// so that a match costs the size of the query, not of the target.
class UniquenessSet {
 public:
  // The sorted atoms of a match, in a buffer the set lends until the next
  // call.
  std::span<const uint32_t> key_of(std::span<const uint32_t> target_atoms) {
    key_.assign(target_atoms.begin(), target_atoms.end());
    std::sort(key_.begin(), key_.end());
    return key_;
  }
  bool contains(std::span<const uint32_t> key) const {
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == 0) return false;
      if (equal(slots_[i] - 1, key)) return true;
    }
  }
  // `key` must not be in the set.
  void insert(std::span<const uint32_t> key) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const uint32_t index = static_cast<uint32_t>(offsets_.size());
    offsets_.push_back(atoms_.size());
    atoms_.insert(atoms_.end(), key.begin(), key.end());
    offsets_.push_back(atoms_.size());
    place(index / 2 + 1, key);
    ++count_;
  }

 private:
  static size_t hash(std::span<const uint32_t> key) {
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ key.size();
    for (uint32_t a : key) h = (h ^ a) * 0x100000001b3ULL + (h >> 29);
    return static_cast<size_t>(h ^ (h >> 32));
  }
  std::span<const uint32_t> stored(uint32_t entry) const {
    return std::span<const uint32_t>(atoms_).subspan(offsets_[2 * entry],
                                                     offsets_[2 * entry + 1] - offsets_[2 * entry]);
  }
  bool equal(uint32_t entry, std::span<const uint32_t> key) const {
    const auto s = stored(entry);
    return std::equal(s.begin(), s.end(), key.begin(), key.end());
  }
  void place(uint32_t slot_value, std::span<const uint32_t> key) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash(key) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot_value;
  }
  void grow() {
    slots_.assign(std::max<size_t>(16, slots_.size() * 2), 0);
    for (uint32_t e = 0; e < count_; ++e) place(e + 1, stored(e));
  }

  std::vector<uint32_t> key_;
  // Each kept set: its atoms at [offsets_[2e], offsets_[2e + 1]).
  std::vector<uint32_t> atoms_;
  std::vector<size_t> offsets_;
  // Open addressing over kept sets: entry + 1, or 0 when free.
  std::vector<uint32_t> slots_;
  size_t count_ = 0;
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
