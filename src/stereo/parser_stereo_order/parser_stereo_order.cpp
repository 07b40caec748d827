/*
 * Turns one ligand order into another by pairwise exchanges and looks up, for each exchange, the
 * number that describes the same arrangement in the new order. map_parser_neighbor_order reduces
 * both orders to indices into the adjacency row, sorts one list into the other, and passes each
 * exchange through swap_for to the table of the centre's shape. If anything moved,
 * smallest_with_empties_exchanged settles the result, because the exchanges place interchangeable
 * empty positions arbitrarily. Number 0 stands for no known arrangement. insert_empty_ligand_slots
 * pads a probe with the empty entries that the mapping understands.
 */
#include "stereo/parser_stereo_order/parser_stereo_order.hpp"

#include <algorithm>
#include <span>
#include <vector>

namespace brevantis::stereo::parser_stereo_order {
namespace {

// Rows by permutation number, columns by position pair (0-1, 0-2, ...,
// 1-2, ...); each entry is the number after the pair's ligands exchange.
constexpr uint8_t kSquarePlanar[4][6] = {
    {0, 0, 0, 0, 0, 0},
    {3, 1, 2, 2, 1, 3},
    {2, 3, 1, 1, 3, 2},
    {1, 2, 3, 3, 2, 1},
};
// Each source line holds two rows, so the second line is rows 2 and 3, and the last line is row 20
// alone. Row 1, column 0 is 9 and row 9, column 0 is 1: repeating an exchange undoes it.
constexpr uint8_t kTrigonalBipyramidal[21][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},         {9, 20, 17, 2, 2, 2, 7, 2, 6, 3},
    {11, 15, 18, 1, 1, 1, 8, 1, 5, 4},      {10, 19, 4, 18, 4, 8, 4, 5, 4, 1},
    {12, 16, 3, 17, 3, 7, 3, 6, 3, 2},      {13, 6, 16, 20, 7, 6, 6, 3, 2, 6},
    {14, 5, 19, 15, 8, 5, 5, 4, 1, 5},      {8, 14, 10, 11, 5, 4, 1, 8, 8, 8},
    {7, 13, 12, 9, 6, 3, 2, 7, 7, 7},       {1, 11, 11, 8, 15, 18, 11, 11, 14, 10},
    {3, 12, 7, 12, 16, 12, 17, 13, 12, 9},  {2, 9, 9, 7, 20, 17, 9, 9, 13, 12},
    {4, 10, 8, 10, 19, 10, 18, 14, 10, 11}, {5, 8, 14, 14, 14, 19, 15, 10, 11, 14},
    {6, 7, 13, 13, 13, 16, 20, 12, 9, 13},  {20, 2, 20, 6, 9, 20, 13, 17, 20, 16},
    {19, 4, 5, 19, 10, 14, 19, 19, 18, 15}, {18, 18, 1, 4, 18, 11, 10, 15, 19, 18},
    {17, 17, 2, 3, 17, 9, 12, 20, 16, 17},  {16, 3, 6, 16, 12, 13, 16, 16, 17, 20},
    {15, 1, 15, 5, 11, 15, 14, 18, 15, 19},
};
// Row 0 is all zeros here and in the other two tables, so an unknown arrangement stays unknown.
// Column 4 is the pair (0,5): it turns 1 into 2 and 2 back into 1.
constexpr uint8_t kOctahedral[31][15] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {17, 16, 30, 21, 2, 14, 2, 10, 25, 8, 2, 22, 4, 7, 3},
    {7, 3, 25, 22, 1, 4, 1, 8, 30, 10, 1, 21, 14, 17, 16},
    {18, 2, 29, 16, 22, 15, 16, 26, 11, 9, 21, 16, 6, 5, 1},
    {15, 18, 19, 28, 14, 2, 8, 14, 27, 14, 10, 24, 1, 6, 5},
    {14, 17, 20, 15, 27, 16, 9, 28, 15, 15, 23, 11, 7, 3, 4},
    {16, 14, 18, 26, 24, 17, 29, 18, 13, 19, 12, 18, 3, 4, 7},
    {2, 15, 17, 23, 25, 18, 30, 12, 17, 20, 17, 13, 5, 1, 6},
    {23, 26, 11, 12, 10, 10, 4, 2, 29, 1, 14, 20, 10, 13, 9},
    {24, 25, 10, 11, 13, 11, 5, 30, 16, 3, 19, 15, 12, 11, 8},
    {20, 29, 9, 13, 8, 8, 14, 1, 26, 2, 4, 23, 8, 12, 11},
    {19, 30, 8, 9, 12, 9, 15, 25, 3, 16, 24, 5, 13, 9, 10},
    {22, 27, 13, 8, 11, 13, 28, 7, 18, 21, 6, 17, 9, 10, 13},
    {21, 28, 12, 10, 9, 12, 27, 17, 6, 22, 18, 7, 11, 8, 12},
    {5, 6, 24, 27, 4, 1, 10, 4, 28, 4, 8, 19, 2, 18, 15},
    {4, 7, 23, 5, 28, 3, 11, 27, 5, 5, 20, 9, 17, 16, 14},
    {6, 1, 26, 3, 21, 5, 3, 29, 9, 11, 22, 3, 18, 15, 2},
    {1, 5, 7, 20, 30, 6, 25, 13, 7, 23, 7, 12, 15, 2, 18},
    {3, 4, 6, 29, 19, 7, 26, 6, 12, 24, 13, 6, 16, 14, 17},
    {11, 24, 4, 30, 18, 25, 23, 24, 22, 6, 9, 14, 21, 24, 20},
    {10, 23, 5, 17, 29, 26, 24, 21, 23, 7, 15, 8, 23, 22, 19},
    {13, 22, 28, 1, 16, 27, 22, 20, 24, 12, 3, 2, 19, 23, 22},
    {12, 21, 27, 2, 3, 28, 21, 23, 19, 13, 16, 1, 24, 20, 21},
    {8, 20, 15, 7, 26, 29, 19, 22, 20, 17, 5, 10, 20, 21, 24},
    {9, 19, 14, 25, 6, 30, 20, 19, 21, 18, 11, 4, 22, 19, 23},
    {30, 9, 2, 24, 7, 19, 17, 11, 1, 29, 30, 28, 27, 30, 26},
    {29, 8, 16, 6, 23, 20, 18, 3, 10, 30, 27, 29, 29, 28, 25},
    {28, 12, 22, 14, 5, 21, 13, 15, 4, 28, 26, 30, 25, 29, 28},
    {27, 13, 21, 4, 15, 22, 12, 5, 14, 27, 29, 25, 30, 26, 27},
    {26, 10, 3, 18, 20, 23, 6, 16, 8, 25, 28, 26, 26, 27, 30},
    {25, 11, 1, 19, 17, 24, 7, 9, 2, 26, 25, 27, 28, 25, 29},
};

// Rows comes from the table's type, so the range check follows the table. `positions` must be the
// ligand count that the columns were laid out for.
template <size_t Rows, size_t Cols>
uint32_t swap_in(const uint8_t (&table)[Rows][Cols], size_t positions, uint32_t permutation, size_t i,
                 size_t j) {
  // This comes before the range checks, so equal positions return the number unchanged even when
  // it lies outside the table.
  if (i == j) return permutation;
  if (i > j) std::swap(i, j);
  // After the exchange above i is less than j, so testing j covers both. Without this test the
  // lookup could leave the table.
  if (j >= positions || permutation >= Rows) return 0;
  // Pairs are numbered row by row: (0,1) (0,2) ... (1,2) ...
  const size_t pair = i * positions - i * (i + 1) / 2 + (j - i - 1);
  // With six positions, the pair (2,4) is 2 * 6 - 3 + 1, which is column 10.
  return table[permutation][pair];
}

// The default branch stands for octahedral, so a caller must rule out other tags first.
// map_parser_neighbor_order does so with its position_count test.
uint32_t swap_for(model::ChiralTag tag, uint32_t permutation, size_t i, size_t j) {
  switch (tag) {
    case model::ChiralTag::SquarePlanar:
      return swap_square_planar(permutation, i, j);
    case model::ChiralTag::TrigonalBipyramidal:
      return swap_trigonal_bipyramidal(permutation, i, j);
    default:
      return swap_octahedral(permutation, i, j);
  }
}

// Empty positions hold no ligand, so numbers that differ only in which empty
// position is which describe one arrangement. The smallest of them stands
// for it, however the exchanges happened to move the empties.
uint32_t smallest_with_empties_exchanged(model::ChiralTag tag, uint32_t permutation,
                                         std::span<const size_t> empties) {
  if (empties.size() < 2) return permutation;
  // At most four empties: the class has at most 24 numbers.
  std::vector<uint32_t> found{permutation};
  // Follows exchanges from each number found until no new one appears. The loop goes by index
  // because push_back can move the vector's storage, and it ends because a number enters the list
  // once. Square-planar 3 with positions 2 and 3 empty leads to 1, and 1 leads back to 3, so 1 is
  // returned.
  for (size_t next = 0; next < found.size(); ++next) {
    for (size_t i = 0; i < empties.size(); ++i) {
      for (size_t j = i + 1; j < empties.size(); ++j) {
        const uint32_t v = swap_for(tag, found[next], empties[i], empties[j]);
        if (v != 0 && std::find(found.begin(), found.end(), v) == found.end()) found.push_back(v);
      }
    }
  }
  return *std::min_element(found.begin(), found.end());
}

}  // namespace

uint32_t swap_square_planar(uint32_t permutation, size_t i, size_t j) {
  return swap_in(kSquarePlanar, 4, permutation, i, j);
}
uint32_t swap_trigonal_bipyramidal(uint32_t permutation, size_t i, size_t j) {
  return swap_in(kTrigonalBipyramidal, 5, permutation, i, j);
}
uint32_t swap_octahedral(uint32_t permutation, size_t i, size_t j) {
  return swap_in(kOctahedral, 6, permutation, i, j);
}

// Each exchange that brings one index list closer to the other also updates the number. Take
// square-planar 1, bonds A, B, C in storage, and the probe A, empty, B, C mapped to storage. The
// lists are 0, empty, 1, 2 and 0, 1, 2, empty. Exchanging positions 1 and 2 turns 1 into 2,
// exchanging 2 and 3 leaves it at 2, and 2 is the result.
std::expected<uint32_t, StereoProbeError> map_parser_neighbor_order(
    uint32_t permutation, model::ChiralTag chiral_tag, size_t bond_count,
    std::span<const BondId> incident_bonds, std::span<const std::optional<BondId>> probe,
    bool probe_to_storage) {
  const size_t positions = position_count(chiral_tag);
  const size_t k = probe.size();
  // A missing number, a tag without positions or too many ligands gives the number 0 and not an
  // error.
  if (permutation == 0 || positions == 0 || k > positions) return 0;

  constexpr size_t kNone = SIZE_MAX;
  // Position of each incident bond in storage order; a repeated bond keeps
  // its last index. Sparse, since only the centre's few bonds are looked up.
  std::vector<std::pair<size_t, size_t>> position_of;
  position_of.reserve(incident_bonds.size());
  for (size_t i = 0; i < incident_bonds.size(); ++i) {
    const size_t b = incident_bonds[i].value;
    if (b >= bond_count) return std::unexpected(StereoProbeError::BondIndexOutOfRange{b, bond_count});
    auto it =
        std::find_if(position_of.begin(), position_of.end(), [b](const auto& e) { return e.first == b; });
    if (it != position_of.end()) {
      it->second = i;
    } else {
      position_of.emplace_back(b, i);
    }
  }

  std::vector<size_t> storage(incident_bonds.size());
  for (size_t i = 0; i < storage.size(); ++i) storage[i] = i;
  std::vector<size_t> probed;
  probed.reserve(k);
  for (const auto& entry : probe) {
    if (!entry) {
      probed.push_back(kNone);
      continue;
    }
    const size_t b = entry->value;
    if (b >= bond_count) return std::unexpected(StereoProbeError::BondIndexOutOfRange{b, bond_count});
    auto it =
        std::find_if(position_of.begin(), position_of.end(), [b](const auto& e) { return e.first == b; });
    // A bond that exists in the molecule but not in this row is treated like an empty entry.
    probed.push_back(it == position_of.end() ? kNone : it->second);
  }
  // Ligands without a bond have no place in the row, so storage order puts them after its bonds.
  // Once padded, the lengths differ only when the probe is shorter than the row.
  if (k > storage.size()) storage.resize(k, kNone);
  if (storage.size() != probed.size()) {
    return std::unexpected(StereoProbeError::ProbeLengthMismatch{storage.size(), k});
  }

  // `work` refers to the list that gets rearranged, `target` to the order the result will
  // describe.
  std::vector<size_t>& work = probe_to_storage ? probed : storage;
  const std::vector<size_t>& target = probe_to_storage ? storage : probed;
  bool exchanged = false;
  // Positions before p already match, so the search can start at p + 1. Empty entries compare
  // equal, so whichever comes next can fill an empty target.
  for (size_t p = 0; p + 1 < k; ++p) {
    if (work[p] == target[p]) continue;
    size_t q = p + 1;
    while (q < k && work[q] != target[p]) ++q;
    if (q == k) return std::unexpected(StereoProbeError::ProbeMemberMissing{p});
    // The number has to follow the list step by step, since a table entry is relative to the order
    // just before the exchange.
    permutation = swap_for(chiral_tag, permutation, p, q);
    std::swap(work[p], work[q]);
    exchanged = true;
  }
  // A number that needed no exchange describes the order it was given for.
  if (!exchanged) return permutation;
  // Empties are taken from `target` because the number now refers to that order.
  std::vector<size_t> empties;
  for (size_t p = 0; p < k; ++p) {
    if (target[p] == kNone) empties.push_back(p);
  }
  return smallest_with_empties_exchanged(chiral_tag, permutation, empties);
}

// A square-planar probe A, B, C becomes A, empty, B, C, or empty, A, B, C when `leading` is set. A
// probe that is already full is left alone, which also keeps the subtraction below from wrapping.
void insert_empty_ligand_slots(std::vector<std::optional<BondId>>& probe, model::ChiralTag chiral_tag,
                               bool leading) {
  const size_t positions = position_count(chiral_tag);
  if (positions == 0 || probe.size() >= positions) return;
  // An empty probe has no first entry to insert behind, so the offset must be 0.
  const size_t at = !probe.empty() && !leading ? 1 : 0;
  probe.insert(probe.begin() + static_cast<ptrdiff_t>(at), positions - probe.size(), std::nullopt);
}

}  // namespace brevantis::stereo::parser_stereo_order
