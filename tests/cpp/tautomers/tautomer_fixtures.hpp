#pragma once

// Molecules read from SMILES (sanitized) as the tautomer engine sees them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "smiles/read/parse.hpp"
#include "tautomers/candidate.hpp"
#include "tautomers/enumerate.hpp"

namespace brevantis::tautomers::testing {

struct Molecule {
  smiles::MoleculeParts parts;

  TautomerMoleculeView view() const {
    return {&parts.topology, &parts.coordinates, &parts.properties, nullptr, nullptr};
  }
};

inline Molecule read(std::string_view smiles) {
  auto parsed = smiles::parse_smiles(smiles, smiles::SmilesParseParams{}, true);
  if (!parsed) {
    ADD_FAILURE() << smiles << ": " << parsed.error().message();
    return {};
  }
  return {std::move(*parsed)};
}

// The key the engine gives the molecule written as `smiles`.
inline std::string key_of(std::string_view smiles) {
  const Molecule m = read(smiles);
  auto key = tautomer_key(m.parts.topology, m.parts.properties);
  if (!key) {
    ADD_FAILURE() << smiles << ": " << key.error().message();
    return {};
  }
  return *key;
}

}  // namespace brevantis::tautomers::testing
