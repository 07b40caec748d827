#pragma once

// What a complete mapping must satisfy beyond its local atom and bond
// tests: generic groups, the caller's whole-match test, uniqueness by
// target-atom set, tetrahedral chirality, enhanced stereo and double-bond
// stereo.

#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "search/match_types.hpp"
#include "search/search_errors.hpp"

namespace brevantis::search::matcher {

// Target-atom sets of accepted matches, one bit per target atom.
class UniquenessSet {
 public:
  bool contains(const std::vector<uint64_t>& bits) const { return sets_.contains(bits); }
  void insert(std::vector<uint64_t> bits) { sets_.insert(std::move(bits)); }

 private:
  struct Hash {
    size_t operator()(const std::vector<uint64_t>& v) const {
      uint64_t h = 0x9e3779b97f4a7c15ULL;
      for (uint64_t w : v) h = (h ^ w) * 0x100000001b3ULL + (h >> 29);
      return static_cast<size_t>(h);
    }
  };
  std::unordered_set<std::vector<uint64_t>, Hash> sets_;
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
