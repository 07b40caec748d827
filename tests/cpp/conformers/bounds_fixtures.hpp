#pragma once

// Molecules prepared as conformer generation prepares them (strict
// valences, ring families, conjugation, hybridization) for the tests of the
// distance-bounds rules, and the topology bounds of one with their paths.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "../forcefield/uff_fixtures.hpp"
#include "conformers/bond_chemistry.hpp"
#include "conformers/graph_bounds.hpp"
#include "valence/valence.hpp"

namespace brevantis::conformers::testing {

struct Prepared {
  model::TopologyBlock topology;
  valence::ValenceCache valences;
  BondChemistry chemistry;

  static Prepared of(model::TopologyBlock topology) {
    auto valences = valence::update_property_cache(topology, true);
    EXPECT_TRUE(valences.has_value());
    auto chemistry = perceive_bond_chemistry<BoundsPreparationError>(topology, *valences);
    EXPECT_TRUE(chemistry.has_value());
    return {std::move(topology), std::move(*valences), std::move(*chemistry)};
  }
  // Hydrogens written as atoms stay atoms.
  static Prepared read(std::string_view smiles) {
    return of(forcefield::uff::testing::Molecule::read(smiles).topology());
  }

  // The built-in UFF rest lengths.
  TopologyBoundsInputs inputs() const {
    return {chemistry.rings, valences, chemistry.hybridization, chemistry.conjugated, nullptr};
  }
};

inline BoundsMatrix reset_matrix(uint64_t n) {
  auto m = BoundsMatrix::new_(n).value();
  m.reset();
  return m;
}

struct TopologyBounds {
  BoundsMatrix matrix;
  std::vector<Path14Record> paths;

  // The record of the path from i to l, read either way.
  const Path14Record* path(uint64_t i, uint64_t l) const {
    for (const auto& p : paths) {
      if ((p.atoms[0] == i && p.atoms[3] == l) || (p.atoms[0] == l && p.atoms[3] == i)) return &p;
    }
    return nullptr;
  }
};

inline TopologyBounds topology_bounds(const Prepared& p, TopologyBoundsOptions options = {}) {
  auto matrix = reset_matrix(p.topology.atom_count());
  auto paths = graph_bounds::set_topol_bounds(p.topology, p.inputs(), matrix, options);
  EXPECT_TRUE(paths.has_value()) << paths.error().message();
  return {std::move(matrix), paths ? std::move(*paths) : std::vector<Path14Record>{}};
}

}  // namespace brevantis::conformers::testing
