#pragma once

// Molecules for the stereo perception tests: read from SMILES, sanitized, with
// their valence table and ring families.

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>

#include "core/ring_families.hpp"
#include "core/sanitize.hpp"
#include "core/sanitize_operations.hpp"
#include "core/valence.hpp"
#include "smiles/parse.hpp"

namespace brevantis::stereo::testing {

struct Prepared {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  core::ValenceCache valences;
  core::RingInfo rings;
};

inline Prepared prepare(std::string_view smiles) {
  auto parsed = smiles::parse_smiles(smiles, {}, false);
  if (!parsed) {
    ADD_FAILURE() << smiles << ": " << parsed.error().message();
    return {};
  }
  auto outcome =
      core::sanitize::sanitize_mol(std::move(parsed->topology), core::SanitizeOperations::kAllBits);
  if (!outcome) {
    ADD_FAILURE() << smiles << ": " << outcome.error().message();
    return {};
  }
  auto rings = core::rings::ring_info_with_families(outcome->topology, false);
  if (!rings) {
    ADD_FAILURE() << smiles << ": " << rings.error().message();
    return {};
  }
  core::ValenceCache valences = outcome->valences();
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
  auto valences = core::valence::update_property_cache_lenient(parsed->topology);
  if (!valences) {
    ADD_FAILURE() << smiles << ": " << valences.error().message();
    return {};
  }
  return Prepared{std::move(parsed->topology), std::move(*valences), core::RingInfo{}};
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

// The topology with one bond changed.
inline model::TopologyBlock with_bond(model::TopologyBlock topology, size_t bond,
                                      const std::function<void(model::Bond&)>& change) {
  auto parts = std::move(topology).into_parts();
  change(parts.bonds.at(bond));
  auto rebuilt =
      model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                       std::move(parts.substance_groups), std::move(parts.stereo_groups));
  EXPECT_TRUE(rebuilt.has_value()) << rebuilt.error().message();
  return std::move(*rebuilt);
}

}  // namespace brevantis::stereo::testing
