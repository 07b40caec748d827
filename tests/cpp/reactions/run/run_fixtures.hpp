/*
 * Turns short strings into the inputs of a reaction run and turns products back into text that can
 * be compared. Templates pass through smarts_template into reaction_of, while Reactants owns the
 * parsed molecules and lends views of them. Actual and expected structures both go through
 * canonical, so plain string equality decides a test.
 */
#pragma once

// Reactions built from SMARTS templates, reactants read from SMILES, and
// products written back as canonical SMILES.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../../search/search_fixtures.hpp"
#include "reactions/reaction.hpp"
#include "reactions/run/runner.hpp"
#include "smarts/parse.hpp"
#include "smiles/write/writer.hpp"

namespace brevantis::reactions::run::testing {

using model::query::QueryGraph;

// A bad pattern is recorded with EXPECT, because ASSERT cannot be used in a function that returns
// a value; the caller then carries on with an empty graph.
inline QueryGraph smarts_template(std::string_view text) {
  auto q = smarts::from_smarts(text);
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().message());
  return q ? std::move(*q) : QueryGraph{};
}

inline Reaction reaction_of(std::vector<std::string_view> reactants, std::vector<std::string_view> products) {
  std::vector<QueryGraph> r, p;
  for (auto t : reactants) r.push_back(smarts_template(t));
  for (auto t : products) p.push_back(smarts_template(t));
  return Reaction::from_templates(r, p, {});
}

// Reactants kept alive for the views a run borrows.
struct Reactants {
  std::vector<std::unique_ptr<search::testing::Target>> molecules;
  std::vector<model::CoordinateBlock> coordinates;

  explicit Reactants(std::vector<std::string_view> smiles) {
    for (auto s : smiles) molecules.push_back(search::testing::target(s));
    // views() reads both vectors with one index, so there must be a coordinate block for each
    // molecule, even one without conformers.
    coordinates.resize(molecules.size());
  }
  // The views hold raw pointers into this object: it must outlive them, and coordinates must not
  // be resized while they are in use.
  std::vector<ReactantView> views() const {
    std::vector<ReactantView> out;
    for (size_t i = 0; i < molecules.size(); ++i) {
      const auto& m = *molecules[i];
      out.push_back(ReactantView{&m.topology, &coordinates[i], &m.rings, &m.valences});
    }
    return out;
  }
};

// Canonical isomeric SMILES after sanitization, as a reader of the product
// would see it.
inline std::string canonical(const model::TopologyBlock& topology) {
  auto outcome = sanitize::sanitize_mol(topology.clone(), sanitize::SanitizeOperations::kAllBits);
  // Failures come back as text with the stage in front, so a comparison fails and shows where the
  // product was rejected.
  if (!outcome) return "sanitize: " + outcome.error().message();
  auto text = smiles::writer::write_detached_smiles_stereo(outcome->topology, model::properties::MoleculeProperties{});
  if (!text) return "write: " + text.error().message();
  return *text;
}

inline std::string canonical_smiles(std::string_view smiles) {
  return canonical(search::testing::target(smiles)->topology);
}

}  // namespace brevantis::reactions::run::testing
