#include <algorithm>

#include "depict/layout_steps.hpp"

namespace brevantis::depict {

bool is_configured_double_bond(const model::Bond& bond) {
  return bond.order == model::BondOrder::Double && bond.stereo_atoms.size() == 2 &&
         model::states_configuration(bond.stereo);
}

bool double_bond_misdrawn(const model::TopologyBlock& topology, const model::Bond& bond,
                          const std::function<std::optional<Point2D>(size_t)>& position) {
  const size_t ends[] = {bond.begin.value, bond.end.value};
  const size_t marks[] = {bond.stereo_atoms[0].value, bond.stereo_atoms[1].value};
  const auto b = position(ends[0]), e = position(ends[1]);
  const auto s0 = position(marks[0]), s1 = position(marks[1]);
  if (!b || !e || !s0 || !s1) return false;
  const Point2D d = *e - *b;
  auto side = [&](Point2D p) { return d.cross(p - *b); };
  const bool same_side = bond.stereo == model::BondStereo::Z || bond.stereo == model::BondStereo::Cis;
  if ((side(*s0) * side(*s1) > 0) != same_side) return true;
  // The other neighbour of each end must lie across the bond from the
  // marked one, or the drawing tells nothing.
  for (size_t k = 0; k < 2; ++k) {
    const Point2D mark = k == 0 ? *s0 : *s1;
    for (const auto& entry : topology.adjacency().neighbors(ends[k])) {
      const size_t other = entry.neighbor.value;
      if (other == ends[1 - k] || other == marks[k]) continue;
      if (const auto p = position(other); p && side(*p) * side(mark) >= 0) return true;
    }
  }
  return false;
}

namespace {

// Bond directions whose unit vectors are closer (squared) than this are one
// direction to a reader of the drawing (about three degrees).
constexpr double kSameDirection = 0.003;

}  // namespace

size_t drawing_faults(const std::vector<EmbeddedFragment>& fragments) {
  if (fragments.empty()) return 0;
  const model::TopologyBlock& t = fragments.front().topology();
  // Every atom is held by the one fragment of its connected part, so its
  // neighbours share its fragment's frame.
  std::vector<std::optional<Point2D>> at(t.atom_count());
  size_t faults = 0;
  std::vector<Point2D> points;
  for (const EmbeddedFragment& fragment : fragments) {
    points.clear();
    for (const auto& [atom, record] : fragment.atoms) {
      points.push_back(record.loc);
      at[atom] = record.loc;
    }
    // A sweep along x: atoms of a drawing keep about a bond apart, so few
    // share a slab as narrow as the coincidence distance.
    std::sort(points.begin(), points.end(), [](Point2D a, Point2D b) { return a.x < b.x; });
    for (size_t i = 0; i < points.size(); ++i) {
      for (size_t j = i + 1; j < points.size() && points[j].x - points[i].x < kCoincidentDistance; ++j) {
        if ((points[i] - points[j]).length_sq() < kCoincidentDistance * kCoincidentDistance) ++faults;
      }
    }
  }
  std::vector<Point2D> directions;
  for (size_t atom = 0; atom < at.size(); ++atom) {
    if (!at[atom]) continue;
    directions.clear();
    for (const auto& entry : t.adjacency().neighbors(atom)) {
      const auto& other = at[entry.neighbor.value];
      if (!other) continue;
      const Point2D d = *other - *at[atom];
      if (d.length_sq() == 0.0) continue;
      const Point2D unit = d * (1.0 / d.length());
      for (const Point2D seen : directions) {
        if ((seen - unit).length_sq() < kSameDirection) ++faults;
      }
      directions.push_back(unit);
    }
  }
  const auto position = [&](size_t atom) { return at[atom]; };
  for (const model::Bond& bond : t.bonds()) {
    if (is_configured_double_bond(bond) && double_bond_misdrawn(t, bond, position)) ++faults;
  }
  return faults;
}

bool mend_ring_double_bonds(EmbeddedFragment& fragment) {
  bool turned = false;
  const model::TopologyBlock& t = fragment.topology();
  auto position = [&](size_t atom) -> std::optional<Point2D> {
    if (const auto record = fragment.atoms.find(atom); record != fragment.atoms.end()) return record->second.loc;
    return std::nullopt;
  };
  auto clear_of_others = [&](size_t moved, Point2D at) {
    return std::none_of(fragment.atoms.begin(), fragment.atoms.end(), [&](const auto& entry) {
      return entry.first != moved && (entry.second.loc - at).length() < 0.5;
    });
  };
  for (size_t bond_index = 0; bond_index < t.bond_count(); ++bond_index) {
    const model::Bond& bond = t.bonds()[bond_index];
    if (!is_configured_double_bond(bond) || !fragment.mol->is_ring_bond(bond_index)) continue;
    if (!double_bond_misdrawn(t, bond, position)) continue;
    // An end with no neighbour but its two ring neighbours is mirrored
    // across the line through them: its bonds keep their lengths and the
    // bond turns to the other configuration.
    for (const size_t end : {bond.begin.value, bond.end.value}) {
      const auto row = t.adjacency().neighbors(end);
      if (row.size() != 2 || !fragment.holds(row[0].neighbor.value) || !fragment.holds(row[1].neighbor.value)) {
        continue;
      }
      EmbeddedAtom& record = fragment.atoms.at(end);
      const Point2D before = record.loc;
      const Point2D after = reflect_point(before, fragment.atoms.at(row[0].neighbor.value).loc,
                                          fragment.atoms.at(row[1].neighbor.value).loc);
      if (!clear_of_others(end, after)) continue;
      record.loc = after;
      if (!double_bond_misdrawn(t, bond, position)) {
        turned = true;
        break;
      }
      record.loc = before;
    }
  }
  return turned;
}

}  // namespace brevantis::depict
