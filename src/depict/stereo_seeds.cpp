/*
 * Builds small starting fragments whose geometry is dictated by stereochemistry. One entry point
 * places the neighbours of square planar, trigonal bipyramidal and octahedral centres at fixed
 * points around the centre, using the ideal angles between ligands or the stored permutation. The
 * other lays down the two atoms of a stereo double bond outside rings and records on which side
 * their substituents belong. Both return one fragment per centre or bond, in index order.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "depict/layout_steps.hpp"
#include "stereo/parser_stereo_order/parser_stereo_order_trans.hpp"

namespace brevantis::depict {

namespace {

using E = Coordinate2DLayoutError;
namespace order = stereo::parser_stereo_order;

// Seed positions at a bond length from the centre, with the constants of
// the diagonal and slanted positions kept as drawn elsewhere.
constexpr double kDiagonal = 1.0606605;
// Paired with 0.75 this gives points 1.5 from the centre, 30 degrees above or below the x axis.
constexpr double kSlant = 1.2990375;

// Compares the ideal angle, not drawn coordinates, so it can be asked before anything is placed.
bool is_trans(const model::TopologyBlock& t, size_t centre, size_t a, size_t b) {
  return std::abs(order::ideal_angle_between_ligands(t, AtomId(centre), AtomId(a), AtomId(b)) - 180.0) < 0.1;
}

bool is_cis(const model::TopologyBlock& t, size_t centre, size_t a, size_t b) {
  return std::abs(order::ideal_angle_between_ligands(t, AtomId(centre), AtomId(a), AtomId(b)) - 90.0) <= 0.1;
}

// Puts the first ligand at the upper right and a ligand trans to it at the lower left. The others
// take the lower right, then the upper left. With ligands L0 to L3 and L2 trans to L0, L1 goes to
// b, L2 to c and L3 to d.
std::expected<std::map<size_t, Point2D>, E> square_planar(const model::TopologyBlock& t, size_t centre,
                                                          const std::vector<size_t>& ligands) {
  // The map below reads ligands[0], so an empty list has to stop here.
  if (ligands.empty()) return std::unexpected(E(E::NonTetrahedralNoLigand{centre}));
  const Point2D a{kDiagonal, kDiagonal}, b{kDiagonal, -kDiagonal}, c{-kDiagonal, -kDiagonal},
      d{-kDiagonal, kDiagonal};
  std::map<size_t, Point2D> points{{centre, {}}, {ligands[0], a}};
  bool seen_cis = false;
  for (size_t k = 1; k < ligands.size(); ++k) {
    const bool trans = is_trans(t, centre, ligands[0], ligands[k]);
    if (k == 1) {
      points[ligands[k]] = trans ? c : b;
    } else {
      points[ligands[k]] = trans ? c : (seen_cis ? d : b);
    }
    // Set after the placement, so the first ligand that is not trans still gets b and a later one
    // gets d.
    if (!trans) seen_cis = true;
  }
  return points;
}

// Puts up to two axial ligands above and below the centre and spreads the rest over three
// equatorial slots.
std::expected<std::map<size_t, Point2D>, E> trigonal_bipyramidal(const model::TopologyBlock& t, size_t centre,
                                                                 const std::vector<size_t>& ligands) {
  static constexpr std::array<std::pair<size_t, size_t>, 20> kAxes{{{0, 4}, {0, 4}, {0, 3}, {0, 3}, {0, 2},
                                                                     {0, 2}, {0, 1}, {0, 1}, {1, 4}, {1, 4},
                                                                     {1, 3}, {1, 3}, {1, 2}, {1, 2}, {2, 4},
                                                                     {2, 3}, {3, 4}, {3, 4}, {2, 3}, {2, 4}}};
  const auto row = t.adjacency().neighbors(centre);
  const auto permutation = t.atoms()[centre].properties.rare().chiral_permutation;
  std::map<size_t, Point2D> points{{centre, {}}};
  std::vector<size_t> axial;
  // The permutation counts from 1 and selects a pair of positions in the adjacency row, not in the
  // ranked `ligands`. Permutation 9 selects {1, 4}, so neighbours 1 and 4 of the row become axial.
  // With only four neighbours position 4 does not exist, and just one axial ligand is placed.
  if (row.size() <= 5 && permutation && *permutation >= 1 && *permutation <= 20) {
    const auto [first, second] = kAxes[*permutation - 1];
    if (first < row.size()) {
      points[row[first].neighbor.value] = {0.0, 1.5};
      axial.push_back(row[first].neighbor.value);
    }
    if (second < row.size()) {
      points[row[second].neighbor.value] = {0.0, -1.5};
      axial.push_back(row[second].neighbor.value);
    }
  }
  const std::array<Point2D, 3> equatorial{{{-kSlant, 0.75}, {-kSlant, -0.75}, {1.5, 0.0}}};
  size_t slot = 0;
  for (const size_t ligand : ligands) {
    if (std::find(axial.begin(), axial.end(), ligand) != axial.end()) continue;
    // Without a usable permutation nothing is axial, so a fourth ligand already ends here with an
    // error.
    if (slot == equatorial.size()) return std::unexpected(E(E::NonTetrahedralLigandOverflow{centre}));
    points[ligand] = equatorial[slot++];
  }
  return points;
}

// Fills a vertical axis first, then up to two opposite pairs around it, which makes room for six
// ligands. An empty ligand list yields the centre alone.
std::map<size_t, Point2D> octahedral(const model::TopologyBlock& t, size_t centre,
                                     const std::vector<size_t>& ligands) {
  std::map<size_t, Point2D> points{{centre, {}}};
  std::vector<size_t> placed;
  // Looks for the first ligand with a trans partner further down the list and makes the two the
  // axis. A ligand that is cis to all later ones, or the last one, takes the top alone, and the
  // bottom stays empty.
  for (size_t i = 0; i < ligands.size(); ++i) {
    bool all_cis = true;
    std::optional<size_t> partner;
    for (size_t j = i + 1; j < ligands.size(); ++j) {
      if (is_trans(t, centre, ligands[i], ligands[j])) {
        partner = ligands[j];
        break;
      }
      if (!is_cis(t, centre, ligands[i], ligands[j])) all_cis = false;
    }
    if (partner) {
      points[ligands[i]] = {0.0, 1.5};
      points[*partner] = {0.0, -1.5};
      placed = {ligands[i], *partner};
      break;
    }
    if (all_cis || i + 1 == ligands.size()) {
      points[ligands[i]] = {0.0, 1.5};
      placed = {ligands[i]};
      break;
    }
  }
  // Each call places the first ligand still free and, if it has a trans partner not yet placed,
  // that partner at the opposite point. The `return` after one ligand leaves the next free one to
  // the second call.
  auto place_with_opposite = [&](Point2D at, Point2D opposite) {
    for (const size_t ligand : ligands) {
      if (std::find(placed.begin(), placed.end(), ligand) != placed.end()) continue;
      points[ligand] = at;
      placed.push_back(ligand);
      if (const auto across = order::trans_ligand(t, AtomId(centre), AtomId(ligand))) {
        if (std::find(placed.begin(), placed.end(), across->value) == placed.end()) {
          points[across->value] = opposite;
          placed.push_back(across->value);
        }
      }
      return;
    }
  };
  place_with_opposite({kSlant, 0.75}, {-kSlant, -0.75});
  place_with_opposite({kSlant, -0.75}, {-kSlant, 0.75});
  return points;
}

}  // namespace

std::expected<std::vector<EmbeddedFragment>, E> nontetrahedral_seeds(
    const std::shared_ptr<const LayoutMolecule>& mol) {
  const model::TopologyBlock& t = mol->topology;
  // Ranks are computed once for the whole molecule, so the neighbours of different centres are
  // ordered by the same keys.
  std::vector<int32_t> keys(t.atom_count());
  for (size_t a = 0; a < t.atom_count(); ++a) keys[a] = depict_rank(t, a);
  std::vector<EmbeddedFragment> out;
  for (size_t centre = 0; centre < t.atom_count(); ++centre) {
    const model::ChiralTag tag = t.atoms()[centre].properties.chiral_tag;
    if (tag != model::ChiralTag::SquarePlanar && tag != model::ChiralTag::TrigonalBipyramidal &&
        tag != model::ChiralTag::Octahedral) {
      continue;
    }
    const std::vector<size_t> ligands = ranked_neighbors(t, centre, keys);
    std::map<size_t, Point2D> points;
    if (tag == model::ChiralTag::SquarePlanar) {
      points = BV_TRY(square_planar(t, centre, ligands));
    } else if (tag == model::ChiralTag::TrigonalBipyramidal) {
      points = BV_TRY(trigonal_bipyramidal(t, centre, ligands));
    } else {
      points = octahedral(t, centre, ligands);
    }
    out.push_back(BV_TRY(EmbeddedFragment::from_coordinate_map(mol, points)));
  }
  return out;
}

std::expected<std::vector<EmbeddedFragment>, E> stereo_bond_seeds(const std::shared_ptr<const LayoutMolecule>& mol) {
  std::vector<EmbeddedFragment> out;
  const auto bonds = mol->topology.bonds();
  for (size_t b = 0; b < bonds.size(); ++b) {
    const model::Bond& bond = bonds[b];
    // Relies on the enumerators of BondStereo that carry no fixed configuration coming before Z.
    // Both stereo atoms are needed because each end stores one.
    if (bond.order != model::BondOrder::Double || bond.stereo < model::BondStereo::Z ||
        bond.stereo_atoms.size() != 2 || mol->is_ring_bond(b)) {
      continue;
    }
    const bool same_side = bond.stereo == model::BondStereo::Z || bond.stereo == model::BondStereo::Cis;
    EmbeddedFragment seed(mol);
    EmbeddedAtom begin;
    // The normals tell the two configurations apart: for Z or Cis both point down, for the others
    // the end atom's normal points up and its `ccw` is false. The stereo atoms are only named
    // here, not placed.
    begin.normal = {0.0, -1.0};
    begin.nbr1 = bond.end.value;
    begin.cis_trans_nbr = bond.stereo_atoms[0].value;
    begin.ccw = false;
    EmbeddedAtom end;
    end.loc = {kBondLength, 0.0};
    end.normal = {0.0, same_side ? -1.0 : 1.0};
    end.nbr1 = bond.begin.value;
    end.cis_trans_nbr = bond.stereo_atoms[1].value;
    end.ccw = same_side;
    seed.atoms.emplace(bond.begin.value, begin);
    seed.atoms.emplace(bond.end.value, end);
    // Runs once both ends are in the fragment, since each names the other as its neighbour.
    BV_TRY(seed.refresh_attachment_points());
    out.push_back(std::move(seed));
  }
  return out;
}

}  // namespace brevantis::depict
