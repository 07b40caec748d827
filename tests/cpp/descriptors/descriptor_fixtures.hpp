#pragma once

// Molecules read from SMILES (sanitized, so with valence and rings) for the
// descriptor tests.

#include <gtest/gtest.h>

#include <string>

#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::descriptors::testing {

inline operations::Molecule mol(const std::string& smiles) {
  auto m = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

}  // namespace brevantis::descriptors::testing
