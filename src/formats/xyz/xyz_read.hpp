#pragma once

// XYZ text read into the parts of a molecule: atoms in line order, one 3D
// conformer, no bonds, and the comment line as "_FileComments".

#include <expected>
#include <string_view>
#include <vector>

#include "formats/xyz/xyz_errors.hpp"
#include "model/atom.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"

namespace brevantis::formats::xyz {

struct XyzParts {
  std::vector<model::Atom> atoms;
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
};

std::expected<XyzParts, XyzReadError> read_xyz_block(std::string_view text);

}  // namespace brevantis::formats::xyz
