#pragma once

// Permutation numbers of square-planar, trigonal-bipyramidal and octahedral
// centres describe an arrangement relative to a list of ligand positions;
// these functions re-express a number when the list is reordered.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ids/ids.hpp"
#include "model/codes.hpp"
#include "stereo/parser_stereo_order/stereo_probe_errors.hpp"

namespace brevantis::stereo::parser_stereo_order {

// Ligand positions of a non-tetrahedral shape; 0 for any other tag.
constexpr size_t position_count(model::ChiralTag tag) {
  switch (tag) {
    case model::ChiralTag::SquarePlanar:
      return 4;
    case model::ChiralTag::TrigonalBipyramidal:
      return 5;
    case model::ChiralTag::Octahedral:
      return 6;
    default:
      return 0;
  }
}

// The permutation after the ligands at positions i and j exchange places.
// Equal positions give the permutation back; a position or permutation
// outside the shape gives 0.
uint32_t swap_square_planar(uint32_t permutation, size_t i, size_t j);
uint32_t swap_trigonal_bipyramidal(uint32_t permutation, size_t i, size_t j);
uint32_t swap_octahedral(uint32_t permutation, size_t i, size_t j);

// Re-expresses `permutation` between the order in which a text lists a
// centre's ligands (`probe`; an empty entry is a ligand without a bond) and
// storage order (`incident_bonds`, the adjacency row). `probe_to_storage`
// picks the direction. Where the orders differ and two or more positions of
// the result are empty, the number is the smallest of those that differ
// only in which empty position is which, so that one arrangement has one
// number.
std::expected<uint32_t, StereoProbeError> map_parser_neighbor_order(
    uint32_t permutation, model::ChiralTag chiral_tag, size_t bond_count,
    std::span<const BondId> incident_bonds, std::span<const std::optional<BondId>> probe,
    bool probe_to_storage);

// Pads a probe with empty positions up to the shape's position count: at the
// front when `leading` or the probe is empty, else after its first entry.
void insert_empty_ligand_slots(std::vector<std::optional<BondId>>& probe, model::ChiralTag chiral_tag,
                               bool leading);

}  // namespace brevantis::stereo::parser_stereo_order
