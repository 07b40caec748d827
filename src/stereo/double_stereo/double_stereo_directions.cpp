/*
 * Turns the configuration of a double bond into slash directions on the single or aromatic bonds
 * beside it, and reads such slashes back around an atom. `update_double_bond_neighbors` walks a
 * conjugated chain; at each bond `update_one` picks a carrier at both ends, decides cis or trans
 * from positions or the label, and writes what is still open. The calls share `needs_direction`,
 * where a clear flag means settled, so the order of visits decides which bond chooses freely and
 * which must follow. Seen from their own double-bond atoms, two carriers point alike for cis and
 * opposite for trans.
 */
#include "stereo/double_stereo/double_stereo_directions.hpp"

#include <cmath>
#include <numbers>

#include "model/vector3.hpp"
#include "scratch/run_room.hpp"
#include "stereo/double_stereo/double_stereo_references.hpp"

namespace brevantis::stereo::double_stereo {
namespace {

using model::BondDirection;
using model::Point3D;

bool is_slash(BondDirection d) { return d == BondDirection::EndUpRight || d == BondDirection::EndDownRight; }

// The test both `has_slash_beside` and `directional_neighbors` make of a
// bond beside `atom`.
bool slash_seen_from(const model::Bond& b, AtomId atom) { return is_slash(direction_seen_from(b, atom)); }

// Directions a neighbour bond may receive or already carries as a slash.
bool may_carry(BondDirection d) { return d == BondDirection::None || is_slash(d); }

bool single_or_aromatic(const model::Bond& b) {
  return b.order == model::BondOrder::Single || b.order == model::BondOrder::Aromatic;
}

// A caller's bookkeeping row shorter than the bonds reads as clear.
// Inline, as the two below: each neighbour of each candidate asks.
bool needs(const std::vector<bool>& needs_direction, BondId bond) {
  return bond.value < needs_direction.size() && needs_direction[bond.value];
}
// Nothing in these functions sets a flag again, which is what makes the walk along a chain, or
// round a ring, come to an end.
void clear_need(std::vector<bool>& needs_direction, BondId bond) {
  if (bond.value < needs_direction.size()) needs_direction[bond.value] = false;
}
uint32_t count_of(std::span<const uint32_t> counts, BondId bond) {
  return bond.value < counts.size() ? counts[bond.value] : 0;
}

using model::vec::cross;
using model::vec::dot;
using model::vec::sub;

// The direction answers first; the property is still read because a wavy bond whose direction was
// cleared keeps its meaning only there.
std::expected<bool, DoubleBondStereoError> is_squiggle(const model::Bond& b) {
  if (b.direction == BondDirection::Unknown) return true;
  return bond_has_unknown_stereo_property(b);
}

// `stereo_changed` is only ever raised, so one flag gathers the result over many bonds; a bond the
// marking left as it was does not touch it.
std::expected<void, DoubleBondStereoError> mark_any(WorkingTopology& topology, BondId bond,
                                                    bool& stereo_changed) {
  auto changed = mark_double_bond_any(topology, bond);
  if (!changed) return std::unexpected(std::move(changed).error());
  if (*changed) stereo_changed = true;
  return {};
}

struct Positions {
  std::span<const Point3D> rows;

  // The rows come from the caller and may be shorter than the atoms, so each read is checked and
  // an atom past them is an error.
  std::expected<Point3D, DoubleBondStereoError> at(AtomId atom) const {
    if (atom.value >= rows.size())
      return std::unexpected(DoubleBondStereoError::AtomOutOfRange{atom, rows.size()});
    return rows[atom.value];
  }
};

// Picks the carrier at one end whose neighbour is not in line with the
// double bond, trying the second when the first is; false when neither
// serves. On success the chosen carrier is `carriers.first` and `far`
// holds its neighbour's position.
std::expected<bool, DoubleBondStereoError> choose_bent_carrier(const WorkingTopology& topology,
                                                               const Positions& positions, AtomId atom,
                                                               const Point3D& here, const Point3D& there,
                                                               NeighborCarriers& carriers, Point3D& far) {
  // The axis points from this atom into the double bond, so a neighbour in line with it lies the
  // opposite way. `carriers.first` must be set; the caller leaves before this when an end has
  // none.
  const Point3D axis = sub(there, here);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const model::Bond& carrier = topology.bonds[carriers.first->value];
    auto p = positions.at(carrier.other_atom(atom));
    if (!p) return std::unexpected(std::move(p).error());
    if (!is_linear_arrangement(sub(*p, here), axis)) {
      far = *p;
      return true;
    }
    if (attempt == 1 || !carriers.second) return false;
    // The rejected carrier is kept as the second: if it still needs a direction, it later gets the
    // one opposite the chosen carrier.
    std::swap(carriers.first, carriers.second);
  }
  return false;
}

// Steps of one double bond; the follow-up double bonds to visit next are
// appended to `follow_ups` in visiting order.
std::expected<void, DoubleBondStereoError> update_one(
    WorkingTopology& topology, BondId bond, std::optional<std::span<const Point3D>> coordinates,
    std::vector<bool>& needs_direction, std::span<const uint32_t> neighbor_bond_counts,
    std::span<const std::pmr::vector<BondId>> follow_up_bonds, bool& stereo_changed,
    std::pmr::vector<BondId>& follow_ups) {
  const size_t bond_count = topology.bonds.size();
  if (bond.value >= bond_count)
    return std::unexpected(DoubleBondStereoError::BondOutOfRange{bond, bond_count});
  if (topology.bonds[bond.value].order != model::BondOrder::Double) {
    return std::unexpected(DoubleBondStereoError::NotDoubleBond{bond, topology.bonds[bond.value].order});
  }
  // The same bond can be on the stack twice, reached through two carriers; the second visit ends
  // here. The flag is cleared before any other exit, so a bond left without directions is not
  // tried again, and it cannot be its own follow-up below.
  if (!needs(needs_direction, bond)) return {};
  clear_need(needs_direction, bond);
  const AtomId begin = topology.bonds[bond.value].begin;
  const AtomId end = topology.bonds[bond.value].end;

  bool double_seen = false;
  auto at_begin =
      find_neighbor_bonds(topology, needs_direction, neighbor_bond_counts, bond, begin, double_seen);
  if (!at_begin) return std::unexpected(std::move(at_begin).error());
  if (at_begin->squiggle) return mark_any(topology, bond, stereo_changed);
  // With no carrier at one end there is nothing to draw the configuration against, so the bond is
  // left as it is, without an error.
  if (!at_begin->first) return {};
  auto at_end = find_neighbor_bonds(topology, needs_direction, neighbor_bond_counts, bond, end, double_seen);
  if (!at_end) return std::unexpected(std::move(at_end).error());
  if (at_end->squiggle) return mark_any(topology, bond, stereo_changed);
  if (!at_end->first) return {};

  bool trans = false;
  if (coordinates) {
    const Positions positions{*coordinates};
    auto b = positions.at(begin);
    if (!b) return std::unexpected(std::move(b).error());
    auto e = positions.at(end);
    if (!e) return std::unexpected(std::move(e).error());
    Point3D p1{};
    Point3D p2{};
    auto bent = choose_bent_carrier(topology, positions, begin, *b, *e, *at_begin, p1);
    if (!bent) return std::unexpected(std::move(bent).error());
    if (!*bent) return mark_any(topology, bond, stereo_changed);
    bent = choose_bent_carrier(topology, positions, end, *e, *b, *at_end, p2);
    if (!bent) return std::unexpected(std::move(bent).error());
    if (!*bent) return mark_any(topology, bond, stereo_changed);
    // The angle is unsigned, from 0 to pi, so a right angle counts as trans. The choice of
    // carriers has to come first, since a neighbour in line with the bond spans no plane to
    // measure from.
    trans = dihedral_angle(p1, *b, *e, p2) >= std::numbers::pi / 2;
  } else {
    const model::Bond& db = topology.bonds[bond.value];
    switch (db.stereo) {
      case model::BondStereo::E:
      case model::BondStereo::Trans:
        trans = true;
        break;
      case model::BondStereo::Z:
      case model::BondStereo::Cis:
        trans = false;
        break;
      default:
        // Without coordinates, a bond with any other label gets no directions, and its carriers
        // stay open for other double bonds.
        return {};
    }
    if (db.stereo_atoms.size() != 2) {
      return std::unexpected(DoubleBondStereoError::StereoReferenceRequired{bond, db.stereo});
    }
    // The label relates the two reference atoms, while the carriers may lead to the other
    // neighbours. Each end whose carrier misses its reference turns the answer over once: E with
    // one miss is written as cis, with two misses as trans again.
    auto is_reference = [&](AtomId a) { return a == db.stereo_atoms[0] || a == db.stereo_atoms[1]; };
    if (!is_reference(topology.bonds[at_begin->first->value].other_atom(begin))) trans = !trans;
    if (!is_reference(topology.bonds[at_end->first->value].other_atom(end))) trans = !trans;
  }

  const BondId c1 = *at_begin->first;
  const BondId c2 = *at_end->first;
  // Follow-ups are gathered before the carriers' flags are cleared below, because only a carrier
  // directed in this step brings news to the double bonds sharing it. In C=C-C=C the middle single
  // bond leads from one double bond to the other.
  for (BondId carrier : {c1, c2}) {
    if (!needs(needs_direction, carrier) || carrier.value >= follow_up_bonds.size()) continue;
    for (BondId next : follow_up_bonds[carrier.value]) {
      if (needs(needs_direction, next)) follow_ups.push_back(next);
    }
  }

  std::span<model::Bond> bonds(topology.bonds);
  model::Bond& b1 = bonds[c1.value];
  model::Bond& b2 = bonds[c2.value];
  const bool c1_needs = needs(needs_direction, c1);
  const bool c2_needs = needs(needs_direction, c2);
  // Both carriers are free, so the first is fixed as EndDownRight seen from `begin` and the second
  // follows. For cis, a `b2` starting at `end` is stored EndDownRight too; one that ends there is
  // stored EndUpRight, which seen from `end` is again EndDownRight.
  if (c1_needs && c2_needs) {
    b1.direction = begin == b1.begin ? BondDirection::EndDownRight : BondDirection::EndUpRight;
    b2.direction = trans != (end == b2.begin) ? BondDirection::EndDownRight : BondDirection::EndUpRight;
  } else if (c1_needs) {
    // One carrier is already directed, so the other is derived from it. The inner comparison turns
    // the stored direction into the one seen from the double bond's atom, and `trans` then flips
    // it. If neither carrier is open, nothing is written.
    auto set = set_direction_relative(bonds, c1, begin, b2.direction, trans != (end != b2.begin));
    if (!set) return set;
  } else if (c2_needs) {
    auto set = set_direction_relative(bonds, c2, end, b1.direction, trans != (begin != b1.begin));
    if (!set) return set;
  }
  clear_need(needs_direction, c1);
  clear_need(needs_direction, c2);

  const std::pair<AtomId, const NeighborCarriers*> sides[] = {{begin, &*at_begin}, {end, &*at_end}};
  for (const auto& [atom, carriers] : sides) {
    if (!carriers->second || !needs(needs_direction, *carriers->second)) continue;
    const model::Bond& first = bonds[carriers->first->value];
    // Two neighbours on one end lie on opposite sides, so the second carrier gets the opposite of
    // the first as seen from `atom`. This must follow the writes above, since it reads the first
    // carrier's final direction.
    auto set = set_direction_relative(bonds, *carriers->second, atom, first.direction, atom == first.begin);
    if (!set) return set;
    clear_need(needs_direction, *carriers->second);
  }
  return {};
}

}  // namespace

void debug_fmt(DebugWriter& w, const DirectionalNeighbor& n) {
  debug_record(w, "DirectionalNeighbor", "neighbor", n.neighbor, "direction", n.direction);
}

bool has_slash_beside(TopologyRows topology, AtomId atom, BondId skip) {
  for (const model::AdjacencyEntry& e : topology.neighbors(atom)) {
    if (e.bond != skip && slash_seen_from(topology.bonds[e.bond.value], atom)) return true;
  }
  return false;
}

// `unknown` is read as well as written: once true it stays true, so a caller can pass one flag
// through several ends. The wavy test includes the `skip` bond, while the slash test leaves it
// out.
std::expected<DirectionalNeighbors, DoubleBondStereoError> directional_neighbors(
    TopologyRows topology, AtomId atom, BondId skip, std::span<const uint32_t> cip_ranks, bool& unknown) {
  bool directional = false;
  const std::span<const model::AdjacencyEntry> around = topology.neighbors(atom);
  for (const model::AdjacencyEntry& e : around) {
    const model::Bond& b = topology.bonds[e.bond.value];
    if (!unknown) {
      if (b.direction == BondDirection::Unknown || b.unknown_stereo) {
        unknown = true;
      } else {
        auto marked = bond_has_unknown_stereo_property(b);
        if (!marked) return std::unexpected(std::move(marked).error());
        unknown = *marked;
      }
    }
    if (e.bond != skip) directional = directional || slash_seen_from(b, atom);
  }
  // Nearly every end asked has no slash beside it: the list is made only
  // for an end that keeps it.
  if (!directional) return DirectionalNeighbors{};
  DirectionalNeighbors out;
  for (const model::AdjacencyEntry& e : around) {
    if (e.bond == skip) continue;
    out.push_back(DirectionalNeighbor{e.neighbor, direction_seen_from(topology.bonds[e.bond.value], atom)});
  }
  if (out.size() == 2) {
    auto rank = [&](AtomId a) -> std::optional<uint32_t> {
      if (a.value < cip_ranks.size()) return cip_ranks[a.value];
      return std::nullopt;
    };
    // Two neighbours of equal rank cannot tell the sides apart, so the list comes back empty.
    // Atoms past the end of `cip_ranks` have no rank and compare equal as well, so an empty span
    // empties any list of two.
    if (rank(out[0].neighbor) == rank(out[1].neighbor)) return DirectionalNeighbors{};
    if (is_slash(out[0].direction)) {
      if (!is_slash(out[1].direction)) out[1].direction = opposite_direction(out[0].direction);
    } else {
      // The second direction must be a slash here, because at least one was found in the pass
      // above.
      out[0].direction = opposite_direction(out[1].direction);
    }
  }
  return out;
}

std::expected<NeighborCarriers, DoubleBondStereoError> find_neighbor_bonds(
    TopologyRows topology, const std::vector<bool>& needs_direction,
    std::span<const uint32_t> neighbor_bond_counts, BondId skip, AtomId atom, bool& double_seen) {
  NeighborCarriers carriers;
  for (const model::AdjacencyEntry& e : topology.neighbors(atom)) {
    if (e.bond == skip) continue;
    const model::Bond& b = topology.bonds[e.bond.value];
    if (b.order == model::BondOrder::Double) {
      double_seen = true;
      continue;
    }
    if (!single_or_aromatic(b)) continue;
    if (may_carry(b.direction)) {
      if (!carriers.first) {
        carriers.first = e.bond;
      } else if (!needs(needs_direction, e.bond) ||
                 count_of(neighbor_bond_counts, e.bond) > count_of(neighbor_bond_counts, *carriers.first)) {
        // A bond already directed fixes the configuration, so it is the
        // one to read from; among the rest the more shared bond wins.
        carriers.second = carriers.first;
        carriers.first = e.bond;
      } else {
        carriers.second = e.bond;
      }
    }
    // This test runs for carriers too, since a bond with no direction can still hold the
    // unknown-stereo property. The first wavy bond ends the search, so the carriers returned with
    // `squiggle` may be incomplete.
    auto squiggle = is_squiggle(b);
    if (!squiggle) return std::unexpected(std::move(squiggle).error());
    if (*squiggle) {
      carriers.squiggle = true;
      return carriers;
    }
  }
  return carriers;
}

std::expected<void, DoubleBondStereoError> update_double_bond_neighbors(
    WorkingTopology& topology, BondId bond, std::optional<std::span<const model::Point3D>> coordinates,
    std::vector<bool>& needs_direction, std::span<const uint32_t> neighbor_bond_counts,
    std::span<const std::pmr::vector<BondId>> follow_up_bonds, bool& stereo_changed) {
  // A conjugated chain is followed with an explicit stack, in the order a
  // depth-first visit of the follow-ups would take.
  // Both lists of a chain of a few dozen bonds fit in room held here.
  scratch::RunRoom<1024> room;
  // The lists draw on `room`, so they are declared after it and destroyed before it.
  std::pmr::vector<BondId> stack(room.resource());
  std::pmr::vector<BondId> follow_ups(room.resource());
  stack.assign(1, bond);
  while (!stack.empty()) {
    const BondId current = stack.back();
    stack.pop_back();
    follow_ups.clear();
    auto done = update_one(topology, current, coordinates, needs_direction, neighbor_bond_counts,
                           follow_up_bonds, stereo_changed, follow_ups);
    // An error stops the walk at once and leaves the directions written so far in `topology`.
    if (!done) return done;
    // Pushed in reverse so that the first follow-up is on top: for follow-ups 7 and 9 the stack
    // ends in 9, 7, and all that 7 leads to is done before 9.
    stack.insert(stack.end(), follow_ups.rbegin(), follow_ups.rend());
  }
  return {};
}

// True only for vectors pointing opposite ways to within about 2 degrees, as the cosine limit is
// that of roughly 178 degrees; two pointing the same way are not linear. A vector of nearly no
// length, as when atoms coincide, has no usable direction and counts as linear.
bool is_linear_arrangement(const model::Point3D& a, const model::Point3D& b) {
  const double squared = dot(a, a) * dot(b, b);
  if (squared < 1e-6) return true;
  return dot(a, b) < -0.999388 * std::sqrt(squared);
}

double dihedral_angle(const model::Point3D& p1, const model::Point3D& p2, const model::Point3D& p3,
                      const model::Point3D& p4) {
  const Point3D b1 = sub(p2, p1);
  const Point3D b2 = sub(p3, p2);
  const Point3D b3 = sub(p4, p3);
  // The angle between the normals of the planes p1-p2-p3 and p2-p3-p4 is the dihedral. With p1 and
  // p4 on the same side of the middle bond the normals are parallel and give 0; on opposite sides
  // they give pi.
  const Point3D n1 = cross(b1, b2);
  const Point3D n2 = cross(b2, b3);
  const double norms = std::sqrt(dot(n1, n1) * dot(n2, n2));
  // A degenerate plane gives no side; it reads as cis rather than NaN.
  if (norms == 0.0) return 0.0;
  const double cosine = dot(n1, n2) / norms;
  // Rounding can push the cosine just past 1 or -1, where `acos` would return NaN.
  if (cosine <= -1.0) return std::numbers::pi;
  if (cosine >= 1.0) return 0.0;
  return std::acos(cosine);
}

// `direction` is taken as seen from `atom`, which must be an end of the bond and is not checked.
// For a bond from 4 to 5 set from atom 5, EndUpRight without `reverse` is stored as EndDownRight.
// Both error tests come before the write, so a failure changes nothing.
std::expected<void, DoubleBondStereoError> set_direction_relative(std::span<model::Bond> bonds, BondId bond,
                                                                  AtomId atom, model::BondDirection direction,
                                                                  bool reverse) {
  if (!is_slash(direction)) return std::unexpected(DoubleBondStereoError::InvalidDirection{direction});
  if (bond.value >= bonds.size())
    return std::unexpected(DoubleBondStereoError::BondOutOfRange{bond, bonds.size()});
  model::Bond& b = bonds[bond.value];
  const BondDirection seen = reverse ? opposite_direction(direction) : direction;
  b.direction = b.begin == atom ? seen : opposite_direction(seen);
  return {};
}

}  // namespace brevantis::stereo::double_stereo
