/*
 * Builds a topology from an atom count and its bonds, given either as ready bonds or as atom index
 * pairs; the pair form converts them and calls the other.
 */
#pragma once

// Small carbon graphs given by their bonds, for the graph services' tests.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "../model/fixtures.hpp"
#include "model/topology.hpp"

namespace brevantis::graph_testing {

inline model::TopologyBlock graph(size_t atom_count, std::vector<model::Bond> bonds,
                                  std::vector<uint8_t> elements = {}) {
  std::vector<model::Atom> atoms = model::testing::atoms(atom_count);
  // The list may be shorter than the atom count, and later atoms then keep their element, but it
  // must not be longer, as the index is not checked.
  for (size_t a = 0; a < elements.size(); ++a) atoms[a].element = elements[a];
  auto t = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(t.has_value()) << t.error().message();
  // A refused graph has already been recorded as a failure; the empty topology lets the test
  // continue.
  return t ? std::move(*t) : model::TopologyBlock::empty();
}

inline model::TopologyBlock graph(size_t atom_count, std::initializer_list<std::pair<size_t, size_t>> pairs,
                                  std::vector<uint8_t> elements = {}) {
  return graph(atom_count, model::testing::bonds(pairs), std::move(elements));
}

}  // namespace brevantis::graph_testing
