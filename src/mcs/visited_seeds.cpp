/*
 * Flattens a seed into words: four bounds, then bit sets of its bonds, its excluded bonds and its
 * newest atoms. Being sets, they give the same key whatever order the bonds were added in.
 */
#include "mcs/visited_seeds.hpp"

#include <span>

namespace brevantis::mcs {
namespace {

void append_bits(std::vector<uint64_t>& key, size_t size, auto&& each_set) {
  const size_t start = key.size();
  // Rounds up to whole words: 70 flags take two.
  key.resize(start + (size + 63) / 64, 0);
  each_set([&](size_t i) { key[start + i / 64] |= uint64_t{1} << (i % 64); });
}

}  // namespace

std::vector<uint64_t> VisitedSeeds::key(const McsSeed& seed) {
  std::vector<uint64_t> key{seed.remaining_bonds, seed.remaining_atoms, seed.ceiling.bonds,
                            seed.ceiling.atoms};
  append_bits(key, seed.excluded.size(), [&](auto set) {
    for (size_t b : seed.bonds) set(b);
  });
  append_bits(key, seed.excluded.size(), [&](auto set) {
    for (size_t b = 0; b < seed.excluded.size(); ++b)
      if (seed.excluded[b]) set(b);
  });
  append_bits(key, seed.atom_position.size(), [&](auto set) {
    for (size_t a : std::span(seed.atoms).subspan(seed.last_added_start)) set(a);
  });
  return key;
}

}  // namespace brevantis::mcs
