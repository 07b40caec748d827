#pragma once

// Hashing of the bit-set words that the search's memos use as keys.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevantis::mcs {

inline uint64_t mix_word(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

struct WordsHash {
  size_t operator()(const std::vector<uint64_t>& words) const {
    uint64_t h = words.size();
    for (uint64_t w : words) h = mix_word(h ^ w);
    return static_cast<size_t>(h);
  }
};

}  // namespace brevantis::mcs
