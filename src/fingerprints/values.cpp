#include "fingerprints/values.hpp"

#include <bit>

namespace brevantis::fingerprints {

namespace {

// Chosen once per process: the processor's own count instruction where it
// has one. Four words a step, into sums of their own, so that the loop's
// count and test are paid once per four and no count waits on another.
#if defined(__x86_64__) || defined(__i386__)
#define BV_POPCOUNT_CLONES [[gnu::target_clones("popcnt", "default")]]
#else
#define BV_POPCOUNT_CLONES
#endif
BV_POPCOUNT_CLONES uint32_t on_bits_of(const uint64_t* words, size_t count) {
  const auto ones = [words](size_t w) { return static_cast<uint32_t>(std::popcount(words[w])); };
  uint32_t a = 0, b = 0, c = 0, d = 0;
  size_t w = 0;
  for (; w + 4 <= count; w += 4) {
    a += ones(w);
    b += ones(w + 1);
    c += ones(w + 2);
    d += ones(w + 3);
  }
  for (; w < count; ++w) a += ones(w);
  return a + b + c + d;
}
#undef BV_POPCOUNT_CLONES

}  // namespace

uint32_t Fingerprint::on_bit_count() const { return on_bits_of(words_.data(), words_.size()); }

std::vector<uint32_t> Fingerprint::get_on_bits() const {
  std::vector<uint32_t> out;
  out.reserve(on_bit_count());
  for (size_t w = 0; w < words_.size(); ++w) {
    for (uint64_t word = words_[w]; word != 0; word &= word - 1) {
      out.push_back(static_cast<uint32_t>(w * 64 + std::countr_zero(word)));
    }
  }
  return out;
}

std::expected<Fingerprint, FingerprintError> Fingerprint::fold_in_half() const {
  if (n_bits_ < 3) return std::unexpected(FingerprintError::InvalidFoldFactor{2, n_bits_});
  const uint32_t m = n_bits_ / 2;
  Fingerprint out(m);
  for (uint32_t bit : get_on_bits()) out.set_bit_unchecked(bit % m);
  return out;
}

}  // namespace brevantis::fingerprints
