#pragma once

// A structure turned into the parts of a new molecule: one atom per kept
// atom row with its PDB residue record, bonds from CONECT links and from
// interatomic distances, standard-residue double bonds, charged four-valent
// nitrogen, optional sanitization and hydrogen removal, and chiral tags from
// the 3D coordinates.

#include <cstdint>
#include <expected>
#include <span>

#include "bio/bio_errors.hpp"
#include "bio/hierarchy.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"

namespace brevantis::bio {

struct BioMoleculeParams {
  uint32_t flavor =
      0;  // 1: keep every atom row of every model; 8: standard double bonds without proximity bonding
  bool sanitize = true;
  bool remove_hs = true;
  bool proximity_bonding = true;
};

struct BioMoleculeParts {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
};

// The models of a structure are copies of one molecule (an NMR ensemble),
// so the molecule is that of the first model holding atoms; flavor bit 0,
// which keeps every atom row, keeps every model's rows.
std::expected<BioMoleculeParts, BioToMoleculeError> structure_to_molecule_parts(
    const BioStructure& structure, const BioMoleculeParams& params);

// Whether a bond between atoms i and j must not be an ordinary bond: they
// lie in different residues and are not both of the covalent non-metals,
// or one of them is a water oxygen.
bool residue_pair_blocks_bond(std::span<const model::Atom> atoms, size_t count, size_t i, size_t j);

}  // namespace brevantis::bio
