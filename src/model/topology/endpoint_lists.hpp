#pragma once

// The atom sets of position-variation and multi-attachment bonds, kept as
// "(n a1 a2 ...)" with 1-based atom numbers in the bond property
// "_MolFileBondEndPts", and their renumbering when an atom is removed.

#include <cstdint>
#include <expected>
#include <string_view>

#include "model/bond.hpp"
#include "model/topology/edit_errors.hpp"

namespace brevantis::model::topology {

inline constexpr std::string_view kBondEndPointsKey = "_MolFileBondEndPts";
inline constexpr std::string_view kBondAttachKey = "_MolFileBondAttach";

// Takes atom index `removed_atom` out of the bond's list `text` and moves
// the larger numbers down by one; a list left empty takes both endpoint
// properties with it. A text that is not parenthesised is left alone; on
// failure the bond is unchanged.
std::expected<void, TopologyEditError> remap_molfile_endpoint_props(Bond& bond, size_t removed_atom,
                                                                    std::string_view text);

// One number of a list: the decimal prefix (as the C library reads a
// double) truncated toward zero, which must fit 32 unsigned bits.
std::expected<uint32_t, TopologyEditError> parse_endpoint_token(BondId bond, std::string_view token,
                                                                size_t token_index);

}  // namespace brevantis::model::topology
