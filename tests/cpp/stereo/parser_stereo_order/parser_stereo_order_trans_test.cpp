/*
 * Checks the trans-partner lookup for square-planar, trigonal-bipyramidal and octahedral centres,
 * then the angle and ligand queries on whole topologies. The lookup is compared with the swap
 * functions, so the two have to change together. The later tests build a small star-shaped
 * topology with centre() and name ligands by atom id, which also exercises the step from atoms to
 * ligand positions. Refused input is expected to give an empty optional or an angle of 0.0.
 */
#include "stereo/parser_stereo_order/parser_stereo_order_trans.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "stereo/parser_stereo_order/parser_stereo_order.hpp"

namespace brevantis::stereo::parser_stereo_order {
namespace {

using model::ChiralTag;

struct Shape {
  ChiralTag tag;
  size_t positions;
  uint32_t max;
  // Gives the permutation number that describes the centre after the ligands at two positions are
  // exchanged.
  uint32_t (*swap)(uint32_t, size_t, size_t);
};
const Shape kShapes[] = {{ChiralTag::SquarePlanar, 4, 3, swap_square_planar},
                         {ChiralTag::TrigonalBipyramidal, 5, 20, swap_trigonal_bipyramidal},
                         {ChiralTag::Octahedral, 6, 30, swap_octahedral}};

// An empty entry means the position has no trans partner, as for the equatorial positions of a
// bipyramid.
std::vector<std::optional<size_t>> partners(const Shape& s, uint32_t p) {
  std::vector<std::optional<size_t>> out;
  for (size_t i = 0; i < s.positions; ++i) out.push_back(trans_position(s.tag, p, i));
  return out;
}

TEST(TransTables, AgreeWithTheSwapTables) {
  // Exchanging the ligands at i and j must move their trans partners with
  // them: the partners of the swapped number are those of p relabelled.
  for (const Shape& s : kShapes) {
    for (uint32_t p = 1; p <= s.max; ++p) {
      const auto before = partners(s, p);
      size_t paired = 0;
      for (size_t k = 0; k < s.positions; ++k) {
        if (before[k]) {
          ++paired;
          EXPECT_EQ(before[*before[k]], k) << "partners are mutual";
        }
      }
      // Only the two axial ligands of a bipyramid face each other; in the other two shapes each
      // position has a partner.
      EXPECT_EQ(paired, s.tag == ChiralTag::TrigonalBipyramidal ? 2u : s.positions);
      for (size_t i = 0; i < s.positions; ++i) {
        for (size_t j = i + 1; j < s.positions; ++j) {
          // The exchange applies to a position and to its partner alike. Square-planar number 1
          // pairs 0-2 and 1-3; exchanging 0 and 1 must give 1-2 and 0-3, which is the pairing of
          // number 3.
          auto relabel = [&](size_t x) { return x == i ? j : x == j ? i : x; };
          std::vector<std::optional<size_t>> expected(s.positions);
          for (size_t k = 0; k < s.positions; ++k) {
            if (before[k]) expected[relabel(k)] = relabel(*before[k]);
          }
          EXPECT_EQ(partners(s, s.swap(p, i, j)), expected)
              << model::enum_name(s.tag) << " p=" << p << " swap " << i << "-" << j;
        }
      }
    }
    // Numbers run from 1 to max, so 0 and max + 1 have no partner to report, and neither does a
    // position past the last one.
    EXPECT_EQ(trans_position(s.tag, 0, 0), std::nullopt);
    EXPECT_EQ(trans_position(s.tag, s.max + 1, 0), std::nullopt);
    EXPECT_EQ(trans_position(s.tag, 1, s.positions), std::nullopt);
  }
  EXPECT_EQ(trans_position(ChiralTag::TetrahedralCw, 1, 0), std::nullopt);
}

// A centre (atom 0) with `ligands` carbons in adjacency order 1, 2, ...
model::TopologyBlock centre(ChiralTag tag, std::optional<uint32_t> permutation, size_t ligands) {
  std::vector<model::Atom> atoms{model::Atom::new_(AtomId(0), 78)};
  atoms[0].properties.chiral_tag = tag;
  atoms[0].properties.rare_for_edit().chiral_permutation = permutation;
  std::vector<model::Bond> bonds;
  // Bond i - 1 leads to atom i, so ligand atom n takes position n - 1 and a partner at position k
  // is atom k + 1.
  for (size_t i = 1; i <= ligands; ++i) {
    atoms.push_back(model::Atom::new_(AtomId(i), 6));
    bonds.push_back(model::Bond::new_(BondId(i - 1), AtomId(0), AtomId(i), model::BondOrder::Single));
  }
  auto t = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(t.has_value());
  return std::move(*t);
}

TEST(IdealAngles, ByShapeAndPermutation) {
  enum : uint32_t { A = 1, B, C, D, E, F };
  struct Case {
    const char* name;
    ChiralTag tag;
    std::optional<uint32_t> permutation;
    size_t ligands;
    uint32_t first;
    uint32_t second;
    double angle;
  };
  // Without a permutation number the axis is unknown, so a bipyramid answers 120 and a square
  // plane 90 even for pairs that number 1 puts at 180. Number 10 has D on the axis and both A and
  // E equatorial.
  const Case cases[] = {
      {"octahedral trans", ChiralTag::Octahedral, 1, 6, B, D, 180.0},
      {"octahedral cis", ChiralTag::Octahedral, 1, 6, A, B, 90.0},
      {"bipyramid axial pair", ChiralTag::TrigonalBipyramidal, 1, 5, A, E, 180.0},
      {"bipyramid axial to equatorial", ChiralTag::TrigonalBipyramidal, 1, 5, A, C, 90.0},
      {"bipyramid equatorial pair", ChiralTag::TrigonalBipyramidal, 1, 5, B, C, 120.0},
      {"bipyramid other axis, axial D", ChiralTag::TrigonalBipyramidal, 10, 5, D, A, 90.0},
      {"bipyramid other axis, equatorial", ChiralTag::TrigonalBipyramidal, 10, 5, E, A, 120.0},
      {"bipyramid partner in empty slot", ChiralTag::TrigonalBipyramidal, 1, 4, A, B, 90.0},
      {"bipyramid without permutation", ChiralTag::TrigonalBipyramidal, std::nullopt, 5, A, E, 120.0},
      {"square planar trans", ChiralTag::SquarePlanar, 1, 4, A, C, 180.0},
      {"square planar without permutation", ChiralTag::SquarePlanar, std::nullopt, 4, A, C, 90.0},
      {"tetrahedral", ChiralTag::TetrahedralCw, std::nullopt, 4, A, B, 0.0},
      {"unspecified", ChiralTag::Unspecified, 1, 4, A, B, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::TopologyBlock t = centre(c.tag, c.permutation, c.ligands);
    EXPECT_EQ(ideal_angle_between_ligands(t, AtomId(0), AtomId(c.first), AtomId(c.second)), c.angle);
  }
  EXPECT_EQ(ideal_angle_between_ligands(centre(ChiralTag::Octahedral, 1, 6), AtomId(9), AtomId(1), AtomId(2)),
            0.0);
}

TEST(TransLigand, NeedsAPartnerThatIsABondedLigand) {
  EXPECT_EQ(trans_ligand(centre(ChiralTag::Octahedral, 1, 6), AtomId(0), AtomId(1)), AtomId(6));
  EXPECT_EQ(trans_ligand(centre(ChiralTag::SquarePlanar, 3, 4), AtomId(0), AtomId(2)), AtomId(3));
  // The axial partner of A sits in the empty fifth position.
  EXPECT_EQ(trans_ligand(centre(ChiralTag::TrigonalBipyramidal, 1, 4), AtomId(0), AtomId(1)), std::nullopt);
  // Atom 2 is equatorial under number 1, so even a full set of five ligands gives it no partner.
  EXPECT_EQ(trans_ligand(centre(ChiralTag::TrigonalBipyramidal, 1, 5), AtomId(0), AtomId(2)), std::nullopt);
  EXPECT_EQ(trans_ligand(centre(ChiralTag::Octahedral, 31, 6), AtomId(0), AtomId(1)), std::nullopt);
  EXPECT_EQ(trans_ligand(centre(ChiralTag::Octahedral, 0, 6), AtomId(0), AtomId(1)), std::nullopt);
  // Five ligands do not fit the four positions of this shape.
  EXPECT_EQ(trans_ligand(centre(ChiralTag::SquarePlanar, 1, 5), AtomId(0), AtomId(1)), std::nullopt);
  EXPECT_EQ(trans_ligand(centre(ChiralTag::Octahedral, 1, 6), AtomId(0), AtomId(0)), std::nullopt);
  EXPECT_EQ(trans_ligand(centre(ChiralTag::Octahedral, 1, 6), AtomId(40), AtomId(1)), std::nullopt);
}

}  // namespace
}  // namespace brevantis::stereo::parser_stereo_order
