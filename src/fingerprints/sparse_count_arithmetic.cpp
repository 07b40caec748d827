/*
 * Combines sparse vectors of signed 32-bit counts entry by entry and returns a new vector or an
 * error, leaving the operands as they were. The two-operand methods share one merge over
 * index-ordered entries and differ in the callbacks that decide a shared or one-sided index. Sums,
 * differences, products and quotients are formed in 64 bits and range-checked before they are
 * narrowed, so an overflow is reported instead of wrapping.
 */
#include <algorithm>
#include <limits>
#include <optional>

#include "fingerprints/values.hpp"

namespace brevantis::fingerprints {

namespace {

std::unexpected<FingerprintError> count_overflow(const char* site) {
  return std::unexpected<FingerprintError>(FingerprintError::UndefinedArithmetic{site});
}

bool fits_i32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

template <class Index>
std::expected<void, FingerprintError> same_count_length(const SparseCounts<Index>& a, const SparseCounts<Index>& b) {
  if (a.length() != b.length()) return std::unexpected(FingerprintError::BitLengthMismatch{a.length(), b.length()});
  return {};
}

// Builds the result of a two-operand operation from the receiver's entries
// and `other`'s, walked together in index order. `both(s, c)` gives the
// count of an index both hold (nullopt: drop it) or an error; `keep_left`
// keeps the receiver's own indices as they are, and `only_right(c)` says
// what an index only `other` holds becomes.
template <class Index, class Both, class OnlyRight>
std::expected<SparseCounts<Index>, FingerprintError> merge_counts(const SparseCounts<Index>& self,
                                                           const SparseCounts<Index>& other, bool keep_left,
                                                           Both both, OnlyRight only_right) {
  if (auto ok = same_count_length(self, other); !ok) return std::unexpected(ok.error());
  SparseCounts<Index> out(self.length());
  auto a = self.entries().begin();
  auto b = other.entries().begin();
  const auto a_end = self.entries().end();
  const auto b_end = other.entries().end();
  // Take self {1: 2, 4: 3} and other {4: -3, 6: 1} in with_added: index 1 is kept with 2, index 4
  // sums to 0 and is dropped, and index 6 comes over with 1, giving {1: 2, 6: 1}.
  while (a != a_end || b != b_end) {
    // The end tests come first, so an exhausted side is never dereferenced.
    if (b == b_end || (a != a_end && a->first < b->first)) {
      if (keep_left) out.append_checked(a->first, a->second);
      ++a;
    } else if (a == a_end || b->first < a->first) {
      std::expected<std::optional<int32_t>, FingerprintError> count = only_right(b->second);
      if (!count) return std::unexpected(count.error());
      if (*count) out.append_checked(b->first, **count);
      ++b;
    } else {
      std::expected<std::optional<int32_t>, FingerprintError> count = both(a->second, b->second);
      if (!count) return std::unexpected(count.error());
      if (*count) out.append_checked(a->first, **count);
      ++a;
      ++b;
    }
  }
  return out;
}

using CountResult = std::expected<std::optional<int32_t>, FingerprintError>;

// The cast relies on the caller having passed v through fits_i32 first.
CountResult kept_if_nonzero(int64_t v) { return v == 0 ? std::nullopt : std::optional<int32_t>(static_cast<int32_t>(v)); }

}  // namespace

// The range is tested after each addition, so the result can depend on entry order: 2147483647, 1,
// -1 fails at the second entry although the full sum would fit. It also keeps the running total
// far from the 64-bit limit.
template <class Index>
std::expected<int32_t, FingerprintError> SparseCounts<Index>::total_value(bool use_abs) const {
  int64_t total = 0;
  for (const auto& [index, count] : entries_) {
    int64_t c = count;
    if (use_abs && c < 0) {
      // The magnitude 2147483648 is one above the largest int32_t.
      if (c == std::numeric_limits<int32_t>::min()) return count_overflow("SparseIntVect::getTotalVal abs");
      c = -c;
    }
    total += c;
    if (!fits_i32(total)) return count_overflow("SparseIntVect::getTotalVal accumulation");
  }
  return static_cast<int32_t>(total);
}

// An index missing on one side is dropped, not read as 0: a count of -2 held by one operand alone
// gives no entry, although min(-2, 0) is -2.
template <class Index>
std::expected<SparseCounts<Index>, FingerprintError> SparseCounts<Index>::fuzzy_and(const SparseCounts& other) const {
  return merge_counts(
      *this, other, false, [](int32_t s, int32_t c) -> CountResult { return std::min(s, c); },
      [](int32_t) -> CountResult { return std::nullopt; });
}

// One-sided counts pass through unchanged, negative ones included, so a lone -2 stays -2 and is
// not raised to 0.
template <class Index>
std::expected<SparseCounts<Index>, FingerprintError> SparseCounts<Index>::fuzzy_or(const SparseCounts& other) const {
  return merge_counts(
      *this, other, true, [](int32_t s, int32_t c) -> CountResult { return std::max(s, c); },
      [](int32_t c) -> CountResult { return c; });
}

template <class Index>
std::expected<SparseCounts<Index>, FingerprintError> SparseCounts<Index>::with_added(const SparseCounts& other) const {
  return merge_counts(
      *this, other, true,
      [](int32_t s, int32_t c) -> CountResult {
        const int64_t sum = int64_t{s} + c;
        if (!fits_i32(sum)) return count_overflow("SparseIntVect::operator+= accumulation");
        return kept_if_nonzero(sum);
      },
      [](int32_t c) -> CountResult { return c; });
}

template <class Index>
std::expected<SparseCounts<Index>, FingerprintError> SparseCounts<Index>::with_subtracted(
    const SparseCounts& other) const {
  return merge_counts(
      *this, other, true,
      [](int32_t s, int32_t c) -> CountResult {
        const int64_t difference = int64_t{s} - c;
        if (!fits_i32(difference)) return count_overflow("SparseIntVect::operator-= accumulation");
        return kept_if_nonzero(difference);
      },
      [](int32_t c) -> CountResult {
        // An index held only by other becomes 0 minus c, which for the smallest int32_t has no
        // 32-bit result.
        if (c == std::numeric_limits<int32_t>::min()) return count_overflow("SparseIntVect::operator-= negation");
        return -c;
      });
}

// Only stored entries are touched, so adding 5 leaves absent indices absent. Results skip the zero
// test of the merges: Multiply by 0 passes each index to append_checked with count 0.
template <class Index>
std::expected<SparseCounts<Index>, FingerprintError> SparseCounts<Index>::with_scalar(Scalar op, int32_t value) const {
  SparseCounts out(length_);
  for (const auto& [index, s] : entries_) {
    int64_t result = 0;
    switch (op) {
      case Scalar::Add:
        result = int64_t{s} + value;
        if (!fits_i32(result)) return count_overflow("SparseIntVect::operator+=(int)");
        break;
      case Scalar::Subtract:
        result = int64_t{s} - value;
        if (!fits_i32(result)) return count_overflow("SparseIntVect::operator-=(int)");
        break;
      case Scalar::Multiply:
        result = int64_t{s} * value;
        if (!fits_i32(result)) return count_overflow("SparseIntVect::operator*=(int)");
        break;
      case Scalar::Divide:
        // Checked per entry, so that an empty fingerprint divides by 0.
        if (value == 0) return count_overflow("SparseIntVect::operator/=(int)");
        result = int64_t{s} / value;
        // Fails for the smallest int32_t divided by -1, whose quotient is 2147483648.
        if (!fits_i32(result)) return count_overflow("SparseIntVect::operator/=(int)");
        break;
    }
    out.append_checked(index, static_cast<int32_t>(result));
  }
  return out;
}

// The member templates are defined in this source file, so these instantiations supply the code
// that other units link against.
template class SparseCounts<uint32_t>;
template class SparseCounts<uint64_t>;

}  // namespace brevantis::fingerprints
