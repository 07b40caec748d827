#include "fingerprints/values.hpp"

#include <bit>

namespace brevantis::fingerprints {

namespace {

// Chosen once per process: the processor's own count instruction where it
// has one.
[[gnu::target_clones("popcnt", "default")]] uint32_t on_bits_of(const uint64_t* words, size_t count) {
  uint32_t on = 0;
  for (size_t w = 0; w < count; ++w) on += static_cast<uint32_t>(std::popcount(words[w]));
  return on;
}

}  // namespace

void Fingerprint::recount() { on_bits_ = on_bits_of(words_.data(), words_.size()); }

std::vector<uint32_t> Fingerprint::get_on_bits() const {
  std::vector<uint32_t> out;
  out.reserve(on_bits_);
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
