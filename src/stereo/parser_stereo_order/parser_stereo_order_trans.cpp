/*
 * Looks up opposite ligands in one table per shape and derives ideal angles from them.
 * trans_position works on positions alone: the tag picks the table, the permutation number picks
 * the row, and partner_in finds the other half of a pair. trans_ligand applies this to a real
 * centre, turning a neighbour into its index in the adjacency row and the partner's index back
 * into an atom. ideal_angle_between_ligands builds on trans_ligand, so the stored permutation must
 * refer to the current order of that row.
 */
#include "stereo/parser_stereo_order/parser_stereo_order_trans.hpp"

#include <array>
#include <span>

#include "stereo/parser_stereo_order/parser_stereo_order.hpp"

namespace brevantis::stereo::parser_stereo_order {
namespace {

// Two opposite positions. Lookups try both members, so their order carries no meaning.
struct TransPair {
  uint8_t a;
  uint8_t b;
};

// Per permutation number (row 0 unused), the pairs of opposite positions.
constexpr std::array<std::array<TransPair, 2>, 4> kSquarePlanarTrans{{
    {{{0, 0}, {0, 0}}},
    {{{0, 2}, {1, 3}}},
    {{{0, 1}, {2, 3}}},
    {{{0, 3}, {1, 2}}},
}};

// The axial pair; the three equatorial positions have no partner.
constexpr std::array<TransPair, 21> kTrigonalBipyramidalAxial{{
    {0, 0}, {0, 4}, {0, 4}, {0, 3}, {0, 3}, {0, 2}, {0, 2}, {0, 1}, {0, 1}, {1, 4}, {1, 3},
    {1, 4}, {1, 3}, {1, 2}, {1, 2}, {2, 4}, {2, 3}, {3, 4}, {3, 4}, {2, 3}, {2, 4},
}};

// Each row from 1 on splits the six positions into three disjoint pairs. Numbers 1 and 2 share
// their pairs, since exchanging two opposite ligands changes the number but not who is opposite
// whom.
constexpr std::array<std::array<TransPair, 3>, 31> kOctahedralTrans{{
    {{{0, 0}, {0, 0}, {0, 0}}},  // 0
    {{{0, 5}, {1, 3}, {2, 4}}},  // 1
    {{{0, 5}, {1, 3}, {2, 4}}},  // 2
    {{{0, 4}, {1, 3}, {2, 5}}},  // 3
    {{{0, 5}, {1, 4}, {2, 3}}},  // 4
    {{{0, 4}, {1, 5}, {2, 3}}},  // 5
    {{{0, 3}, {1, 4}, {2, 5}}},  // 6
    {{{0, 3}, {1, 5}, {2, 4}}},  // 7
    {{{0, 5}, {1, 2}, {3, 4}}},  // 8
    {{{0, 4}, {1, 2}, {3, 5}}},  // 9
    {{{0, 5}, {1, 2}, {3, 4}}},  // 10
    {{{0, 4}, {1, 2}, {3, 5}}},  // 11
    {{{0, 3}, {1, 2}, {4, 5}}},  // 12
    {{{0, 3}, {1, 2}, {4, 5}}},  // 13
    {{{0, 5}, {1, 4}, {2, 3}}},  // 14
    {{{0, 4}, {1, 5}, {2, 3}}},  // 15
    {{{0, 4}, {1, 3}, {2, 5}}},  // 16
    {{{0, 3}, {1, 5}, {2, 4}}},  // 17
    {{{0, 3}, {1, 4}, {2, 5}}},  // 18
    {{{0, 2}, {1, 4}, {3, 5}}},  // 19
    {{{0, 2}, {1, 5}, {3, 4}}},  // 20
    {{{0, 2}, {1, 3}, {4, 5}}},  // 21
    {{{0, 2}, {1, 3}, {4, 5}}},  // 22
    {{{0, 2}, {1, 5}, {3, 4}}},  // 23
    {{{0, 2}, {1, 4}, {3, 5}}},  // 24
    {{{0, 1}, {2, 4}, {3, 5}}},  // 25
    {{{0, 1}, {2, 5}, {3, 4}}},  // 26
    {{{0, 1}, {2, 3}, {4, 5}}},  // 27
    {{{0, 1}, {2, 3}, {4, 5}}},  // 28
    {{{0, 1}, {2, 5}, {3, 4}}},  // 29
    {{{0, 1}, {2, 4}, {3, 5}}},  // 30
}};

// Gives nothing when no pair names the position, which covers an equatorial position as well as
// one past the shape.
std::optional<size_t> partner_in(std::span<const TransPair> pairs, size_t position) {
  for (const TransPair& p : pairs) {
    if (p.a == position) return p.b;
    if (p.b == position) return p.a;
  }
  return std::nullopt;
}

std::optional<size_t> row_position(std::span<const model::AdjacencyEntry> row, AtomId atom) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i].neighbor == atom) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<size_t> trans_position(model::ChiralTag chiral_tag, uint32_t permutation, size_t position) {
  // Row 0 holds the pair (0,0), which would make position 0 its own partner, so it must not be
  // looked up.
  if (permutation == 0) return std::nullopt;
  switch (chiral_tag) {
    case model::ChiralTag::SquarePlanar:
      if (permutation >= kSquarePlanarTrans.size()) return std::nullopt;
      return partner_in(kSquarePlanarTrans[permutation], position);
    case model::ChiralTag::TrigonalBipyramidal:
      if (permutation >= kTrigonalBipyramidalAxial.size()) return std::nullopt;
      // The one axial pair is wrapped in a span of length 1 so that partner_in serves this shape
      // too.
      return partner_in(std::span(&kTrigonalBipyramidalAxial[permutation], 1), position);
    case model::ChiralTag::Octahedral:
      if (permutation >= kOctahedralTrans.size()) return std::nullopt;
      return partner_in(kOctahedralTrans[permutation], position);
    default:
      return std::nullopt;
  }
}

// For square-planar 1 with three bonds, the neighbour at index 0 gives the atom at index 2. The
// neighbour at index 1 has its partner at 3, past the row, and gives nothing.
std::optional<AtomId> trans_ligand(const model::TopologyBlock& topology, AtomId centre, AtomId neighbor) {
  if (centre.value >= topology.atom_count()) return std::nullopt;
  const model::AtomProperties& props = topology.atom(centre).properties;
  if (!props.rare().chiral_permutation || *props.rare().chiral_permutation == 0) return std::nullopt;
  const size_t positions = position_count(props.chiral_tag);
  const auto row = topology.adjacency().neighbors(centre);
  // With more bonds than positions, row indices no longer correspond to positions in the tables.
  if (positions == 0 || row.empty() || row.size() > positions) return std::nullopt;
  const std::optional<size_t> i = row_position(row, neighbor);
  if (!i) return std::nullopt;
  const std::optional<size_t> j = trans_position(props.chiral_tag, *props.rare().chiral_permutation, *i);
  // A partner in an empty position (a ligand without a bond) is no atom.
  if (!j || *j >= row.size()) return std::nullopt;
  return row[*j].neighbor;
}

double ideal_angle_between_ligands(const model::TopologyBlock& topology, AtomId centre, AtomId first,
                                   AtomId second) {
  if (centre.value >= topology.atom_count()) return 0.0;
  const model::AtomProperties& props = topology.atom(centre).properties;
  switch (props.chiral_tag) {
    case model::ChiralTag::SquarePlanar:
    case model::ChiralTag::Octahedral:
      // An empty optional equals no atom, so a centre without a usable permutation gives 90 here.
      return trans_ligand(topology, centre, first) == second ? 180.0 : 90.0;
    case model::ChiralTag::TrigonalBipyramidal: {
      if (trans_ligand(topology, centre, first) == second) return 180.0;
      const auto row = topology.adjacency().neighbors(centre);
      const uint32_t permutation = props.rare().chiral_permutation.value_or(0);
      // Keeps the table index in range and leaves out the unused row 0.
      if (permutation >= 1 && permutation <= 20 && row.size() <= 5) {
        // Two axial ligands were answered above, so one axial ligand means a right angle.
        // Permutation 1 has the axial positions 0 and 4: ligands at 0 and 2 give 90, ligands at 1
        // and 2 give 120.
        const TransPair axial = kTrigonalBipyramidalAxial[permutation];
        for (size_t position : {size_t{axial.a}, size_t{axial.b}}) {
          if (position < row.size() &&
              (row[position].neighbor == first || row[position].neighbor == second)) {
            return 90.0;
          }
        }
      }
      // Two equatorial ligands end here, and so does a pair at a centre whose permutation is
      // absent, zero or out of range.
      return 120.0;
    }
    default:
      return 0.0;
  }
}

}  // namespace brevantis::stereo::parser_stereo_order
