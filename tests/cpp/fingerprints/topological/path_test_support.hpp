#pragma once

// Molecules and queries for the path, layered and pattern fingerprint tests.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fingerprints/values.hpp"
#include "model/query/query_graph.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smarts/parse.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::fingerprints::testing {

inline operations::Molecule mol(std::string_view smiles) {
  auto m = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

inline model::query::QueryGraph query(std::string_view smarts) {
  auto q = smarts::from_smarts_with_params(smarts, smarts::SmartsParseParams{});
  EXPECT_TRUE(q.has_value()) << smarts;
  return std::move(*q);
}

// Every bit of `sub` is set in `super`.
inline bool bits_within(const Fingerprint& sub, const Fingerprint& super) {
  if (sub.n_bits() != super.n_bits()) return false;
  for (size_t w = 0; w < sub.words().size(); ++w) {
    if (sub.words()[w] & ~super.words()[w]) return false;
  }
  return true;
}

inline std::vector<std::string> muv_lines(size_t count) {
  std::ifstream in(BREVANTIS_TEST_DATA "/muv.smi");
  std::vector<std::string> out;
  std::string line;
  while (out.size() < count && std::getline(in, line)) out.push_back(line);
  return out;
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
