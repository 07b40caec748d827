#pragma once

// Molecules for the stereo perception tests: read from SMILES, sanitized, with
// their valence table and ring families.

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>

#include "rings/ring_families.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "valence/valence.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::stereo::testing {

struct Prepared {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  valence::ValenceCache valences;
  rings::RingInfo rings;
};

inline Prepared prepare(std::string_view smiles) {
  auto parsed = smiles::parse_smiles(smiles, {}, false);
  if (!parsed) {
    ADD_FAILURE() << smiles << ": " << parsed.error().message();
    return {};
  }
  auto outcome =
      sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::kAllBits);
  if (!outcome) {
    ADD_FAILURE() << smiles << ": " << outcome.error().message();
    return {};
  }
  auto rings = rings::ring_info_with_families(outcome->topology, false);
  if (!rings) {
    ADD_FAILURE() << smiles << ": " << rings.error().message();
    return {};
  }
  valence::ValenceCache valences = outcome->valences();
  return Prepared{std::move(outcome->topology), std::move(valences), std::move(*rings)};
}

// Parsed only, with a lenient valence table: for molecules that sanitization
// refuses, such as an atom with more neighbours than any valence allows.
inline Prepared prepare_unsanitized(std::string_view smiles) {
  auto parsed = smiles::parse_smiles(smiles, {}, false);
  if (!parsed) {
    ADD_FAILURE() << smiles << ": " << parsed.error().message();
    return {};
  }
  auto valences = valence::update_property_cache_lenient(parsed->topology);
  if (!valences) {
    ADD_FAILURE() << smiles << ": " << valences.error().message();
    return {};
  }
  return Prepared{std::move(parsed->topology), std::move(*valences), rings::RingInfo{}};
}

// The topology with one atom changed.
inline model::TopologyBlock with_atom(model::TopologyBlock topology, size_t atom,
                                      const std::function<void(model::Atom&)>& change) {
  auto parts = std::move(topology).into_parts();
  change(parts.atoms.at(atom));
  auto rebuilt =
      model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                       std::move(parts.substance_groups), std::move(parts.stereo_groups));
  EXPECT_TRUE(rebuilt.has_value()) << rebuilt.error().message();
  return std::move(*rebuilt);
}

// The topology with one bond changed, unchecked, so that a test can give a
// bond stereo state that the topology's own checks refuse.
inline model::TopologyBlock with_bond(model::TopologyBlock topology, size_t bond,
                                      const std::function<void(model::Bond&)>& change) {
  auto parts = std::move(topology).into_parts();
  change(parts.bonds.at(bond));
  model::Adjacency adjacency = model::Adjacency::build_valid(parts.atoms.size(), parts.bonds);
  return model::TopologyBlock::from_valid_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                std::move(adjacency), std::move(parts.substance_groups),
                                                std::move(parts.stereo_groups));
}

}  // namespace brevantis::stereo::testing
