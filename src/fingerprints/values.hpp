#pragma once

// The four result values of the fingerprint generators: a dense bit vector
// of fixed width, an unfolded bit set, and count vectors with 64-bit and
// 32-bit indices. Counts of zero are never stored.

#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"

namespace brevantis::fingerprints {

class Fingerprint {
 public:
  Fingerprint() = default;
  explicit Fingerprint(uint32_t n_bits) : words_((size_t{n_bits} + 63) / 64, 0), n_bits_(n_bits) {}

  uint32_t n_bits() const { return n_bits_; }
  // Counted from the words when asked: most fingerprints are built and
  // compared without it.
  uint32_t on_bit_count() const;
  const std::vector<uint64_t>& words() const { return words_; }

  bool get_bit(uint32_t i) const { return i < n_bits_ && ((words_[i / 64] >> (i % 64)) & 1u); }
  // Fails without touching the words when `i` is past the width.
  std::expected<void, FingerprintError> set_bit(uint64_t i) {
    if (i >= n_bits_) return std::unexpected(FingerprintError::SparseIndexOutOfRange{i, n_bits_});
    set_bit_unchecked(static_cast<uint32_t>(i));
    return {};
  }
  void set_bit_unchecked(uint32_t i) { set_in(words_.data(), i); }

  // For a builder that sets many bits it knows to lie inside the width:
  // `fill` is handed a setter that works on the words held in a local,
  // which its caller's own stores cannot alias.
  template <class Fill>
  void fill_unchecked(Fill&& fill) {
    uint64_t* words = words_.data();
    fill([words](uint32_t i) { set_in(words, i); });
  }

  std::vector<uint32_t> get_on_bits() const;
  std::expected<Fingerprint, FingerprintError> fold_in_half() const;

  bool operator==(const Fingerprint&) const = default;

 private:
  static void set_in(uint64_t* words, uint32_t i) { words[i / 64] |= uint64_t{1} << (i % 64); }

  std::vector<uint64_t> words_;
  uint32_t n_bits_ = 0;
};

// Ids are computed unsigned and stored reinterpreted as signed, so ids from
// 2^31 on sort before the small ones.
struct SparseBitFingerprint {
  std::set<int32_t> bits;
  uint32_t n_bits = 0;
  bool operator==(const SparseBitFingerprint&) const = default;
};

template <class Index>
class SparseCounts {
 public:
  SparseCounts() = default;
  explicit SparseCounts(Index length) : length_(length) {}

  Index length() const { return length_; }
  const std::map<Index, int32_t>& entries() const { return entries_; }

  // An index equal to the length is accepted only when the length is the
  // largest index value, so such a vector accepts every index.
  bool accepts(uint64_t index) const {
    return index < length_ || (index == length_ && length_ == static_cast<Index>(~Index{0}));
  }
  std::expected<void, FingerprintError> check(uint64_t index) const {
    if (!accepts(index)) return std::unexpected(FingerprintError::SparseIndexOutOfRange{index, length_});
    return {};
  }
  std::expected<int32_t, FingerprintError> value(uint64_t index) const {
    if (auto ok = check(index); !ok) return std::unexpected(ok.error());
    auto it = entries_.find(static_cast<Index>(index));
    return it == entries_.end() ? 0 : it->second;
  }
  std::expected<void, FingerprintError> set_value(uint64_t index, int32_t count) {
    if (auto ok = check(index); !ok) return ok;
    if (count == 0) {
      entries_.erase(static_cast<Index>(index));
    } else {
      entries_[static_cast<Index>(index)] = count;
    }
    return {};
  }
  // For builders that visit increasing indices they have already checked.
  void append_checked(Index index, int32_t count) { entries_.emplace_hint(entries_.end(), index, count); }

  // Exact 32-bit arithmetic: every overflow fails instead of wrapping, and
  // a failed operation leaves both operands as they were
  // (sparse_count_arithmetic.cpp). Stored entries count as present whatever
  // their count.
  std::expected<int32_t, FingerprintError> total_value(bool use_abs) const;
  // The element-wise minimum over the indices both hold.
  std::expected<SparseCounts, FingerprintError> fuzzy_and(const SparseCounts& other) const;
  // The element-wise maximum over the indices either holds.
  std::expected<SparseCounts, FingerprintError> fuzzy_or(const SparseCounts& other) const;
  // Sums and differences drop an entry that becomes 0.
  std::expected<SparseCounts, FingerprintError> with_added(const SparseCounts& other) const;
  std::expected<SparseCounts, FingerprintError> with_subtracted(const SparseCounts& other) const;
  // A scalar changes every stored count and keeps the entries that become 0.
  enum class Scalar : uint8_t { Add, Subtract, Multiply, Divide };
  std::expected<SparseCounts, FingerprintError> with_scalar(Scalar op, int32_t value) const;

  bool operator==(const SparseCounts&) const = default;

 private:
  Index length_ = 0;
  std::map<Index, int32_t> entries_;
};

using SparseCountFingerprint = SparseCounts<uint64_t>;
using SparseCountFingerprint32 = SparseCounts<uint32_t>;

}  // namespace brevantis::fingerprints
