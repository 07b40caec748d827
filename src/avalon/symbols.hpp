#pragma once

// How the feature groups code atoms from their MOL symbols (element codes,
// coarse colour classes, symbol patterns with named element classes) and the
// hash every feature is folded through.

#include <cstdint>
#include <string_view>

#include "avalon/molecule.hpp"

namespace brevantis::avalon {

// Query symbols get codes above the elements (A 124, M 122, Q 121, R 123,
// X 120); D and T count as hydrogen; elements from 95 on and unknown symbols
// give 0.
int32_t symbol_element_code(std::string_view symbol);

// The coarse class of one atom: 0, 6 (carbon-like) or 8 (hetero); a list atom
// takes the class its inclusive list implies.
int32_t color_class(const AvalonMolecule& molecule, size_t atom);
void assign_color_classes(AvalonMolecule& molecule);

// A pattern is a comma-separated list of symbols and three-letter class names,
// or one of the whole-pattern classes (A, G, M, Q, X, Qs, ONS, Ami).
bool symbol_matches_pattern(std::string_view symbol, std::string_view pattern);

// The 32-bit signed value of a wider intermediate, wrapped; products of codes
// are defined as 32-bit values before they are mixed.
constexpr int32_t wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

namespace hash {

// One-at-a-time steps in 64-bit unsigned arithmetic; a key is sign-extended.
constexpr uint64_t mix(uint64_t h, int64_t k) {
  h = (h + static_cast<uint64_t>(k)) * 1025u;
  return h ^ (h >> 6);
}
constexpr uint64_t finish(uint64_t h) {
  h *= 9u;
  h ^= h >> 11;
  return h * 32769u;
}
constexpr size_t counter_index(uint64_t h, size_t counters) {
  return static_cast<size_t>(finish(h) % counters);
}

}  // namespace hash
}  // namespace brevantis::avalon
