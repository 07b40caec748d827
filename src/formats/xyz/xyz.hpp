#pragma once
// XYZ text: an atom count, a comment line, and one line per atom with its
// symbol and x, y, z; and the conversion of one coordinate field read back.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/xyz/xyz_errors.hpp"
#include "model/atom.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"

namespace brevantis::formats::xyz {

struct XyzWriteParams {
  std::optional<uint64_t> conformer_id;
  uint32_t precision = 6;
};

// The empty text for a molecule without any conformer.
std::expected<std::string, XyzWriteError> write_xyz_block(std::span<const model::Atom> atoms,
                                                          const model::CoordinateBlock& coordinates,
                                                          const model::properties::MoleculeProperties& properties,
                                                          const XyzWriteParams& params);

// Plain decimal only (digits, sign, point, comma): exponents, words and
// spaces are refused.
std::expected<double, XyzReadError> parse_coordinate(std::string_view field, size_t line);

}  // namespace brevantis::formats::xyz
