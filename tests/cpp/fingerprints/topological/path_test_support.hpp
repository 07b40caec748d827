#pragma once

// Molecules and queries for the path, layered and pattern fingerprint tests.

#include <gtest/gtest.h>

#include "../fingerprint_fixtures.hpp"
#include "fingerprints/values.hpp"

namespace brevantis::fingerprints::testing {

// Every bit of `sub` is set in `super`.
inline bool bits_within(const Fingerprint& sub, const Fingerprint& super) {
  if (sub.n_bits() != super.n_bits()) return false;
  for (size_t w = 0; w < sub.words().size(); ++w) {
    if (sub.words()[w] & ~super.words()[w]) return false;
  }
  return true;
}

// Substructure pairs (smaller first) that hold by construction.
struct SubPair {
  const char* sub;
  const char* super;
};
inline constexpr SubPair kSubstructurePairs[] = {
    {"CC", "CCO"},
    {"c1ccccc1", "Cc1ccccc1O"},
    {"C1CC1", "C1CC1C(=O)O"},
    {"C=CC", "CC=CCCl"},
    {"c1ccncc1", "c1ccc2ncccc2c1"},
    {"C(=O)N", "CC(=O)NC1CCCCC1"},
    {"C#N", "N#Cc1ccccc1"},
    {"C1CCNCC1", "CN1CCC(CC1)c1ccccc1"},
    {"S(=O)(=O)N", "Cc1ccc(cc1)S(=O)(=O)NC"},
    {"[O-][N+](=O)c1ccccc1", "[O-][N+](=O)c1ccc(Cl)cc1"},
};

}  // namespace brevantis::fingerprints::testing
