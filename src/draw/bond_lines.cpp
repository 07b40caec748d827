/*
 * Turns the bonds of a topology into lines, wedges and arrows in the DrawState. draw_bond_lines
 * empties the earlier output and runs a BondDrawer, which first measures the mean bond length,
 * then draws the bonds in order, and last moves some line ends to meet solid wedges. Each shape
 * goes into its own vector, while draw_order records its kind and index, so the vectors and
 * draw_order must grow together. Atom positions and labels must be in the state beforehand, since
 * everything here indexes them by atom.
 */
#include "draw/bond_lines.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "strings/utf8.hpp"

namespace brevantis::draw {
namespace {

using model::BondOrder;

// Unit vector a quarter turn from v, mapping (x, y) to (-y, x): (3, 4) gives (-0.8, 0.6). A length
// under 1e-8 gives the default point rather than a division by nearly zero.
Point2D perp(Point2D v) {
  const double len = v.length();
  if (len < 1e-8) return {};
  return Point2D{-v.y, v.x} * (1.0 / len);
}

Point2D unit(Point2D v) {
  const double len = v.length();
  if (len < 1e-16) return {};
  return v * (1.0 / len);
}

// For a double bond's finished lines, `from` is the begin atom's side and `to` the end atom's;
// new_line relies on that to put the colours at the right ends.
struct Line {
  Point2D from, to;
};

// Holds references to the state and topology and a pointer to the ring data, so all three must
// outlive it. `rings` may be null; ring bonds are then placed by their neighbours alone.
class BondDrawer {
 public:
  BondDrawer(DrawState& state, const model::TopologyBlock& topology, const rings::RingInfo* rings)
      : s_(state), t_(topology), rings_(rings), degree_(topology.atom_count(), 0) {
    // Each bond counts once for both of its atoms, so a degree of 1 marks a terminal atom. Bonds
    // later skipped as too short are counted too.
    for (const model::Bond& b : t_.bonds()) {
      ++degree_[b.begin.value];
      ++degree_[b.end.value];
    }
  }

  void run() {
    double total = 0.0;
    for (const model::Bond& b : t_.bonds()) total += (pos(b.end.value) - pos(b.begin.value)).length();
    // Without bonds there is no mean to divide by; the state keeps the mean length of 0 that
    // draw_bond_lines set.
    if (t_.bond_count() == 0) return;
    s_.mean_bond_length = total / static_cast<double>(t_.bond_count());
    // The gap between parallel lines: a mean length of 1.5 and a fraction of 0.1 give 0.15. It is
    // computed once, so wedge() can change mean_bond_length for a moment without affecting it.
    off_ = s_.mean_bond_length * s_.bond_offset_fraction;
    debug_ = debug_bond_index();
    for (const model::Bond& b : t_.bonds()) draw_bond(b);
    // Has to follow the loop, because a wedge may meet a bond that comes later in the list and
    // whose line does not exist until then.
    wedge_joins();
  }

 private:
  DrawState& s_;
  const model::TopologyBlock& t_;
  const rings::RingInfo* rings_;
  std::vector<size_t> degree_;
  double off_ = 0.0;
  // BREVAN_DEBUG_BOND as read for this drawing, and whether it names the
  // bond being drawn.
  std::optional<uint64_t> debug_;
  // Narrower than debug_: the label cuts are traced for all bonds once the variable holds a
  // number, while messages behind this flag concern the named bond only.
  bool traced_ = false;

  // Callers test `traced_` first, so that nothing is formatted otherwise.
  static void trace(const std::string& line) { write_trace("BREVAN_DEBUG_BOND " + line); }

  Point2D pos(size_t atom) const { return s_.at_cds[atom]; }
  bool labelled(size_t atom) const { return s_.atom_labels[atom].has_value(); }
  DrawColour colour(size_t atom) const { return atom_colour(t_, atom); }

  std::optional<size_t> nth(size_t a, size_t b, size_t k) const { return nth_other_neighbor(t_, a, b, k); }

  const model::Bond* bond_between(size_t a, size_t b) const {
    for (const model::Bond& bond : t_.bonds()) {
      if ((bond.begin.value == a && bond.end.value == b) || (bond.begin.value == b && bond.end.value == a)) {
        return &bond;
      }
    }
    return nullptr;
  }

  // Splits the line at its midpoint when the colours differ, so one call may add two entries with
  // the same bond and atoms. From (0, 0) to (2, 0), c1 covers x from 0 to 1 and c2 from 1 to 2.
  void new_line(const DrawColour& c1, const DrawColour& c2, size_t atom1, size_t atom2, size_t bond,
                Point2D from, Point2D to, const std::vector<double>& dash) {
    auto push = [&](Point2D a, Point2D b, const DrawColour& c) {
      if (traced_)
        trace(fmt::format("line bond={} from={} to={} colour=({},{},{},{}) atoms={},{}\n", bond,
                          trace_point(a), trace_point(b), c.r, c.g, c.b, c.a, atom1, atom2));
      BondLine line;
      line.dash = dash;
      line.begin = a;
      line.end = b;
      line.colour = c;
      line.width = s_.bond_line_width;
      line.atom1 = atom1;
      line.atom2 = atom2;
      line.bond = bond;
      line.scale_width = s_.scale_line_widths;
      // The index is the size before the push, so draw_order and solid_lines must be filled before
      // lines grows. Dashed lines stay out of solid_lines, which keeps wedge_joins from moving
      // them.
      s_.draw_order.push_back({DrawKind::Line, s_.lines.size()});
      if (dash.empty()) s_.solid_lines.push_back(s_.lines.size());
      s_.lines.push_back(std::move(line));
    };
    if (c1 == c2) {
      push(from, to, c1);
    } else {
      const Point2D mid = (from + to) * 0.5;
      push(from, mid, c1);
      push(mid, to, c2);
    }
  }

  void draw_bond(const model::Bond& bond) {
    const size_t begin = bond.begin.value, end = bond.end.value;
    // Atoms closer than 0.01 have no usable direction, so nothing is drawn; such a double bond is
    // not entered in double_bonds either.
    if ((pos(end) - pos(begin)).length_sq() < 1e-4) return;
    traced_ = debug_ && *debug_ == bond.id.value;
    const int code = static_cast<int>(bond.order);
    switch (code) {
      case 0:
      case 14:
        return dashed(bond);
      case 1:
        if (bond.direction == model::BondDirection::BeginWedge ||
            bond.direction == model::BondDirection::BeginDash) {
          return wedge(bond);
        }
        return plain(bond);
      case 2:
        // Recorded for this order only; case 12 shares the drawing routine but leaves double_bonds
        // alone.
        s_.double_bonds.emplace_back(begin, end);
        return double_bond(bond, false);
      case 3:
        return triple(bond);
      case 12:
        return double_bond(bond, true);
      case 16:
      case 17:
      case 18:
      case 19:
        return dative(bond);
      default:
        return plain(bond);
    }
  }

  void plain(const model::Bond& bond) {
    const size_t begin = bond.begin.value, end = bond.end.value;
    const auto [b, e] = adjust_bond_ends_for_labels(s_, begin, end, debug_.has_value());
    new_line(colour(begin), colour(end), begin, end, bond.id.value, b, e, {});
  }

  // Fills in the line itself instead of calling new_line, because it uses one fixed grey whatever
  // the atoms' colours are. It is not listed in solid_lines.
  void dashed(const model::Bond& bond) {
    const size_t begin = bond.begin.value, end = bond.end.value;
    const auto [b, e] = adjust_bond_ends_for_labels(s_, begin, end, debug_.has_value());
    BondLine line;
    line.dash = {2.0, 2.0};
    line.begin = b;
    line.end = e;
    line.colour = {0.5, 0.5, 0.5, 1.0};
    line.width = s_.bond_line_width;
    line.atom1 = begin;
    line.atom2 = end;
    line.bond = bond.id.value;
    line.scale_width = s_.scale_line_widths;
    s_.draw_order.push_back({DrawKind::Line, s_.lines.size()});
    s_.lines.push_back(std::move(line));
  }

  void dative(const model::Bond& bond) {
    const size_t begin = bond.begin.value, end = bond.end.value;
    const auto [b, e] = adjust_bond_ends_for_labels(s_, begin, end, debug_.has_value());
    const Point2D m = (b + e) * 0.5;
    new_line(colour(begin), colour(end), begin, end, bond.id.value, b, m, {});
    const double len = (e - b).length();
    // The head size below divides by len. When the ends coincide, the first half has already been
    // added and only the arrow is left out.
    if (len <= 1e-12) return;
    ArrowShape arrow;
    arrow.from = m;
    arrow.to = e;
    arrow.colour = colour(end);
    arrow.width = s_.bond_line_width;
    arrow.head_fraction = 2 * off_ / len;
    arrow.head_angle = std::numbers::pi / 12;
    arrow.atom1 = begin;
    arrow.atom2 = end;
    arrow.bond = bond.id.value;
    arrow.scale_width = s_.scale_line_widths;
    s_.draw_order.push_back({DrawKind::Arrow, s_.arrows.size()});
    s_.arrows.push_back(arrow);
  }

  void triple(const model::Bond& bond) {
    const size_t begin = bond.begin.value, end = bond.end.value;
    const auto [b, e] = adjust_bond_ends_for_labels(s_, begin, end, debug_.has_value());
    const DrawColour c1 = colour(begin), c2 = colour(end);
    // The side lines lie a full off_ from the middle one, unlike a centred double bond, whose two
    // lines lie half of off_ from the axis. All three have the same length.
    const Point2D n = perp(b - e) * off_;
    new_line(c1, c2, begin, end, bond.id.value, b, e, {});
    new_line(c1, c2, begin, end, bond.id.value, b + n, e + n, {});
    new_line(c1, c2, begin, end, bond.id.value, b - n, e - n, {});
  }

  void wedge(const model::Bond& bond) {
    const size_t begin = bond.begin.value, end = bond.end.value;
    const bool any_label = labelled(begin) || labelled(end);
    // A wedge keeps twice the usual distance from a label.
    const double saved = s_.mean_bond_length;
    // adjust_bond_ends_for_labels derives its margin from mean_bond_length, so doubling the field
    // raises the margin from 0.033 to 0.066 of the mean. It must be put back straight after the
    // call, since later bonds read it too.
    if (any_label) s_.mean_bond_length = 2 * saved;
    const auto [b, e] = adjust_bond_ends_for_labels(s_, begin, end, debug_.has_value());
    s_.mean_bond_length = saved;
    const Point2D tip = b;
    // Taken from the atom positions rather than from b and e, so cutting the ends at labels cannot
    // change the wedge's direction.
    const Point2D n = perp(pos(begin) - pos(end));
    Point2D p1 = e + n * (off_ / 2), p2 = e - n * (off_ / 2);
    // The corners before widening. meet() moves a corner only along its line from the tip, so the
    // halfway points taken from q1 and q2 still lie on the wedge's edges.
    const Point2D q1 = p1, q2 = p2;
    const DrawColour c1 = colour(begin), c2 = colour(end);
    WedgeShape shape;
    shape.colour1 = c1;
    shape.colour2 = c2;
    // Thin lines keep their width and others are halved: 0.8 stays 0.8, while 2 becomes 1.
    shape.width = s_.bond_line_width < 1.0 ? s_.bond_line_width : s_.bond_line_width / 2;
    shape.atom1 = begin;
    shape.atom2 = end;
    shape.bond = bond.id.value;
    shape.hashed = bond.direction == model::BondDirection::BeginDash;
    shape.end_has_other_bonds = degree_[end] >= 2;
    std::vector<Point2D> dirs;
    if (shape.hashed) {
      shape.points = {tip, p1, p2};
    } else {
      if (!labelled(end) && degree_[end] >= 2) dirs = widen_directions(begin, end, e, p1);
      if (!dirs.empty()) {
        auto meet = [&](Point2D& corner, Point2D d) {
          // The edge is extended to twice its length and crossed with a segment reaching one unit
          // either way from e along the neighbouring bond. Without a crossing the corner stays
          // where it was.
          if (auto hit = segments_cross(tip, tip + (corner - tip) * 2.0, e - d, e + d)) corner = *hit;
        };
        meet(p1, dirs[0]);
        meet(p2, dirs.size() == 2 ? dirs[1] : dirs[0]);
      }
      const bool two = dirs.size() == 2;
      if (c1 == c2) {
        // Points are read in threes as triangles. With two directions the wide end is bent at e,
        // so the wedge becomes the two triangles tip-p1-e and tip-e-p2.
        shape.points = two ? std::vector<Point2D>{tip, p1, e, tip, e, p2} : std::vector<Point2D>{tip, p1, p2};
      } else {
        const Point2D m1 = (tip + q1) * 0.5, m2 = (tip + q2) * 0.5;
        // With two colours the first triangle is the tip half up to m1 and m2, and the others fill
        // the wide half. This gives 9 points, or 12 with two directions; wedge_joins depends on
        // the order of the 9.
        shape.points = {tip, m1, m2};
        if (two) {
          shape.points.insert(shape.points.end(), {m1, p1, e, e, m2, m1, e, p2, m2});
        } else {
          shape.points.insert(shape.points.end(), {m1, p2, p1, m1, m2, p2});
        }
      }
    }
    s_.draw_order.push_back({DrawKind::Wedge, s_.wedges.size()});
    s_.wedges.push_back(std::move(shape));
  }

  // The directions of the other bonds at a wedge's wide end that the wedge
  // widens to meet: none, one, or the two that span the widest angle.
  std::vector<Point2D> widen_directions(size_t begin, size_t end, Point2D e, Point2D p1) const {
    std::vector<Point2D> dirs;
    for (size_t k = 0; k + 1 < degree_[end]; ++k) {
      const auto other = nth(end, begin, k);
      if (!other) continue;
      const model::Bond* joining = bond_between(end, *other);
      if (joining == nullptr) continue;
      if (joining->order == BondOrder::Triple) continue;
      // A double bond to a terminal atom does not shape the wide end when that end has three or
      // more bonds.
      if (joining->order == BondOrder::Double && degree_[end] >= 3 && degree_[*other] == 1) continue;
      dirs.push_back(unit(pos(*other) - pos(end)));
    }
    if (dirs.size() > 2) {
      size_t bi = 0, bj = 1;
      double best = -1.0;
      for (size_t i = 0; i < dirs.size(); ++i) {
        for (size_t j = i + 1; j < dirs.size(); ++j) {
          // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos
          // gives NaN and the comparison below would fail.
          const double angle = std::acos(std::clamp(dirs[i].dot(dirs[j]), -1.0, 1.0));
          if (angle > best) {
            best = angle;
            bi = i;
            bj = j;
          }
        }
      }
      dirs = {dirs[bi], dirs[bj]};
    }
    if (dirs.size() == 2) {
      const Point2D u = unit(p1 - e);
      // wedge() pairs dirs[0] with p1 and dirs[1] with p2, so the direction leaning more towards
      // p1 must come first, or the edges would be cut by the wrong bonds.
      if (dirs[1].dot(u) > dirs[0].dot(u)) std::swap(dirs[0], dirs[1]);
    }
    return dirs;
  }

  // Finds where the offset line of a double bond ends at `atom`: on the bisector between nbr and
  // partner if the atom is unlabelled, otherwise squarely beside it. With the atom at (0, 0),
  // partner at (1.5, 0), nbr 120 degrees away above and x = 0.15, the bisector is (0.5, 0.866) and
  // the end is about (0.087, 0.15). A negative x puts the line on the side away from the bisector.
  Point2D double_bond_end(size_t nbr, size_t atom, size_t partner, bool unlabelled, double x) const {
    const Point2D a = pos(atom);
    const Point2D vn = pos(nbr) - a, vp = pos(partner) - a;
    const Point2D n = perp(unit(vp));
    auto outcome = [&](const char* kind, Point2D p) {
      if (debug_) {
        write_trace(
            fmt::format("BREVAN_DEBUG_BOND double_bond_end atom={} nbr={} partner={} outcome={} point={}\n",
                        atom, nbr, partner, kind, trace_point(p)));
      }
      return p;
    };
    Point2D s = unit(vn) + unit(vp);
    // Opposite unit vectors cancel out and leave no bisector, so the side is fixed by the sign of
    // x alone.
    if (s.length() < 1e-16) return outcome("colinear", a - n * x);
    s = unit(s);
    const Point2D l = n.dot(s) >= 0 ? n * x : n * -x;
    const Point2D r = a + l;
    if (unlabelled) {
      if (auto hit = segments_cross(a, a + s, r, r + vp)) return outcome("trunc_hit", *hit);
    }
    return outcome("fallback", r);
  }

  // Starts at 1 because the caller has already used neighbour 0. Neighbours within about 0.8
  // degrees of the bond's axis are passed over, as they show no side; if all of them are, the
  // result is neighbour 1.
  std::optional<size_t> next_non_collinear_neighbor(size_t a, size_t b) const {
    for (size_t k = 1; k < degree_[a]; ++k) {
      const auto n = nth(a, b, k);
      if (!n) break;
      const Point2D v1 = unit(pos(a) - pos(*n)), v2 = unit(pos(b) - pos(a));
      const bool straight = std::abs(1.0 - std::abs(v1.dot(v2))) < 1e-4;
      if (!straight || k + 1 == degree_[a]) return n;
    }
    return nth(a, b, 1);
  }

  Line inner_double_bond_line(size_t i, size_t j) const {
    const auto h = nth(i, j, 0), m = nth(j, i, 0);
    if (!h || !m) return {pos(i), pos(j)};
    // A negative dot product means that the first neighbours of i and j point to opposite sides.
    // For a 120 degree zigzag with unit bonds it is -1, and with both on one side 0.5.
    const bool flipped = (pos(*m) - pos(j)).dot(pos(*h) - pos(i)) < 0;
    const size_t di = degree_[i], dj = degree_[j];
    if (di < 2 || dj < 2) return {pos(i), pos(j)};
    Point2D e = double_bond_end(*h, i, j, !labelled(i), off_);
    if (di >= 3 && flipped) {
      if (auto h2 = next_non_collinear_neighbor(i, j)) e = double_bond_end(*h2, i, j, !labelled(i), off_);
    }
    Point2D f;
    if (dj == 2) {
      if (flipped) {
        // j has no second neighbour to try. If i has none either, e already lies on h's side, and
        // this offsets j squarely to that same side.
        const Point2D pj = perp(pos(j) - pos(i));
        const double sigma = (pos(*h) - pos(i)).dot(pj) < 0 ? -1.0 : 1.0;
        f = pos(j) + pj * (off_ * sigma);
      } else {
        f = double_bond_end(*m, j, i, !labelled(j), off_);
      }
    } else {
      size_t mm = *m;
      if (flipped) {
        if (auto m2 = next_non_collinear_neighbor(j, i)) mm = *m2;
      }
      f = double_bond_end(mm, j, i, !labelled(j), off_);
    }
    return {e, f};
  }

  // Both lines of a double bond at a terminal atom (or between two labelled
  // atoms), each running from the begin atom's side to the end atom's.
  std::pair<Line, Line> terminal_double_bond_lines(size_t begin, size_t end) {
    const bool end_terminal = degree_[begin] >= 2 && degree_[end] == 1;
    // t is the terminal atom and n the one it hangs on. For two labelled atoms inside a chain, t
    // is simply begin, and the labelled(n) branch below handles them.
    const size_t t = end_terminal ? end : begin;
    const size_t n = end_terminal ? begin : end;
    const Point2D v = pos(t) - pos(n);
    Line first, second;
    const auto other = nth(n, t, 0);
    if (labelled(n) || (degree_[n] <= 2 && !other)) {
      // Half the offset on each side keeps the pair centred on the bond, with a total gap of off_.
      const Point2D h = perp(v) * (off_ / 2);
      first = {pos(t) + h, pos(n) + h};
      second = {pos(t) - h, pos(n) - h};
    } else if (degree_[n] <= 2) {
      Point2D u = perp(v);
      // Turns u towards n's other neighbour, so the second line lies inside the angle of the two
      // bonds.
      if ((pos(*other) - pos(n)).dot(perp(v)) < 0) u = u * -1.0;
      first = {pos(t), pos(n)};
      const Point2D p = pos(t) + u * off_;
      Point2D w = double_bond_end(t, n, *other, true, off_);
      const double cosine = unit(w - p).dot(unit(pos(n) - pos(t)));
      // If the line from p to w is not parallel to the bond, w landed on the other side from p, so
      // the end is computed again with the offset reversed.
      if (std::abs(cosine) < 0.9999) w = double_bond_end(t, n, *other, true, -off_);
      second = {p, w};
      if (s_.atom_labels[t]) {
        const Point2D from = s_.atom_labels[t]->position;
        // One line runs on the bond and the other a full off_ beside it, so half of off_ centres
        // the label between them. Only the label moves; the atom's own position stays.
        s_.atom_labels[t]->position = from + u * (off_ / 2);
        if (t == 59 && debug_svg_row_enabled(142)) {
          write_trace(fmt::format("BREVAN_ROW142_LABEL_SHIFT atom={} from={} to={}\n", t, trace_point(from),
                                  trace_point(s_.atom_labels[t]->position)));
        }
      }
    } else {
      const Point2D h = perp(v) * (off_ / 2);
      const Point2D dir = unit(pos(n) - pos(t));
      // Twice the bond length lets each line run past n and reach the other bonds there. Every hit
      // shortens it, so later bonds are tested against what is left: a bond of 1.5 starts with
      // lines of 3.
      const double len = 2 * (pos(n) - pos(t)).length();
      Line lines[2] = {{pos(t) + h, pos(t) + h + dir * len}, {pos(t) - h, pos(t) - h + dir * len}};
      for (const model::Bond& b : t_.bonds()) {
        if (b.begin.value != n && b.end.value != n) continue;
        const size_t o = b.begin.value == n ? b.end.value : b.begin.value;
        for (Line& l : lines) {
          if (auto hit = segments_cross(l.from, l.to, pos(n), pos(o))) l.to = *hit;
        }
      }
      first = lines[0];
      second = lines[1];
    }
    // The lines were built from t towards n. If t is the end atom they are turned round, otherwise
    // the two colours would land at the wrong atoms.
    if (t != begin) {
      std::swap(first.from, first.to);
      std::swap(second.from, second.to);
    }
    return {first, second};
  }

  // Gives the second line on the inner side of a ring, or nothing when there is no ring data or
  // the bond is in no ring; double_bond then chooses another way.
  std::optional<Line> ring_inner_line(const model::Bond& bond) const {
    const size_t id = bond.id.value;
    if (rings_ == nullptr || !rings_->initialized || id >= rings_->bond_members.size()) return std::nullopt;
    const auto members = rings_->bond_members[id];
    if (members.empty()) return std::nullopt;
    size_t ring = members.back();
    if (members.size() > 1) {
      for (size_t r : members) {
        const auto ring_bonds = rings_->bond_rings[r];
        // A bond shared by rings takes the first ring whose bonds all have its own aromatic flag,
        // so an aromatic bond between an aromatic and a saturated ring gets its line inside the
        // aromatic one. If no ring matches, the last one stays. Bond numbers in the ring data must
        // be positions in bonds().
        const bool same = std::all_of(ring_bonds.begin(), ring_bonds.end(), [&](size_t b) {
          return t_.bonds()[b].is_aromatic == bond.is_aromatic;
        });
        if (same) {
          ring = r;
          break;
        }
      }
    }
    const auto ring_bonds = rings_->bond_rings[ring];
    auto in_ring = [&](size_t b) {
      return std::find(ring_bonds.begin(), ring_bonds.end(), b) != ring_bonds.end();
    };
    auto ring_neighbour = [&](size_t atom) -> std::optional<size_t> {
      for (const model::Bond& b : t_.bonds()) {
        if (b.id.value == id || !in_ring(b.id.value)) continue;
        if (b.begin.value == atom) return b.end.value;
        if (b.end.value == atom) return b.begin.value;
      }
      return std::nullopt;
    };
    const size_t begin = bond.begin.value, end = bond.end.value;
    const auto nb = ring_neighbour(begin), ne = ring_neighbour(end);
    // In a regular hexagon the two ring neighbours lean to the same side and the product is
    // positive. A negative one means the ring bends away at one end, so no common inner side is
    // assumed.
    const bool inside = nb && ne && (pos(*ne) - pos(end)).dot(pos(*nb) - pos(begin)) >= 0;
    if (traced_)
      trace(fmt::format("bond_inside_ring bond={} ring={} nb={} ne={} inside={}\n", id, ring,
                        nb ? std::to_string(*nb) : "none", ne ? std::to_string(*ne) : "none", inside));
    if (!inside) return inner_double_bond_line(begin, end);
    return Line{double_bond_end(*nb, begin, end, !labelled(begin), off_),
                double_bond_end(*ne, end, begin, !labelled(end), off_)};
  }

  void double_bond(const model::Bond& bond, bool aromatic) {
    const size_t begin = bond.begin.value, end = bond.end.value;
    const DrawColour c1 = colour(begin), c2 = colour(end);
    const auto [b, e] = adjust_bond_ends_for_labels(s_, begin, end, debug_.has_value());
    const Point2D saved_b = s_.at_cds[begin], saved_e = s_.at_cds[end];
    // The helpers below read positions through pos(), so the shortened ends stand in for the atoms
    // while the lines are worked out. Any new return before the restore would leave the atoms
    // moved.
    s_.at_cds[begin] = b;
    s_.at_cds[end] = e;
    if (traced_)
      trace(fmt::format("make_double_bond_lines bond={} begin={} end={} at={} {} adjusted={} {}\n",
                        bond.id.value, begin, end, trace_point(saved_b), trace_point(saved_e), trace_point(b),
                        trace_point(e)));
    Line line1, line2;
    const bool centred = is_linear_atom(t_, s_.at_cds, begin) || is_linear_atom(t_, s_.at_cds, end) ||
                         (degree_[begin] == 1 && degree_[end] == 1);
    if (centred) {
      const Point2D h = perp(b - e) * (off_ / 2);
      line1 = {b + h, e + h};
      line2 = {b - h, e - h};
      if (traced_)
        trace(fmt::format("calc_double_bond_lines bond={} points={} {} {} {}\n", bond.id.value,
                          trace_point(line1.from), trace_point(line1.to), trace_point(line2.from),
                          trace_point(line2.to)));
    } else {
      Line ab, cd;
      if (degree_[begin] == 1 || degree_[end] == 1) {
        std::tie(ab, cd) = terminal_double_bond_lines(begin, end);
      } else {
        ab = {b, e};
        if (auto inner = ring_inner_line(bond)) {
          cd = *inner;
        } else if (!labelled(begin) || !labelled(end)) {
          cd = inner_double_bond_line(begin, end);
        } else {
          std::tie(ab, cd) = terminal_double_bond_lines(begin, end);
        }
      }
      const bool parallel = std::abs(1.0 - std::abs(unit(ab.to - ab.from).dot(unit(cd.to - cd.from)))) < 1e-4;
      const bool crossed =
          bond.direction == model::BondDirection::EitherDouble || bond.stereo == model::BondStereo::Any;
      // Lines that are not parallel have their begin points exchanged, which
      // uncrosses them; the crossed style exchanges them (again).
      if (parallel == crossed) {
        line1 = {cd.from, ab.to};
        line2 = {ab.from, cd.to};
      } else {
        line1 = ab;
        line2 = cd;
      }
    }
    s_.at_cds[begin] = saved_b;
    s_.at_cds[end] = saved_e;
    const size_t id = bond.id.value;
    new_line(c1, c2, begin, end, id, line1.from, line1.to, {});
    if (aromatic) {
      // The dash pattern also keeps this line out of solid_lines, so only the first line of the
      // pair can be joined to a wedge.
      new_line(c1, c2, begin, end, id, line2.from, line2.to, {6.0, 4.0});
      return;
    }
    const double l1 = (line1.to - line1.from).length_sq(), l2 = (line2.to - line2.from).length_sq();
    if ((degree_[begin] == 1 || degree_[end] == 1) && !(c1 == c2) && std::abs(l1 - l2) > 0.01) {
      // The second line changes colour at half the first line's length from the terminal atom, so
      // both changes sit side by side. With lengths 1.5 and 1.4 that is 0.75 along, not 0.7.
      const double half = std::sqrt(l1) / 2;
      const Point2D along = unit(line2.to - line2.from);
      const Point2D m = degree_[begin] == 1 ? line2.from + along * half : line2.to - along * half;
      new_line(c1, c1, begin, end, id, line2.from, m, {});
      new_line(c2, c2, begin, end, id, m, line2.to, {});
    } else {
      new_line(c1, c2, begin, end, id, line2.from, line2.to, {});
    }
  }

  // A solid wedge whose wide end meets one other bond: that bond's line is
  // carried to the wedge's far corner so the two outlines join.
  void wedge_joins() {
    for (const model::Bond& bw : t_.bonds()) {
      if (bw.direction != model::BondDirection::BeginWedge) continue;
      const size_t e = bw.end.value;
      if (labelled(e) || degree_[e] != 2) continue;
      const auto n = nth(e, bw.begin.value, 0);
      if (!n) continue;
      const model::Bond* b2 = bond_between(e, *n);
      if (b2 == nullptr || b2->order == BondOrder::Triple) continue;
      const double along =
          unit(pos(bw.begin.value) - pos(e)).dot(unit(pos(b2->begin.value) - pos(b2->end.value)));
      if (std::abs(1.0 - along) < 0.001) continue;
      const WedgeShape* wedge = nullptr;
      for (const WedgeShape& w : s_.wedges) {
        if (w.bond == bw.id.value) {
          wedge = &w;
          break;
        }
      }
      // No wedge exists if the bond was too short to draw or its order led to another shape.
      if (wedge == nullptr) continue;
      Point2D c1, c2;
      // These are the corner positions of the outlines built in wedge(): p1 and p2 among 3 points,
      // p2 and p1 among 9. With two bonds at e there is at most one widening direction, so the
      // longer outlines do not arise here.
      if (wedge->points.size() == 3) {
        c1 = wedge->points[1];
        c2 = wedge->points[2];
      } else if (wedge->points.size() == 9) {
        c1 = wedge->points[4];
        c2 = wedge->points[5];
      } else {
        continue;
      }
      Point2D* best = nullptr;
      // A squared distance: a line end one unit or more from the atom is never taken as the one to
      // move.
      double best_d = 1.0;
      for (size_t index : s_.solid_lines) {
        BondLine& line = s_.lines[index];
        if (line.bond != b2->id.value) continue;
        for (Point2D* p : {&line.begin, &line.end}) {
          const double d = (*p - pos(e)).length_sq();
          if (d < best_d) {
            best_d = d;
            best = p;
          }
        }
      }
      if (best == nullptr) continue;
      // The corner farther from the neighbour is chosen, so the line runs across the whole wide
      // end of the wedge.
      const Point2D pn = pos(*n);
      *best = (c2 - pn).length_sq() > (c1 - pn).length_sq() ? c2 : c1;
    }
  }
};

}  // namespace

// Counts a's neighbours from 0 in bond order, leaving out b. With bonds 1-0, 1-2 and 1-3, a = 1
// and b = 0, k = 0 gives 2, k = 1 gives 3 and k = 2 gives nothing.
std::optional<size_t> nth_other_neighbor(const model::TopologyBlock& topology, size_t a, size_t b, size_t k) {
  for (const model::Bond& bond : topology.bonds()) {
    size_t other;
    if (bond.begin.value == a) {
      other = bond.end.value;
    } else if (bond.end.value == a) {
      other = bond.begin.value;
    } else {
      continue;
    }
    if (other == b) continue;
    if (k == 0) return other;
    --k;
  }
  return std::nullopt;
}

std::optional<uint64_t> debug_bond_index() {
  const char* value = std::getenv("BREVAN_DEBUG_BOND");
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  if (!strings::is_valid_utf8(text)) return std::nullopt;
  // from_chars accepts no plus sign, so one is removed first: "+7" reads as 7.
  if (text.starts_with('+')) text.remove_prefix(1);
  uint64_t parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be one number that fits; "7x", "-1", a lone "+" and an overflowing value
  // all count as unset.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return parsed;
}

// Empties all the output together, because draw_order and solid_lines hold indices into the other
// vectors and would point at wrong entries if one of them were kept.
void draw_bond_lines(DrawState& state, const model::TopologyBlock& topology, const rings::RingInfo* rings) {
  state.lines.clear();
  state.wedges.clear();
  state.arrows.clear();
  state.solid_lines.clear();
  state.double_bonds.clear();
  state.draw_order.clear();
  state.mean_bond_length = 0.0;
  BondDrawer(state, topology, rings).run();
}

}  // namespace brevantis::draw
