// A class sorted by the full atom comparison: a merge sort that counts
// the sub-classes as it merges.

#include "canon/compare/canon_bond_holder.hpp"
#include "canon/compare/canon_compare.hpp"
#include "canon/refine/refiner.hpp"

namespace brevantis::canon::refining {

std::strong_ordering Refiner::compare(uint32_t a, uint32_t b, ComparisonMode mode) {
  if (!changed_[a] && !changed_[b]) return std::strong_ordering::equal;
  if (mode == ComparisonMode::AtomInvariants && graph_.packed_invariants) {
    return compare_packed_invariants(graph_, a, b, settings_);
  }
  auto c = compare_canon_atoms(graph_, a, b, mode, settings_);
  if (c) return *c;
  sort_error_.emplace(std::move(c).error());
  return std::strong_ordering::equal;
}

std::expected<void, CanonicalRankError> Refiner::hanoi_sort(uint32_t* run, uint32_t len,
                                                            ComparisonMode mode) {
  track_refreshes();
  ensure_bond_holders(graph_);
  if (arrays_.scratch.size() < n_) arrays_.scratch.resize(n_);
  if (arrays_.changed_before.size() < n_ + 1) arrays_.changed_before.resize(n_ + 1);
  if (arrays_.scratch.size() < len) return std::unexpected(CanonicalRankError::HanoiScratchTooSmall{});
  if (groups_compare_by_sets_) mark_members_of_several_groups(run, len);
  // Changed members before each position, taken before anything moves: a
  // stretch without any is one class already, whatever its length.
  arrays_.changed_before[0] = 0;
  for (uint32_t k = 0; k < len; ++k) {
    arrays_.changed_before[k + 1] = arrays_.changed_before[k] + changed_[run[k]];
  }
  const bool in_scratch = hanoi(run, arrays_.scratch.data(), 0, len, mode);
  if (sort_error_) {
    CanonicalRankError e = std::move(*sort_error_);
    sort_error_.reset();
    return std::unexpected(std::move(e));
  }
  if (in_scratch) std::copy(arrays_.scratch.data(), arrays_.scratch.data() + len, run);
  return {};
}

bool Refiner::hanoi(uint32_t* base, uint32_t* temp, uint32_t first, uint32_t len, ComparisonMode mode) {
  if (len == 1) {
    count_[base[0]] = 1;
    return false;
  }
  // Unchanged members all compare equal, so sorting them would keep their
  // order and make them one class: do that directly. This keeps a long run
  // with a few changed members (tie breaking around a large ring) from
  // costing a full sort each time.
  if (arrays_.changed_before[first + len] == arrays_.changed_before[first]) {
    count_[base[0]] = len;
    for (uint32_t k = 1; k < len; ++k) count_[base[k]] = 0;
    return false;
  }
  if (len == 2) {
    const uint32_t a = base[0];
    const uint32_t b = base[1];
    const std::strong_ordering c = compare(a, b, mode);
    if (sort_error_) return false;
    if (c == 0) {
      count_[a] = 2;
      count_[b] = 0;
    } else {
      count_[a] = 1;
      count_[b] = 1;
      if (c > 0) std::swap(base[0], base[1]);
    }
    return false;
  }
  const uint32_t n1 = len / 2;
  const uint32_t n2 = len - n1;
  const bool s1 = hanoi(base, temp, first, n1, mode);
  if (sort_error_) return false;
  const bool s2 = hanoi(base + n1, temp + n1, first + n1, n2, mode);
  if (sort_error_) return false;
  uint32_t* left = s1 ? temp : base;
  uint32_t* right = s2 ? temp + n1 : base + n1;
  uint32_t* out = s1 ? base : temp;
  const bool result_in_temp = !s1;
  uint32_t l = 0;
  uint32_t r = 0;
  while (l < n1 && r < n2) {
    const uint32_t la = left[l];
    const uint32_t ra = right[r];
    const std::strong_ordering c = compare(la, ra, mode);
    if (sort_error_) return false;
    if (c == 0) {
      const uint32_t lc = count_[la];
      const uint32_t rc = count_[ra];
      count_[la] = lc + rc;
      count_[ra] = 0;
      for (uint32_t k = 0; k < lc; ++k) *out++ = left[l++];
      for (uint32_t k = 0; k < rc; ++k) *out++ = right[r++];
    } else if (c < 0) {
      const uint32_t lc = count_[la];
      for (uint32_t k = 0; k < lc; ++k) *out++ = left[l++];
    } else {
      const uint32_t rc = count_[ra];
      for (uint32_t k = 0; k < rc; ++k) *out++ = right[r++];
    }
  }
  while (l < n1) *out++ = left[l++];
  while (r < n2) *out++ = right[r++];
  return result_in_temp;
}

}  // namespace brevantis::canon::refining
