#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>

#include "depict/layout_steps.hpp"

namespace brevantis::depict {

namespace {

// The placement chosen instead keeps atoms this far apart where it can.
constexpr double kClashDistance = 0.5;

// Bulges of the arcs tried for a bridge, as fractions of the distance
// between its two placed ends: from nearly straight across the ring to a
// little more than a half circle.
constexpr double kArcBulges[] = {0.1, 0.2, 0.3, 0.45, 0.6, 0.8, 1.0};

struct BridgeScore {
  // Atoms too close, and stereo double bonds drawn against their
  // configuration: each can lose stereo that only the drawing carries.
  size_t faults = 0;
  size_t crossings = 0;
  double density = 0.0;
  auto operator<=>(const BridgeScore&) const = default;
};

struct Bridge {
  size_t before;              // the placed ring atom before the new atoms
  size_t after;               // the placed ring atom after them
  std::vector<size_t> atoms;  // the new atoms, in ring order
};

// The one run of ring atoms the fragment does not hold, between two atoms it
// does; nothing when the ring has no such atoms or more than one run.
std::optional<Bridge> new_bridge(const EmbeddedFragment& fragment, std::span<const size_t> ring) {
  const size_t n = ring.size();
  size_t start = n;
  for (size_t k = 0; k < n; ++k) {
    if (fragment.holds(ring[k]) && !fragment.holds(ring[(k + 1) % n])) {
      if (start != n) return std::nullopt;
      start = k;
    }
  }
  if (start == n) return std::nullopt;
  Bridge bridge{ring[start], 0, {}};
  size_t k = (start + 1) % n;
  while (!fragment.holds(ring[k])) {
    bridge.atoms.push_back(ring[k]);
    k = (k + 1) % n;
  }
  bridge.after = ring[k];
  return bridge;
}

// `count` points spaced evenly on the circular arc from p to q whose
// highest point lies `bulge` to the left of p->q (to the right when
// negative), without its ends.
std::vector<Point2D> arc_points(Point2D p, Point2D q, size_t count, double bulge) {
  const Point2D chord = q - p;
  const double half = chord.length() / 2;
  const Point2D unit = chord * (1.0 / (2 * half));
  const Point2D left{-unit.y, unit.x};
  const double height = std::abs(bulge);
  const Point2D up = bulge > 0 ? left : left * -1.0;
  const double radius = (half * half + height * height) / (2 * height);
  const Point2D centre = (p + q) * 0.5 + up * (height - radius);
  const double sweep = 2 * std::atan2(half, radius - height);
  // Turning p about the centre towards the arc's highest point.
  const double turn = (p - centre).cross(up) > 0 ? 1.0 : -1.0;
  std::vector<Point2D> points;
  for (size_t i = 1; i <= count; ++i) {
    points.push_back(rotate_about(p, centre, turn * sweep * static_cast<double>(i) / static_cast<double>(count + 1)));
  }
  return points;
}

// Stereo double bonds at the bridge, all four of whose atoms are placed,
// that the positions draw against their configuration or do not tell.
size_t misdrawn_double_bonds(const EmbeddedFragment& fragment, const Bridge& bridge, const std::vector<Point2D>& at) {
  auto on_bridge = [&](size_t atom) {
    return std::find(bridge.atoms.begin(), bridge.atoms.end(), atom) != bridge.atoms.end();
  };
  auto position = [&](size_t atom) -> std::optional<Point2D> {
    const auto it = std::find(bridge.atoms.begin(), bridge.atoms.end(), atom);
    if (it != bridge.atoms.end()) return at[static_cast<size_t>(it - bridge.atoms.begin())];
    if (const auto record = fragment.atoms.find(atom); record != fragment.atoms.end()) return record->second.loc;
    return std::nullopt;
  };
  const model::TopologyBlock& t = fragment.topology();
  size_t count = 0;
  for (const model::Bond& bond : t.bonds()) {
    if (!is_configured_double_bond(bond)) continue;
    if (!on_bridge(bond.begin.value) && !on_bridge(bond.end.value) && !on_bridge(bond.stereo_atoms[0].value) &&
        !on_bridge(bond.stereo_atoms[1].value)) {
      continue;
    }
    if (double_bond_misdrawn(t, bond, position)) ++count;
  }
  return count;
}

BridgeScore score_bridge(const EmbeddedFragment& fragment, const Bridge& bridge, const std::vector<Point2D>& at) {
  BridgeScore score;
  score.faults = misdrawn_double_bonds(fragment, bridge, at);
  for (size_t i = 0; i < at.size(); ++i) {
    auto weigh = [&](Point2D other) {
      const double d_sq = (other - at[i]).length_sq();
      score.density += d_sq > 0.001 ? 1.0 / d_sq : 1000.0;
      if (d_sq < kClashDistance * kClashDistance) ++score.faults;
    };
    for (const auto& [atom, record] : fragment.atoms) weigh(record.loc);
    for (size_t j = 0; j < i; ++j) weigh(at[j]);
  }
  // The new bonds, from the atom before the bridge to the atom after it.
  std::vector<std::pair<size_t, Point2D>> chain{{bridge.before, fragment.atoms.at(bridge.before).loc}};
  for (size_t i = 0; i < at.size(); ++i) chain.emplace_back(bridge.atoms[i], at[i]);
  chain.emplace_back(bridge.after, fragment.atoms.at(bridge.after).loc);
  for (const model::Bond& bond : fragment.topology().bonds()) {
    const size_t u = bond.begin.value, v = bond.end.value;
    if (!fragment.holds(u) || !fragment.holds(v)) continue;
    const Point2D pu = fragment.atoms.at(u).loc, pv = fragment.atoms.at(v).loc;
    for (size_t s = 0; s + 1 < chain.size(); ++s) {
      const size_t a = chain[s].first, b = chain[s + 1].first;
      if (a == u || a == v || b == u || b == v) continue;
      if (segments_meet(chain[s].second, chain[s + 1].second, pu, pv)) ++score.crossings;
    }
  }
  return score;
}

}  // namespace

bool clear_bridge_of_placed_atoms(const EmbeddedFragment& fragment, EmbeddedFragment& piece,
                                  std::span<const size_t> ring, bool fused_on_bond) {
  const std::optional<Bridge> bridge = new_bridge(fragment, ring);
  if (!bridge) return false;
  std::vector<Point2D> current;
  for (const size_t atom : bridge->atoms) current.push_back(piece.atoms.at(atom).loc);
  const BridgeScore current_score = score_bridge(fragment, *bridge, current);
  if (current_score.faults == 0) return false;

  const Point2D p = fragment.atoms.at(bridge->before).loc, q = fragment.atoms.at(bridge->after).loc;
  const double span = (q - p).length();
  if (span < kClashDistance) return false;
  std::vector<std::vector<Point2D>> candidates;
  std::vector<Point2D> mirrored;
  for (const Point2D at : current) mirrored.push_back(reflect_point(at, p, q));
  candidates.push_back(std::move(mirrored));
  for (const double bulge : kArcBulges) {
    if (fused_on_bond) break;
    for (const double side : {1.0, -1.0}) candidates.push_back(arc_points(p, q, current.size(), side * bulge * span));
  }
  const std::vector<Point2D>* best = nullptr;
  BridgeScore best_score = current_score;
  for (const std::vector<Point2D>& candidate : candidates) {
    const BridgeScore score = score_bridge(fragment, *bridge, candidate);
    if (score < best_score) {
      best = &candidate;
      best_score = score;
    }
  }
  if (!best) return false;
  for (size_t i = 0; i < bridge->atoms.size(); ++i) piece.atoms.at(bridge->atoms[i]).loc = (*best)[i];
  return true;
}

}  // namespace brevantis::depict
