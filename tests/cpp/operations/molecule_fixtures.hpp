#pragma once

// Small molecules for the operations layer's tests.

#include <gtest/gtest.h>

#include <utility>

#include "../model/fixtures.hpp"
#include "rings/ring_info.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations::testing {

// A three-carbon chain whose first atom, first bond and molecule store each
// hold one computed and one user property.
inline model::TopologyBlock propane_topology() {
  auto atoms = model::testing::atoms(3);
  auto bonds = model::testing::bonds({{0, 1}, {1, 2}});
  EXPECT_TRUE(atoms[0].properties.props.set_computed("_CIPCode", model::properties::PropertyValue::from_str("R")));
  EXPECT_TRUE(atoms[0].properties.props.insert("label", model::properties::PropertyValue::from_str("a")));
  EXPECT_TRUE(bonds[0].properties.set_computed("_bondFlag", model::properties::PropertyValue::from_int(1)));
  EXPECT_TRUE(bonds[0].properties.insert("note", model::properties::PropertyValue::from_str("b")));
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(topology.has_value());
  return std::move(*topology);
}

inline model::properties::MoleculeProperties propane_properties() {
  model::properties::MoleculeProperties props;
  props.name = model::properties::PropertyText("propane");
  EXPECT_TRUE(props.props.set_computed("numArom", model::properties::PropertyValue::from_int(0)));
  EXPECT_TRUE(props.props.insert("source", model::properties::PropertyValue::from_str("test")));
  return props;
}

inline model::CoordinateBlock one_3d_conformer(size_t atoms) {
  model::CoordinateBlock block;
  model::Conformer3D conformer;
  conformer.is_3d = true;
  for (size_t i = 0; i < atoms; ++i) conformer.coordinates.push_back({double(i), 0.0, 0.0});
  block.conformers_3d.push_back(std::move(conformer));
  return block;
}

// Propane with a 3D conformer, valid ring information in slot A and a valid
// valence cache.
inline Molecule propane() {
  return Molecule::from_blocks(propane_topology(), one_3d_conformer(3), propane_properties(),
                               rings::RingInfo::new_(rings::RingFindType::Sssr, 3, 2),
                               valence::ValenceCache{{4, 4, 4}, {3, 2, 3}});
}

}  // namespace brevantis::operations::testing
