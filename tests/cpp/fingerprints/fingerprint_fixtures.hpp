/*
 * Turns SMILES text, SMARTS text and the muv data file into objects for tests. The readers record
 * a failure as a non-fatal gtest expectation, so a bad input is reported under the test that asked
 * for it. The two muv readers share the file but count differently: one counts lines, the other
 * molecules.
 */
#pragma once

// Molecules, queries and data lines for the fingerprint tests.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/query/query_graph.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smarts/parse.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::fingerprints::testing {

// A molecule read with the default parameters, hydrogens removed unless
// `remove_hs` is false.
inline operations::Molecule molecule(std::string_view smiles, bool remove_hs = true) {
  smiles::SmilesParseParams p;
  p.remove_hs = remove_hs;
  auto m = operations::Molecule::from_smiles_with_params(smiles, p);
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

inline model::query::QueryGraph query(std::string_view smarts) {
  auto q = smarts::from_smarts_with_params(smarts, smarts::SmartsParseParams{});
  EXPECT_TRUE(q.has_value()) << smarts;
  return std::move(*q);
}

// Lines are kept unread, so one that is no valid SMILES still counts; a shorter file gives fewer
// than `count`.
inline std::vector<std::string> muv_lines(size_t count) {
  std::ifstream in(BREVANTIS_TEST_DATA "/muv.smi");
  EXPECT_TRUE(in.good());
  std::vector<std::string> out;
  std::string line;
  while (out.size() < count && std::getline(in, line)) out.push_back(line);
  return out;
}

// The first `count` muv lines that read.
inline std::vector<operations::Molecule> muv_molecules(size_t count) {
  std::ifstream in(BREVANTIS_TEST_DATA "/muv.smi");
  EXPECT_TRUE(in.good());
  std::vector<operations::Molecule> out;
  std::string line;
  // A line that fails to read is skipped without counting, so more than `count` lines may be
  // consumed.
  while (out.size() < count && std::getline(in, line)) {
    if (auto m = operations::Molecule::from_smiles_with_params(line, {})) out.push_back(std::move(*m));
  }
  return out;
}

}  // namespace brevantis::fingerprints::testing
