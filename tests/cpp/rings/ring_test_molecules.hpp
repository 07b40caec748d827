#pragma once

// Small hand-numbered molecules for the ring tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::testing {

struct Edge {
  size_t begin;
  size_t end;
  model::BondOrder order = model::BondOrder::Single;
};

inline model::TopologyBlock molecule(size_t atom_count, const std::vector<Edge>& edges) {
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i < atom_count; ++i) atoms.push_back(model::Atom::new_(AtomId(i), 6));
  std::vector<model::Bond> bonds;
  for (size_t j = 0; j < edges.size(); ++j) {
    bonds.push_back(
        model::Bond::new_(BondId(j), AtomId(edges[j].begin), AtomId(edges[j].end), edges[j].order));
  }
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(topology.has_value()) << topology.error().message();
  return std::move(*topology);
}

// A ring of `n` atoms, bonds 0-1, 1-2, ..., (n-1)-0.
inline model::TopologyBlock cycle(size_t n) {
  std::vector<Edge> edges;
  for (size_t i = 0; i < n; ++i) edges.push_back({i, (i + 1) % n});
  return molecule(n, edges);
}

// Numbered along the perimeter from a ring-fusion neighbour; 3-8 is the
// fusion bond.
inline model::TopologyBlock naphthalene() {
  return molecule(10,
                  {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 3}, {8, 9}, {9, 0}});
}

// Top face 0-1-2-3, bottom face 4-5-6-7, atom i above atom i+4.
inline model::TopologyBlock cubane() {
  return molecule(
      8, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}});
}

// Bridgeheads 0 and 3; bridges 1-2, 4-5 and the one-atom bridge 6.
inline model::TopologyBlock norbornane() {
  return molecule(7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 3}});
}

// Bridgeheads 0 and 3; three two-atom bridges 1-2, 4-5, 6-7.
inline model::TopologyBlock bicyclooctane() {
  return molecule(8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 7}, {7, 3}});
}

// Bicyclo[3.1.1]heptane: bridgeheads 0 and 2, one-atom bridges 1 and 3,
// three-atom bridge 4-5-6. One four-membered ring and two six-membered rings
// that differ by it, so both six-membered rings are relevant and form one
// ring family.
inline model::TopologyBlock bicycloheptane() {
  return molecule(7, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 4}, {4, 5}, {5, 6}, {6, 0}});
}

// Spiro[4.4]nonane: the spiro atom 0 joins rings 0-1-2-3-4 and 0-5-6-7-8.
inline model::TopologyBlock spirononane() {
  return molecule(9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 0}});
}

}  // namespace brevantis::testing
