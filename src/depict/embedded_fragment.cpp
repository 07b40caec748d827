/*
 * Grows a partial 2D drawing of a molecule and joins two such drawings on the atoms they share.
 * Each placed atom has a record in `atoms`, and these records steer the growth: add_non_ring_atom
 * reads the anchor's angle or normal, puts the new atom beside it and updates both records, then
 * set_unplaced_neighbors orders what is still to be placed around the new atom. merge_with_common
 * first brings the other fragment into this one's frame, then may mirror it, and only then copies
 * its records, so both fragments change. Failures come back as error values, and a merge that
 * fails midway keeps the steps already done.
 */
#include "depict/embedded_fragment.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "model/properties/property_numeric.hpp"
#include "model/properties/property_read_errors.hpp"

namespace brevantis::depict {

namespace {

using E = Coordinate2DLayoutError;

std::unexpected<E> not_embedded(size_t atom) { return std::unexpected(E(E::AtomNotEmbedded{atom})); }

// Ranks are 32-bit and wrap, as the keys of the ordering are defined so.
uint32_t wrap_rank(uint32_t base, uint32_t n, int32_t depiction) {
  // Multiplying by n leaves room for a base below n under each depiction rank, so the depiction
  // rank decides first: with n = 10, atom 4 and a depiction rank of 603, the result is 4 + 6030 =
  // 6034.
  return base + n * static_cast<uint32_t>(depiction);
}

}  // namespace

// The element weighs more than the degree: a carbon with three neighbours gives 603, an oxygen
// with one gives 801. Hydrogen with one neighbour gives 100001, above the 25500 that the 8-bit
// element can reach before the degree is added.
int32_t depict_rank(const model::TopologyBlock& topology, size_t atom) {
  const uint8_t element = topology.atoms()[atom].element;
  const int32_t degree = static_cast<int32_t>(topology.adjacency().neighbors(atom).size());
  return (element == 1 ? 100000 : static_cast<int32_t>(element) * 100) + degree;
}

std::expected<std::vector<size_t>, E> rank_atoms(const model::TopologyBlock& topology,
                                                 std::span<const size_t> atoms) {
  const size_t n = topology.atom_count();
  if (n >= (size_t{1} << 32)) return std::unexpected(E(E::AtomCountTooLarge{n}));
  const auto n32 = static_cast<uint32_t>(n);
  std::vector<std::pair<int32_t, size_t>> keyed;
  keyed.reserve(atoms.size());
  for (const size_t a : atoms) {
    if (a >= n) return std::unexpected(E(E::AtomIndexOutOfRange{a, n}));
    const auto& props = topology.atoms()[a].properties.props;
    uint32_t rank = 0;
    if (const model::properties::PropertyValue* cip = props.get("_CIPRank")) {
      auto value = model::properties::property_numeric::as_u32(*cip);
      if (!value) return std::unexpected(E(E::InvalidRankProperty{a, "_CIPRank", std::move(value).error()}));
      // This rank is used as it stands, without the depiction rank that the two other cases mix
      // in.
      rank = *value;
    } else if (const model::properties::PropertyValue* chiral = props.get("_ChiralAtomRank")) {
      auto value = model::properties::property_numeric::as_u32(*chiral);
      if (!value) {
        return std::unexpected(E(E::InvalidRankProperty{a, "_ChiralAtomRank", std::move(value).error()}));
      }
      // Subtracting from n turns the order round, so a higher property value sorts earlier: with n
      // = 10, values 2 and 7 become bases 8 and 3.
      rank = wrap_rank(n32 - *value, n32, depict_rank(topology, a));
    } else {
      rank = wrap_rank(static_cast<uint32_t>(a), n32, depict_rank(topology, a));
    }
    // The keys are compared as signed numbers, so a rank of 2^31 or more becomes negative and
    // sorts to the front. The atom index in the pair breaks ties, which keeps the order
    // deterministic.
    keyed.emplace_back(static_cast<int32_t>(rank), a);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<size_t> out;
  out.reserve(keyed.size());
  for (const auto& [rank, atom] : keyed) out.push_back(atom);
  return out;
}

// Rebuilds the record's `neighs` from what the fragment holds now, so it must run again whenever a
// neighbour of `atom` was placed by other means. It adds `atom` to attachment_points when work is
// left but never removes it; a caller that needs it gone has to erase it.
LayoutResult EmbeddedFragment::set_unplaced_neighbors(size_t atom) {
  const size_t n = mol->atom_count();
  if (atom >= n) return std::unexpected(E(E::AtomIndexOutOfRange{atom, n}));
  auto it = atoms.find(atom);
  if (it == atoms.end()) return not_embedded(atom);
  const auto neighbours = topology().adjacency().neighbors(atom);
  std::vector<size_t> unplaced;
  std::optional<size_t> last_placed;
  for (const auto& entry : neighbours) {
    const size_t b = entry.neighbor.value;
    if (holds(b)) {
      last_placed = b;
    } else {
      unplaced.push_back(b);
    }
  }
  std::vector<size_t> neighs;
  if (!unplaced.empty()) {
    if (neighbours.size() < 4 || unplaced.size() < 3) {
      neighs = BV_TRY(rank_atoms(topology(), unplaced));
    } else {
      // Around a four-connected atom the neighbours alternate, so that the
      // two best-ranked do not end up side by side.
      if (last_placed) unplaced.push_back(*last_placed);
      std::vector<size_t> ranked = BV_TRY(rank_atoms(topology(), unplaced));
      // At least three entries are present here, so the index cannot underflow. With four ranked
      // atoms a, b, c, d the order becomes a, c, b, d.
      std::swap(ranked[ranked.size() - 3], ranked[ranked.size() - 2]);
      if (last_placed) {
        const auto w = std::find(ranked.begin(), ranked.end(), *last_placed);
        // The list is read as a circle that starts just after the placed neighbour, which itself
        // drops out: for a, c, b, d with b placed, the result is d, a, c.
        neighs.assign(w + 1, ranked.end());
        neighs.insert(neighs.end(), ranked.begin(), w);
      } else {
        neighs = std::move(ranked);
      }
    }
  }
  it->second.neighs = std::move(neighs);
  if (!it->second.neighs.empty() &&
      std::find(attachment_points.begin(), attachment_points.end(), atom) == attachment_points.end()) {
    attachment_points.push_back(atom);
  }
  return {};
}

// Places `atom` next to the placed `anchor` in one of two ways. With an angle set, the anchor
// already has two reference neighbours and the free sector is shared out; otherwise it has at most
// one, and the position comes from the anchor's normal. The bond between the two atoms is not
// checked.
LayoutResult EmbeddedFragment::add_non_ring_atom(size_t atom, size_t anchor) {
  const size_t n = mol->atom_count();
  if (atom >= n || anchor >= n) return std::unexpected(E(E::AtomIndexOutOfRange{atom >= n ? atom : anchor, n}));
  if (holds(atom)) return std::unexpected(E(E::AtomAlreadyEmbedded{atom}));
  auto anchor_it = atoms.find(anchor);
  if (anchor_it == atoms.end()) return not_embedded(anchor);
  EmbeddedAtom& t = anchor_it->second;
  const Point2D l = t.loc;
  EmbeddedAtom placed;
  placed.nbr1 = anchor;

  if (t.angle > 0) {
    if (!t.nbr1 || !t.nbr2) return std::unexpected(E(E::NotEnoughEmbeddedNeighbors{anchor, t.nbr1 ? 1u : 0u}));
    const auto p1_it = atoms.find(*t.nbr1);
    if (p1_it == atoms.end()) return not_embedded(*t.nbr1);
    const auto p2_it = atoms.find(*t.nbr2);
    if (p2_it == atoms.end()) return not_embedded(*t.nbr2);
    const Point2D p1 = p1_it->second.loc, p2 = p2_it->second.loc;
    const double free_angle = 2 * kPi - t.angle;
    // `neighs` still contains `atom` here, so the sector is split into one part more than there
    // are atoms to place. With an angle of 120 degrees and two atoms left, the step is 240 / 3 =
    // 80; after the first, the angle is 200 and the step is 160 / 2 = 80 again.
    const double step = free_angle / static_cast<double>(t.neighs.size() + 1);
    int32_t dir = t.rot_dir;
    // The sign is picked so that turning nbr2 leads away from nbr1 through the free sector. With
    // nbr1 at 0 degrees, nbr2 at 120 and a free angle of 240, the product is negative and the turn
    // is counterclockwise.
    if (dir == 0) dir = (kPi - free_angle) * (p1 - l).cross(p2 - l) >= 0 ? -1 : 1;
    // Turning nbr2's position also carries over its distance from the anchor, so kBondLength is
    // not applied here.
    Point2D q = rotate_about(p2, l, dir * step);
    if (t.rot_dir == 0 && std::abs(free_angle - kPi) < 0.001) {
      // A straight free angle leaves both sides open; take the emptier one.
      const Point2D alt = rotate_about(p2, l, -dir * step);
      if (count_atoms_near(alt, 0.5) < count_atoms_near(q, 0.5)) {
        q = alt;
        dir = -dir;
      }
    }
    const Point2D d = q - l;
    const double len = d.length();
    if (len < 1e-16) return std::unexpected(E(E::CoincidentPoints{}));
    // The new atom's normal is pointed to the less crowded side, so that its own neighbours grow
    // into open space. On a tie it goes to the right of the new bond. The new atom is not in
    // `atoms` yet and does not count.
    const size_t left = count_atoms_near(q + Point2D{-d.y, d.x}, 2.5);
    const size_t right = count_atoms_near(q + Point2D{d.y, -d.x}, 2.5);
    if (left >= right) {
      placed.normal = Point2D{d.y, -d.x} * (1.0 / len);
      placed.ccw = true;
    } else {
      placed.normal = Point2D{-d.y, d.x} * (1.0 / len);
      placed.ccw = false;
    }
    // The new atom becomes the edge of the spanned sector, and the stored direction makes later
    // neighbours continue the same way round.
    t.angle += step;
    t.rot_dir = dir;
    t.nbr2 = atom;
    placed.loc = q;
  } else {
    Point2D normal = t.normal;
    // The normal points to the side of the stereo neighbour, so another atom has to go to the
    // opposite side.
    const bool negated = t.cis_trans_nbr && *t.cis_trans_nbr != atom;
    if (negated) normal = normal * -1.0;
    if (normal.length_sq() <= 1e-8) return std::unexpected(E(E::CoincidentPoints{}));
    const size_t degree = mol->degree(anchor);
    double sub_angle = 2 * kPi / 3;
    switch (topology().atoms()[anchor].properties.hybridization) {
      case model::Hybridization::Sp2:
        break;
      case model::Hybridization::Sp3:
      case model::Hybridization::Unspecified:
        // Four neighbours are drawn as a cross with 90 degrees between them; fewer keep the 120
        // degrees of a zigzag chain.
        if (degree == 4) sub_angle = kPi / 2;
        break;
      default:
        sub_angle = 2 * kPi / static_cast<double>(std::max<size_t>(degree, 1));
        break;
    }
    // The normal stands at 90 degrees to the bond to nbr1, so only the rest is turned: 120 - 90 =
    // 30 degrees. The sign follows the orientation flag, so that the turn leads away from nbr1
    // rather than towards it.
    double theta = sub_angle - kPi / 2;
    if (t.ccw == negated) theta = -theta;
    const Point2D q = l + rotate_about(normal, {}, theta) * kBondLength;
    const bool first = !t.nbr1;
    // When nbr1 is already set and no stereo flip applies, the new atom gets the opposite flag to
    // its anchor. This alternation makes a chain zigzag instead of curling into a ring.
    const double f = first != (t.ccw != negated) ? -1.0 : 1.0;
    const Point2D d = q - l;
    const double len = d.length();
    if (len < 1e-16) return std::unexpected(E(E::CoincidentPoints{}));
    placed.normal = Point2D{d.y, -d.x} * (f / len);
    placed.ccw = f > 0;
    placed.loc = q;
    if (first) {
      // The angle stays unset after the first neighbour, so the second one comes through this
      // branch too. It needs the normal turned on, or it would land on the first.
      t.normal = rotate_about(t.normal, {}, sub_angle);
      t.nbr1 = atom;
    } else {
      t.angle = sub_angle;
      t.nbr2 = atom;
    }
  }
  // This has to follow the computation of the step, which counts `atom` among the unplaced. The
  // reference to the anchor's record stays valid across the insertion below, as std::map does not
  // move its elements.
  std::erase(t.neighs, atom);
  atoms.emplace(atom, std::move(placed));
  return set_unplaced_neighbors(atom);
}

void EmbeddedFragment::transform(const Transform2D& t) {
  for (auto& [index, a] : atoms) {
    const Point2D moved = t.apply(a.loc);
    // The normal is a direction, so its tip is transformed and the moved position subtracted,
    // which cancels the translation. This needs the old `loc`, hence the assignment comes last.
    a.normal = t.apply(a.loc + a.normal) - moved;
    a.loc = moved;
  }
}

void mirror_atom(EmbeddedAtom& atom, Point2D a, Point2D b) {
  const Point2D mirrored = reflect_point(atom.loc, a, b);
  atom.normal = reflect_point(atom.loc + atom.normal, a, b) - mirrored;
  atom.loc = mirrored;
  atom.ccw = !atom.ccw;
}

void EmbeddedFragment::reflect(Point2D a, Point2D b) {
  for (auto& [index, at] : atoms) mirror_atom(at, a, b);
}

size_t EmbeddedFragment::count_atoms_near(Point2D p, double radius) const {
  size_t count = 0;
  for (const auto& [index, a] : atoms) {
    if ((a.loc - p).length() < radius) ++count;
  }
  return count;
}

// Gives the motion that brings `o` into the frame of `s`: c0 lands on c0, and c1 falls on the same
// ray. Nothing is scaled, so c1 coincides only if both fragments draw the pair equally far apart.
std::expected<Transform2D, E> two_atom_transform(const EmbeddedFragment& s, const EmbeddedFragment& o, size_t c0,
                                                 size_t c1) {
  for (const auto& [fragment, atom] : {std::pair{&s, c0}, {&s, c1}, {&o, c0}, {&o, c1}}) {
    if (!fragment->holds(atom)) return not_embedded(atom);
  }
  return segment_alignment_transform(s.atoms.at(c0).loc, s.atoms.at(c1).loc, o.atoms.at(c0).loc,
                                     o.atoms.at(c1).loc);
}

// With one shared atom there is no second point to align, so the midpoint of its two reference
// neighbours gives the direction in each fragment. Both records need nbr1 and nbr2.
std::expected<Transform2D, E> single_atom_transform(const EmbeddedFragment& s, size_t common,
                                                    const EmbeddedFragment& o) {
  if (!s.holds(common) || !o.holds(common)) return not_embedded(common);
  // The midpoint of the two reference neighbours of `common` in one fragment.
  auto midpoint = [common](const EmbeddedFragment& f) -> std::expected<Point2D, E> {
    const EmbeddedAtom& a = f.atoms.at(common);
    if (!a.nbr1 || !a.nbr2) return std::unexpected(E(E::NotEnoughEmbeddedNeighbors{common, a.nbr1 ? 1u : 0u}));
    if (!f.holds(*a.nbr1)) return not_embedded(*a.nbr1);
    if (!f.holds(*a.nbr2)) return not_embedded(*a.nbr2);
    return (f.atoms.at(*a.nbr1).loc + f.atoms.at(*a.nbr2).loc) * 0.5;
  };
  const Point2D mid_o = BV_TRY(midpoint(o));
  const Point2D mid_s = BV_TRY(midpoint(s));
  const EmbeddedAtom& in_s = s.atoms.at(common);
  const Point2D l = in_s.loc;
  // Below 180 degrees the free side lies opposite the midpoint of the neighbours, so `o` is aimed
  // there; for a spanned angle of 108 the free one is 252. From 180 on, the midpoint itself is the
  // target.
  const Point2D target = 2 * kPi - in_s.angle > kPi ? l - (mid_s - l) : mid_s;
  return segment_alignment_transform(l, target, o.atoms.at(common).loc, mid_o);
}

// Both fragments must already be in one frame. In mode 1 the stereo record of c0 belongs to
// `other`, in the remaining modes to this fragment, and the neighbour's position is taken from the
// opposite fragment. If it lies against the normal, `other` is mirrored across the line c0-c1,
// which leaves the shared pair in place.
LayoutResult EmbeddedFragment::reflect_if_cis_trans(EmbeddedFragment& other, int mode, size_t c0,
                                                    size_t c1) const {
  const EmbeddedAtom& record = mode == 1 ? other.atoms.at(c0) : atoms.at(c0);
  if (!record.cis_trans_nbr) return std::unexpected(E(E::NotEnoughEmbeddedNeighbors{c0, 0}));
  const size_t x = *record.cis_trans_nbr;
  Point2D px;
  if (mode == 1) {
    const auto it = atoms.find(x);
    if (it == atoms.end()) return {};
    px = it->second.loc;
  } else {
    const auto it = other.atoms.find(x);
    if (it == other.atoms.end()) return not_embedded(x);
    px = it->second.loc;
  }
  const Point2D a = atoms.at(c0).loc, b = atoms.at(c1).loc;
  if ((px - a).dot(record.normal) < 0) other.reflect(a, b);
  return {};
}

// Sums the inverse distances between the new atoms of `other` and the atoms here, once as drawn
// and once mirrored, and keeps the looser picture. A pair 0.5 apart adds 2, one 5 apart only 0.2.
// Shared atoms are skipped.
LayoutResult EmbeddedFragment::reflect_if_denser(EmbeddedFragment& other, size_t c0, size_t c1) const {
  if (!holds(c0)) return not_embedded(c0);
  if (!holds(c1)) return not_embedded(c1);
  const Point2D a = atoms.at(c0).loc, b = atoms.at(c1).loc;
  auto weight = [](double d) { return d <= 0.001 ? 1000.0 : 1.0 / d; };
  double current = 0.0, mirrored = 0.0;
  for (const auto& [index, x] : other.atoms) {
    if (holds(index)) continue;
    const Point2D xm = reflect_point(x.loc, a, b);
    for (const auto& [other_index, y] : atoms) {
      current += weight((y.loc - x.loc).length());
      mirrored += weight((y.loc - xm).length());
    }
  }
  // The margin prevents a flip on rounding noise when both pictures are equally dense.
  if (current - mirrored > 1e-4) other.reflect(a, b);
  return {};
}

LayoutResult EmbeddedFragment::reflect_if_third_atom(EmbeddedFragment& other, size_t c0, size_t c1,
                                                     size_t c2) const {
  for (const auto& [fragment, atom] :
       {std::pair{this, c0}, {this, c1}, {this, c2}, {static_cast<const EmbeddedFragment*>(&other), c2}}) {
    if (!fragment->holds(atom)) return not_embedded(atom);
  }
  const Point2D a = atoms.at(c0).loc, b = atoms.at(c1).loc;
  auto side = [&](Point2D p) { return (b - a).cross(p - a); };
  // The cross products have opposite signs when the two copies of c2 lie on different sides of the
  // line. If either lies on it, the product is zero and nothing is mirrored.
  if (side(other.atoms.at(c2).loc) * side(atoms.at(c2).loc) < 0) other.reflect(a, b);
  return {};
}

LayoutResult EmbeddedFragment::merge_with_common(EmbeddedFragment& other, std::vector<size_t>& common) {
  if (mol != other.mol) return std::unexpected(E(E::MismatchedTopology{}));
  if (common.empty()) return std::unexpected(E(E::NoCommonAtoms{}));
  for (const size_t c : common) {
    if (!holds(c) || !other.holds(c)) return not_embedded(c);
  }
  int mode = 0;
  if (common.size() == 1) {
    const size_t c = common.front();
    const EmbeddedAtom& in_s = atoms.at(c);
    const EmbeddedAtom& in_o = other.atoms.at(c);
    std::optional<size_t> placed;
    // A single shared atom leaves the rotation open, so one fragment places a neighbour that the
    // other already has, giving a second shared atom. The mode records whose stereo record must
    // decide the mirror image later.
    if (in_s.cis_trans_nbr) {
      mode = 2;
      if (in_s.nbr1) {
        placed = *in_s.nbr1;
        BV_TRY(other.add_non_ring_atom(*placed, c));
      }
    } else if (in_o.cis_trans_nbr) {
      mode = 1;
      if (in_o.nbr1) {
        placed = *in_o.nbr1;
        BV_TRY(add_non_ring_atom(*placed, c));
      }
    } else if (in_s.nbr1) {
      placed = *in_s.nbr1;
      BV_TRY(other.add_non_ring_atom(*placed, c));
    }
    if (placed) common.push_back(*placed);
  }
  const Transform2D t = common.size() >= 2 ? BV_TRY(two_atom_transform(*this, other, common[0], common[1]))
                                           : BV_TRY(single_atom_transform(*this, common[0], other));
  other.transform(t);
  if (common.size() >= 2) {
    if (mode != 0) {
      BV_TRY(reflect_if_cis_trans(other, mode, common[0], common[1]));
    } else if (common.size() == 2) {
      BV_TRY(reflect_if_denser(other, common[0], common[1]));
    } else {
      BV_TRY(reflect_if_third_atom(other, common[0], common[1], common[2]));
    }
  }
  for (auto& [index, record] : other.atoms) {
    if (std::find(common.begin(), common.end(), index) != common.end()) {
      EmbeddedAtom& mine = atoms.at(index);
      if (record.cis_trans_nbr) {
        mine.cis_trans_nbr = record.cis_trans_nbr;
        mine.normal = record.normal;
        mine.ccw = record.ccw;
      }
      // If `other` placed the extra atom above, its angle already spans that atom as well, so
      // taking over angle and neighbours together keeps the sector consistent.
      if (record.angle > 0) {
        mine.angle = record.angle;
        mine.nbr1 = record.nbr1;
        mine.nbr2 = record.nbr2;
      }
      continue;
    }
    atoms[index] = record;
    if (!record.neighs.empty() &&
        std::find(attachment_points.begin(), attachment_points.end(), index) == attachment_points.end()) {
      attachment_points.push_back(index);
    }
  }
  // This has to wait until the records are copied, because `neighs` depends on which neighbours
  // the fragment holds.
  for (const size_t c : common) BV_TRY(set_unplaced_neighbors(c));
  return {};
}

// `start` must be a valid index and comes first in the result, while an `excluded` out of range
// blocks nothing. Atoms behind `excluded` are still reached if a ring leads round it.
std::vector<size_t> atoms_on_side(const model::TopologyBlock& topology, size_t start, size_t excluded) {
  std::vector<size_t> out{start};
  std::vector<bool> seen(topology.atom_count(), false);
  seen[start] = true;
  if (excluded < seen.size()) seen[excluded] = true;
  // An explicit stack of (atom, next adjacency position) keeps the order of
  // a recursive walk without its depth.
  std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
  while (!stack.empty()) {
    auto& [atom, next] = stack.back();
    const auto row = topology.adjacency().neighbors(atom);
    if (next == row.size()) {
      stack.pop_back();
      continue;
    }
    // `next` is advanced before the push below, since emplace_back may reallocate the stack and
    // leave the references into it dangling.
    const size_t b = row[next++].neighbor.value;
    if (seen[b]) continue;
    seen[b] = true;
    out.push_back(b);
    stack.emplace_back(b, 0);
  }
  return out;
}

}  // namespace brevantis::depict
