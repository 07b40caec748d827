#pragma once

// A molecule under construction: topology, coordinates and properties held
// by value. Every edit builds a complete candidate topology and keeps it only
// when the model's validating constructor accepts it, so the stored graph is
// valid after every call and a failed edit changes nothing.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"

namespace brevantis::operations {

struct MoleculeDraft {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;

  // Deep copies of a molecule's blocks; no derived data comes along.
  static MoleculeDraft from_molecule(const Molecule& molecule);

  // The new atom takes the id equal to the atom count; returns it.
  std::expected<uint64_t, OperationError> add_atom(model::Atom atom);
  // Endpoints are checked against the atom count, as given, then self-loops
  // and duplicates; an Aromatic order marks the bond and both atoms aromatic.
  // The new bond takes the id equal to the bond count; returns it.
  std::expected<uint64_t, OperationError> add_bond(uint64_t begin, uint64_t end, model::BondOrder order);
  std::expected<void, OperationError> set_atom_formal_charge(uint64_t atom, int8_t charge);
  // Replaces the order alone; flags, stereo and direction stay.
  std::expected<void, OperationError> set_bond_order(uint64_t bond, model::BondOrder order);
  // False, changing nothing, when no bond joins the two atoms.
  std::expected<bool, OperationError> remove_bond_between_atoms(uint64_t begin, uint64_t end);
  std::expected<uint64_t, OperationError> add_stereo_group(model::StereoGroup group);
  std::expected<uint64_t, OperationError> add_substance_group(model::SubstanceGroup group);

  // A conformer of the dimension under the lowest id it does not use yet.
  std::expected<uint64_t, OperationError> add_conformer(model::CoordinateDimension dimension,
                                                        std::span<const model::Point3D> rows);
  // Replaces every 2D conformer by one with id 0.
  std::expected<void, OperationError> set_2d_coordinates(std::span<const model::Point2D> rows);

  std::expected<size_t, OperationError> degree(uint64_t atom) const;
  std::expected<std::vector<uint64_t>, OperationError> neighbor_bonds(uint64_t atom) const;
  std::expected<std::optional<uint64_t>, OperationError> bond_between_atoms(uint64_t begin, uint64_t end) const;

  // A text property: an existing key keeps its place, a new one goes last.
  std::expected<void, OperationError> set_property(std::string_view key, std::string_view value);

  // A molecule of copies of the three blocks; no perception is run.
  Molecule build() const;
};

}  // namespace brevantis::operations
