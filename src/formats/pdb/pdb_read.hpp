#pragma once

// The PDB block of one molecule read back: the ATOM and HETATM lines of the
// first model become atoms with their residue data and one 3D conformer, and
// the CONECT records become bonds whose order is the number of times a
// partner is listed.

#include <expected>
#include <string_view>
#include <vector>

#include "formats/pdb/pdb_errors.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"

namespace brevantis::formats::pdb {

struct PdbParts {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
};

std::expected<PdbParts, BioPdbReadError> read_pdb_block(std::string_view text);

}  // namespace brevantis::formats::pdb
