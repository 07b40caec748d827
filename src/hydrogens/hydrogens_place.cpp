/*
 * Computes where an appended terminal atom goes and writes the point into each conformer.
 * place_in_conformers calls place_hydrogen per conformer, which checks the parent and hands over
 * to Placer::run. That counts the parent's neighbours up to the addition's own bond and picks a
 * rule, which yields either a unit direction to scale by the bond length or a finished position.
 * Additions have to be placed in bond order, because a later one reads the rows that earlier ones
 * wrote. A failure returns at once and leaves the conformers already handled with their new point.
 */
#include "hydrogens/hydrogens_place.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "diagnostics/debug.hpp"
#include "diagnostics/try.hpp"
#include "elements/periodic_table.hpp"

namespace brevantis::hydrogens {
namespace {

using model::vec::cross;
using model::vec::dot;
using model::vec::length;
using model::vec::scaled;
using model::vec::sub;

// Squared length below which two points coincide or a sum vanishes.
constexpr double kCoincident = 1e-4;
// Length below which a vector cannot be normalised (2^-52).
constexpr double kZeroLength = 2.220446049250313e-16;
// The tilts start from a vector pointing away from the neighbour, so turning it by 70.529 degrees
// leaves 109.471 between the two bonds.
constexpr double kSp3TiltFromNeighbor = 1.2309632681390805;  // 180 - 109.471 degrees
// By the same reckoning, 60 degrees off the straight line leaves a 120 degree bond angle.
constexpr double kSp2TiltFromNeighbor = 1.0471975511965976;  // 60 degrees
constexpr double kSp3TiltFromBisector = 0.9553146927253563;  // 109.471 / 2 degrees
// Bound on the triple product of three unit vectors: 0 when they lie in one plane, about 0.77 for
// three ideal tetrahedral bonds.
constexpr double kPlanarTriple = 0.1;

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
double length2(const Vec3& v) { return dot(v, v); }
// NaN lengths fail too.
bool too_short(double len) { return !(len >= kZeroLength); }

// The inputs of one placement, borrowed through references and views, so an instance must not
// outlive the call that made it.
struct Placer {
  const model::TopologyBlock& topology;
  const HydrogenAddition& addition;
  size_t index;
  uint64_t conformer;
  std::string_view dimension;
  bool is_3d;
  std::span<const model::Point3D> rows;

  HydrogenError geometry(std::string_view reason) const {
    return HydrogenError::CoordinatePlacement{index, static_cast<uint32_t>(conformer), std::string(dimension),
                                              std::string(reason)};
  }
  HydrogenError plan(std::string_view reason) const {
    return HydrogenError::InvalidAdditionPlan{index, std::string(reason)};
  }

  // Checked read: a conformer with fewer rows than the topology has atoms ends in a plan error
  // instead of a read past the end.
  std::expected<Vec3, HydrogenError> row(AtomId atom) const {
    if (atom.value >= rows.size()) return std::unexpected(plan("coordinate row is out of range"));
    return rows[atom.value];
  }

  // The direction is a unit vector from the parent, or the finished position
  // itself where a degenerate layout leaves no direction to take.
  struct Direction {
    Vec3 value;
    // When set, run returns the value as it is, without scaling it or adding the parent's
    // position.
    bool is_position = false;
  };
  using DirectionResult = std::expected<Direction, HydrogenError>;

  std::expected<Vec3, HydrogenError> run() const {
    const AtomId parent = addition.parent;
    const Vec3 p = BV_TRY(row(parent));
    const model::Atom& parent_atom = topology.atom(parent);
    // In 3D the length is the sum of two table radii, with the new atom counted as element 1 and a
    // missing radius as 0. Flat drawings use unit bonds.
    const double bond_length = is_3d ? elements::periodic_table::rb0(1).value_or(0.0) +
                                           elements::periodic_table::rb0(parent_atom.element).value_or(0.0)
                                     : 1.0;

    // Bonds appended later are left out. A parent with one old neighbour that gains three
    // hydrogens is seen with 2, then 3, then 4 active neighbours, so each addition takes a
    // different rule.
    const ActiveNeighbors active = active_neighbors(topology, parent, addition.bond);
    // The parent's other active neighbours, in order. The new atom's bond is
    // the newest one the parent sees, so it is its last active entry.
    std::array<AtomId, 3> others{};
    size_t other_count = 0;
    // The count can exceed the number of ids kept, hence the lower of the two as the bound.
    for (size_t i = 0; i < std::min(active.count, ActiveNeighbors::kKept) && other_count < 3; ++i) {
      if (active[i] != addition.hydrogen) others[other_count++] = active[i];
    }

    DirectionResult d = Direction{};
    // The count includes the new atom itself, so case 1 is a parent with no other neighbour.
    switch (active.count) {
      case 1:
        d = Direction{is_3d ? Vec3{0.0, 0.0, 1.0} : Vec3{1.0, 0.0, 0.0}};
        break;
      case 2:
        d = beside_one_neighbor(p, parent_atom, others[0]);
        break;
      case 3:
        d = between_two_neighbors(p, parent_atom, others[0], others[1]);
        break;
      case 4:
        d = among_three_neighbors(p, parent_atom, others);
        break;
      default:
        // With no active neighbour, or more than four, there is no rule and the result is the
        // origin, wherever the parent lies.
        return Vec3{0.0, 0.0, 0.0};
    }
    if (!d) return std::unexpected(std::move(d.error()));
    if (d->is_position) return d->value;
    return add(p, scaled(d->value, bond_length));
  }

  // Aims away from the single neighbour, then tilts by hybridization. Anything other than Sp3 or
  // Sp2 stays on the straight line, 180 degrees from the neighbour.
  DirectionResult beside_one_neighbor(const Vec3& p, const model::Atom& parent_atom, AtomId n1) const {
    const Vec3 w = sub(BV_TRY(row(n1)), p);
    // Closer than 0.01 there is no usable direction, so the new atom lands on its parent. NaN
    // passes this test and is caught by the finiteness check below.
    if (length2(w) < kCoincident) return Direction{p, true};
    const double wl = length(w);
    if (!std::isfinite(wl)) return std::unexpected(geometry("one-neighbor vector is not finite"));
    const Vec3 e1 = scaled(w, -1.0 / wl);
    const model::Hybridization hyb = parent_atom.properties.hybridization;
    if (hyb == model::Hybridization::Sp3) {
      // Turning about z keeps the new atom in the plane of a flat drawing.
      Vec3 axis{0.0, 0.0, 1.0};
      if (is_3d) {
        auto perp = perpendicular(e1);
        if (!perp) return std::unexpected(geometry("SP3 perpendicular axis is zero"));
        axis = *perp;
      }
      // In 2D with e1 = (1, 0, 0) this gives (0.333, 0.943, 0), which is 109.471 degrees from the
      // neighbour at (-1, 0, 0).
      auto turned = rotate_about_axis(e1, axis, kSp3TiltFromNeighbor);
      if (!turned) return std::unexpected(geometry("SP3 rotation axis is zero"));
      return Direction{*turned};
    }
    if (hyb == model::Hybridization::Sp2) {
      Vec3 axis{0.0, 0.0, 1.0};
      if (is_3d) {
        auto perp = perpendicular(e1);
        if (!perp) return std::unexpected(geometry("SP2 default perpendicular axis is zero"));
        axis = *perp;
      }
      axis = BV_TRY(zigzag_axis(e1, n1, axis));
      auto turned = rotate_about_axis(e1, axis, kSp2TiltFromNeighbor);
      if (!turned) return std::unexpected(geometry("SP2 rotation axis is zero"));
      return Direction{*turned};
    }
    return Direction{e1};
  }

  // Across a double, aromatic or conjugated bond the new atom goes trans to
  // the far neighbour: a zig-zag. Otherwise the given axis stays.
  std::expected<Vec3, HydrogenError> zigzag_axis(const Vec3& e1, AtomId n1, const Vec3& axis) const {
    // A count of one means n1 is bonded to nothing but the parent, so there is no far neighbour to
    // be trans to.
    if (active_neighbors(topology, n1, addition.bond).count <= 1) return axis;
    const AtomId parent = addition.parent;
    const model::Bond* between = nullptr;
    for (const auto& e : topology.adjacency().neighbors(parent)) {
      if (e.neighbor == n1 && e.bond <= addition.bond) {
        between = &topology.bond(e.bond);
        break;
      }
    }
    if (between == nullptr) return std::unexpected(plan("active parent-neighbor bond is missing"));
    if (!(between->is_aromatic || between->order == model::BondOrder::Aromatic ||
          between->order == model::BondOrder::Double || between->is_conjugated)) {
      return axis;
    }
    // Uses the same bond limit as the count above, so atoms added later cannot be chosen as the
    // far neighbour.
    const AtomId n2 = BV_TRY(first_active_neighbor_except(topology, n1, parent, addition.bond, index));
    const Vec3 u = sub(BV_TRY(row(n2)), BV_TRY(row(n1)));
    const double ul = length(u);
    if (too_short(ul)) return std::unexpected(geometry("SP2 neighboring direction is zero"));
    // The operand order makes the turn trans. With e1 = (1, 0, 0) and u = (-0.5, 0.866, 0) the
    // axis points along -z, and 60 degrees about it gives (0.5, -0.866, 0), on the other side from
    // n2. Swapping the operands would give cis.
    const Vec3 c = cross(scaled(u, 1.0 / ul), e1);
    // If n2, n1 and the parent are nearly in line the product vanishes and the default axis is
    // used. The result need not be a unit vector, since rotate_about_axis normalises it.
    return length2(c) >= kCoincident ? c : axis;
  }

  // Adds the unit vectors pointing away from both neighbours. With neighbours at (1, 0, 0) and (0,
  // 1, 0) from the parent, the direction is (-0.707, -0.707, 0).
  DirectionResult between_two_neighbors(const Vec3& p, const model::Atom& parent_atom, AtomId n1,
                                        AtomId n2) const {
    const Vec3 w1 = sub(p, BV_TRY(row(n1)));
    const Vec3 w2 = sub(p, BV_TRY(row(n2)));
    if (length2(w1) < kCoincident || length2(w2) < kCoincident) return Direction{p, true};
    const double l1 = length(w1);
    const double l2 = length(w2);
    // Short vectors have already returned above, so what this catches is a NaN length.
    if (too_short(l1)) return std::unexpected(geometry("degree-three first neighbor vector is not finite"));
    if (too_short(l2)) return std::unexpected(geometry("degree-three second neighbor vector is not finite"));
    const Vec3 e1 = scaled(w1, 1.0 / l1);
    const Vec3 e2 = scaled(w2, 1.0 / l2);
    const Vec3 s = add(e1, e2);
    // Opposite neighbours leave no side to prefer.
    if (length2(s) < kCoincident) return Direction{BV_TRY(row(addition.hydrogen)), true};
    const double sl = length(s);
    if (too_short(sl)) return std::unexpected(geometry("degree-three direction is not finite"));
    const Vec3 d = scaled(s, 1.0 / sl);
    // The bisector lies in the plane of the neighbours, which suits flat drawings and planar
    // centres. Only an Sp3 parent in 3D goes on to leave that plane.
    if (!is_3d || parent_atom.properties.hybridization != model::Hybridization::Sp3) return Direction{d};
    // This axis lies in the neighbours' plane at right angles to d, so turning about it lifts d
    // out of the plane, towards the side opposite cross(e1, e2). The adjacency order of the two
    // neighbours therefore decides the face. It is zero when both neighbours lie in the same
    // direction.
    const Vec3 axis = cross(cross(e1, e2), d);
    const double al = length(axis);
    if (too_short(al)) return std::unexpected(geometry("degree-three SP3 rotation axis is zero"));
    auto turned = rotate_about_axis(d, scaled(axis, 1.0 / al), kSp3TiltFromBisector);
    if (!turned) return std::unexpected(geometry("degree-three SP3 rotation axis is zero"));
    return Direction{*turned};
  }

  DirectionResult among_three_neighbors(const Vec3& p, const model::Atom& parent_atom,
                                        const std::array<AtomId, 3>& others) const {
    std::array<Vec3, 3> e{};
    for (size_t k = 0; k < 3; ++k) {
      const Vec3 w = sub(p, BV_TRY(row(others[k])));
      if (length2(w) < kCoincident) return Direction{p, true};
      const double wl = length(w);
      if (too_short(wl)) return std::unexpected(geometry("degree-four neighbor vector is not finite"));
      e[k] = scaled(w, 1.0 / wl);
    }
    const DirectionResult raw = is_3d ? away_from_three_in_space(parent_atom, e) : into_widest_gap(e);
    // A finished position has to leave before the normalisation below, which would turn it into a
    // direction.
    if (!raw || raw->is_position) return raw;
    const double dl = length(raw->value);
    if (too_short(dl)) return std::unexpected(geometry("degree-four direction is zero or not finite"));
    return Direction{scaled(raw->value, 1.0 / dl)};
  }

  // Three neighbours that span space push the new atom along the sum of their away vectors. Nearly
  // planar ones give a sum that is small or lies in their plane, so the plane's normal is used
  // instead.
  DirectionResult away_from_three_in_space(const model::Atom& parent_atom, const std::array<Vec3, 3>& e) const {
    const double t = dot(e[2], cross(e[0], e[1]));
    // Written as a negation so that NaN takes the sum and then fails the caller's length check.
    if (!(std::fabs(t) < kPlanarTriple)) return Direction{add(add(e[0], e[1]), e[2])};
    Vec3 d = cross(e[0], e[1]);
    // Two parallel vectors have no cross product, so the other pairs are tried in turn. When all
    // three are in line, the row already stored for the new atom is kept.
    if (length2(d) < kCoincident) d = cross(e[2], e[0]);
    if (length2(d) < kCoincident) d = cross(e[1], e[2]);
    if (length2(d) < kCoincident) return Direction{BV_TRY(row(addition.hydrogen)), true};
    // A flat drawing of a stereocentre: put the hydrogen on the side its tag
    // asks for.
    if (parent_atom.properties.props.contains("_CIPCode")) {
      // The sign tells on which side of the neighbours' plane d lies, in adjacency order. For
      // vectors at 0, 120 and 240 degrees, d is (0, 0, 0.866) and vol is 2.25, so a TetrahedralCw
      // tag flips d to -z and TetrahedralCcw keeps it.
      const double vol = dot(sub(d, e[2]), cross(sub(e[0], e[2]), sub(e[1], e[2])));
      const model::ChiralTag tag = parent_atom.properties.chiral_tag;
      if ((tag == model::ChiralTag::TetrahedralCw && vol > 0.0) ||
          (tag == model::ChiralTag::TetrahedralCcw && vol < 0.0)) {
        d = scaled(d, -1.0);
      }
    }
    return Direction{d};
  }

  DirectionResult into_widest_gap(const std::array<Vec3, 3>& e) const {
    auto a12 = angle_between(e[0], e[1]);
    if (!a12) return std::unexpected(geometry("degree-four angle 1-2 is not finite"));
    auto a13 = angle_between(e[0], e[2]);
    if (!a13) return std::unexpected(geometry("degree-four angle 1-3 is not finite"));
    auto a23 = angle_between(e[1], e[2]);
    if (!a23) return std::unexpected(geometry("degree-four angle 2-3 is not finite"));
    // Each sum measures how far one vector is from the other two, and the smallest marks the
    // middle one. For vectors at 0, 60 and -60 degrees the sums are 120, 180 and 180, so the first
    // is the middle and the new atom goes to 0 degrees, facing away from all three neighbours.
    // Ties go to the earlier vector.
    const double s1 = *a12 + *a13;
    const double s2 = *a12 + *a23;
    const double s3 = *a13 + *a23;
    if (s2 >= s1 && s3 >= s1) return Direction{planar_gap_direction(e[0], e[1], e[2])};
    if (s1 >= s2 && s3 >= s2) return Direction{planar_gap_direction(e[1], e[0], e[2])};
    return Direction{planar_gap_direction(e[2], e[0], e[1])};
  }
};

}  // namespace

void debug_fmt(DebugWriter& w, const HydrogenAddition& a) {
  debug_record(w, "HydrogenAddition", "hydrogen", a.hydrogen, "bond", a.bond, "parent", a.parent, "implicit",
               a.implicit);
}

ActiveNeighbors active_neighbors(const model::TopologyBlock& topology, AtomId atom, BondId limit) {
  ActiveNeighbors out;
  for (const auto& e : topology.adjacency().neighbors(atom)) {
    // Skips rather than stops, so the entries need not be sorted by bond id.
    if (e.bond > limit) continue;
    if (out.count < ActiveNeighbors::kKept) out.atoms[out.count] = e.neighbor;
    ++out.count;
  }
  return out;
}

std::expected<AtomId, HydrogenError> first_active_neighbor_except(const model::TopologyBlock& topology,
                                                                  AtomId atom, AtomId excluded, BondId limit,
                                                                  size_t addition_index) {
  for (const auto& e : topology.adjacency().neighbors(atom)) {
    if (e.bond <= limit && e.neighbor != excluded) return e.neighbor;
  }
  return std::unexpected(HydrogenError::InvalidAdditionPlan{
      addition_index, "source neighbor-not precondition has no matching active neighbor"});
}

// Swaps two nonzero components and negates one, which makes the dot product zero: (1, 2, 3) gives
// (2, -1, 0) before scaling. A vector along a single axis gets another axis instead.
std::optional<Vec3> perpendicular(const Vec3& v) {
  // A NaN component counts as set.
  const bool x = v[0] != 0.0;
  const bool y = v[1] != 0.0;
  const bool z = v[2] != 0.0;
  Vec3 r{};
  if (x) {
    r = y ? Vec3{v[1], -v[0], 0.0} : z ? Vec3{v[2], 0.0, -v[0]} : Vec3{0.0, 1.0, 0.0};
  } else if (y && z) {
    r = {0.0, v[2], -v[1]};
  } else if (y || z) {
    r = {1.0, 0.0, 0.0};
  }
  const double len = length(r);
  if (too_short(len)) return std::nullopt;
  return scaled(r, 1.0 / len);
}

// Applies the axis-angle rotation matrix written out by rows. The axis is normalised here, so
// callers may pass a raw cross product.
std::optional<Vec3> rotate_about_axis(const Vec3& v, const Vec3& axis, double angle) {
  const double len = length(axis);
  if (too_short(len)) return std::nullopt;
  const double x = axis[0] / len;
  const double y = axis[1] / len;
  const double z = axis[2] / len;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double o = 1.0 - c;
  return Vec3{(c + x * x * o) * v[0] + (x * y * o - z * s) * v[1] + (x * z * o + y * s) * v[2],
              (y * x * o + z * s) * v[0] + (c + y * y * o) * v[1] + (y * z * o - x * s) * v[2],
              (z * x * o - y * s) * v[0] + (z * y * o + x * s) * v[1] + (c + z * z * o) * v[2]};
}

std::optional<double> angle_between(const Vec3& u, const Vec3& v) {
  const double f = std::sqrt(length2(u) * length2(v));
  if (!std::isfinite(f) || f < kZeroLength) return std::nullopt;
  const double k = dot(u, v) / f;
  if (!std::isfinite(k)) return std::nullopt;
  // Rounding can push the cosine of parallel vectors just past 1 or -1, where acos would return
  // NaN.
  if (k <= -1.0) return std::numbers::pi;
  if (k >= 1.0) return 0.0;
  return std::acos(k);
}

Vec3 planar_gap_direction(const Vec3& r, const Vec3& p, const Vec3& q) {
  Vec3 s = add(p, q);
  // Opposite vectors cancel, so p is given a quarter turn in the xy plane instead: p = (1, 0, 0)
  // and q = (-1, 0, 0) give (0, 1, 0), which the next step flips if r points down. The result is
  // not normalised; the caller does that.
  if (length2(s) < kCoincident) s = {-p[1], p[0], p[2]};
  if (dot(s, r) < 0.0) s = scaled(s, -1.0);
  return s;
}

std::expected<model::Point3D, HydrogenError> place_hydrogen(const model::TopologyBlock& topology,
                                                            const HydrogenAddition& addition,
                                                            size_t addition_index, uint64_t conformer_id,
                                                            std::string_view dimension, bool is_3d,
                                                            std::span<const model::Point3D> rows) {
  // Has to come before run, which looks the parent up in the topology by id; the check in row
  // covers just the coordinate rows.
  if (addition.parent.value >= topology.atom_count()) {
    return std::unexpected(
        HydrogenError::InvalidAdditionPlan{addition_index, "parent atom index is out of range"});
  }
  return Placer{topology, addition, addition_index, conformer_id, dimension, is_3d, rows}.run();
}

// Keeps the order of conformers and atoms, since place_in_conformers pairs the lists by index.
std::vector<std::vector<model::Point3D>> flat_rows(const model::CoordinateBlock& coordinates) {
  std::vector<std::vector<model::Point3D>> out(coordinates.conformers_2d.size());
  for (size_t c = 0; c < out.size(); ++c) {
    const auto& src = coordinates.conformers_2d[c].coords;
    out[c].reserve(src.size());
    for (const model::Point2D& r : src) out[c].push_back({r[0], r[1], 0.0});
  }
  return out;
}

std::expected<void, HydrogenError> place_in_conformers(const model::TopologyBlock& topology,
                                                       const HydrogenAddition& addition,
                                                       size_t addition_index,
                                                       model::CoordinateBlock& coordinates,
                                                       std::span<std::vector<model::Point3D>> flat) {
  const size_t h = addition.hydrogen.value;
  // Stops at the shorter list, so a 2D conformer without scratch rows gets no placement.
  for (size_t c = 0; c < coordinates.conformers_2d.size() && c < flat.size(); ++c) {
    model::Conformer2D& conformer = coordinates.conformers_2d[c];
    const model::Point3D at =
        BV_TRY(place_hydrogen(topology, addition, addition_index, conformer.id, "2D", false, flat[c]));
    // Writes into an existing row and never appends one, so the row for the new atom has to be
    // there beforehand.
    if (h < conformer.coords.size()) conformer.coords[h] = {at[0], at[1]};
    // The next addition reads its neighbours from the scratch rows, so they must receive the same
    // point.
    if (h < flat[c].size()) flat[c][h] = {at[0], at[1], 0.0};
  }
  for (model::Conformer3D& conformer : coordinates.conformers_3d) {
    // The conformer's own flag selects the rules: one stored in the 3D list but not flagged as 3D
    // gets unit bonds and the planar directions.
    const model::Point3D at = BV_TRY(place_hydrogen(topology, addition, addition_index, conformer.id, "3D",
                                                    conformer.is_3d, conformer.coordinates));
    if (h < conformer.coordinates.size()) conformer.coordinates[h] = at;
  }
  return {};
}

}  // namespace brevantis::hydrogens
