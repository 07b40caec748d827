/*
 * Turns SMILES text into a molecule with explicit hydrogens, and from there into MMFF atom types
 * and charges. Each stage is checked with a non-fatal expectation that prints the SMILES, and its
 * value is then moved out to the caller.
 */
#pragma once

// Typed molecules for the MMFF tests: read from SMILES, hydrogens added as
// atoms after the heavy atoms.

#include <gtest/gtest.h>

#include <string_view>

#include "hydrogens/hydrogens_add.hpp"
#include "mmff/mol_properties.hpp"
#include "operations/hydrogens/ops_hydrogens.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::mmff::testing {

// Heavy atoms keep their SMILES positions: in "CCO" atoms 0 to 2 are C, C and O, and 3 to 8 are
// hydrogens.
inline operations::Molecule with_hydrogens(std::string_view smiles) {
  auto m = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(m.has_value()) << smiles;
  auto h = operations::with_hydrogens_with_params(*m, hydrogens::AddHsParams{});
  EXPECT_TRUE(h.has_value()) << smiles;
  return std::move(*h);
}

inline MmffMolProperties typed(std::string_view smiles, std::string_view variant = "MMFF94") {
  const operations::Molecule m = with_hydrogens(smiles);
  auto p = MmffMolProperties::new_(m.topology(), false, variant);
  EXPECT_TRUE(p.has_value()) << smiles << ": " << (p ? "" : p.error().message());
  return std::move(*p);
}

}  // namespace brevantis::mmff::testing
