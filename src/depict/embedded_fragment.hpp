#pragma once

// A partial 2D layout of one molecule: the placed atoms with the bookkeeping
// that places their remaining neighbours, grown atom by atom and merged with
// other partial layouts on the atoms they share. A bond is 1.5 long.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "depict/depict_errors.hpp"
#include "depict/geometry.hpp"
#include "diagnostics/try.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::depict {

class GraphDistances;

inline constexpr double kBondLength = 1.5;
inline constexpr double kPi = 3.14159265358979323846;

// The molecule every fragment of one layout call refers to.
struct LayoutMolecule {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  rings::RingInfo rings;

  size_t atom_count() const { return topology.atom_count(); }
  size_t degree(size_t atom) const { return topology.adjacency().neighbors(atom).size(); }
  bool is_ring_bond(size_t bond) const { return !rings.bond_rings_of(bond).empty(); }
};

using LayoutResult = std::expected<void, Coordinate2DLayoutError>;

struct EmbeddedAtom {
  std::optional<size_t> nbr1;
  std::optional<size_t> nbr2;
  // The neighbour that decides which side `normal` points to, on the atoms
  // of a stereo double bond.
  std::optional<size_t> cis_trans_nbr;
  std::vector<size_t> neighs;  // neighbours still to be placed, in placement order
  double angle = -1.0;         // spanned by the placed neighbours; -1 = not set
  Point2D loc;
  Point2D normal;
  int32_t rot_dir = 0;
  bool ccw = true;
  bool fixed = false;

  // The record of an atom whose position is given (caller map, template).
  static EmbeddedAtom fixed_at(Point2D p) {
    EmbeddedAtom a;
    a.loc = p;
    a.fixed = true;
    return a;
  }
};

// Mirrors one record across the line through `a` and `b`: its position, its
// normal with it, and its orientation flag.
void mirror_atom(EmbeddedAtom& atom, Point2D a, Point2D b);

// (element == 1 ? 100000 : element * 100) + degree.
int32_t depict_rank(const model::TopologyBlock& topology, size_t atom);

// The atoms in ascending rank: "_CIPRank" when present, else
// "_ChiralAtomRank", else the atom index, each after the depiction rank.
std::expected<std::vector<size_t>, Coordinate2DLayoutError> rank_atoms(const model::TopologyBlock& topology,
                                                                      std::span<const size_t> atoms);

class EmbeddedFragment {
 public:
  std::vector<size_t> attachment_points;
  std::shared_ptr<const LayoutMolecule> mol;
  std::map<size_t, EmbeddedAtom> atoms;
  bool done = false;

  explicit EmbeddedFragment(std::shared_ptr<const LayoutMolecule> molecule) : mol(std::move(molecule)) {}

  bool holds(size_t atom) const { return atoms.contains(atom); }
  const model::TopologyBlock& topology() const { return mol->topology; }

  LayoutResult set_unplaced_neighbors(size_t atom);
  LayoutResult add_non_ring_atom(size_t atom, size_t anchor);
  // `common` may grow by the anchor atom placed to make a second common atom.
  LayoutResult merge_with_common(EmbeddedFragment& other, std::vector<size_t>& common);

  void transform(const Transform2D& t);
  void reflect(Point2D a, Point2D b);
  size_t count_atoms_near(Point2D p, double radius) const;

  LayoutResult reflect_if_cis_trans(EmbeddedFragment& other, int mode, size_t c0, size_t c1) const;
  LayoutResult reflect_if_denser(EmbeddedFragment& other, size_t c0, size_t c1) const;
  LayoutResult reflect_if_third_atom(EmbeddedFragment& other, size_t c0, size_t c1, size_t c2) const;

  // Set-up of fragments from given positions.
  static std::expected<EmbeddedFragment, Coordinate2DLayoutError> from_coordinate_map(
      std::shared_ptr<const LayoutMolecule> molecule, const std::map<size_t, Point2D>& coordinates);
  void from_ring_coordinates(std::span<const size_t> ring, const std::map<size_t, Point2D>& coordinates);
  LayoutResult refresh_attachment_points();
  LayoutResult compute_neighbor_angles();

  // Collision search and the local moves that remove collisions.
  // Atom pairs too close, in ascending order of their larger then smaller
  // atom, then (with `check_bonds`) one atom pair per two crossing bonds,
  // in bond order, each passed to `visit` until it returns false. A crowded
  // layout has collisions in the square of its size, so they are visited
  // rather than listed; the search reads the positions as they are when it
  // starts, so `visit` may move atoms.
  void visit_collisions(GraphDistances& distances, bool check_bonds, bool include_bonded,
                        const std::function<bool(size_t, size_t)>& visit) const;
  LayoutResult flip_about_bond(size_t bond, bool flip_end);
  void flip_spiro_side(size_t spiro_atom);
  LayoutResult shorten_terminal_bond(size_t atom);
  double total_density() const;
  // The placed atoms in ascending order.
  std::vector<size_t> held_atoms() const;
};

std::expected<Transform2D, Coordinate2DLayoutError> single_atom_transform(const EmbeddedFragment& s, size_t common,
                                                                         const EmbeddedFragment& o);
std::expected<Transform2D, Coordinate2DLayoutError> two_atom_transform(const EmbeddedFragment& s,
                                                                      const EmbeddedFragment& o, size_t c0,
                                                                      size_t c1);

// Depth-first over the molecule from `start`, never entering `excluded`.
std::vector<size_t> atoms_on_side(const model::TopologyBlock& topology, size_t start, size_t excluded);

// Breadth-first from `start` without entering either blocked atom, keeping
// the atoms the fragment holds.
std::vector<size_t> side_atoms(const EmbeddedFragment& fragment, size_t start, size_t blocked0, size_t blocked1);

std::vector<size_t> ring_atom_union(std::span<const std::vector<size_t>> rings);

// Merges every not-done fragment of `list` that shares atoms with `f` into
// it and removes it from the list, moving `position` with the removals.
LayoutResult merge_overlapping_fragments(EmbeddedFragment& f, std::vector<EmbeddedFragment>& list,
                                         size_t& position);

// Neighbours of `atom` in adjacency order, stably sorted by `keys`.
std::vector<size_t> ranked_neighbors(const model::TopologyBlock& topology, size_t atom,
                                     std::span<const int32_t> keys);

struct RingPathTriple {
  size_t atom;
  size_t first;
  size_t second;
};
// Chains of ring atoms with exactly two ring bonds, from `start`.
void degree_two_ring_paths(const EmbeddedFragment& fragment, size_t start, std::vector<RingPathTriple>& out);

}  // namespace brevantis::depict
