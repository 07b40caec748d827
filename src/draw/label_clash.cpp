/*
 * Finds atom labels whose character boxes overlap and turns one of each such pair to another side
 * of its atom. The pass works on DrawState in place: it visits label pairs once, tests them box by
 * box, and hands a clashing label to a routine that tries other orientations against the labels,
 * lines, wedges and shapes held in the state. Those items must therefore be in the state before
 * the pass runs. The starting orientation is worked out separately, from the bond directions
 * alone.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "draw/draw_pass.hpp"

namespace brevantis::draw {
namespace {

// An axis-aligned box held as centre and half extents; points on its edges count as inside.
struct Box {
  Point2D centre;
  double hw = 0.0, hh = 0.0;
  bool contains(Point2D p) const {
    return p.x >= centre.x - hw && p.x <= centre.x + hw && p.y >= centre.y - hh && p.y <= centre.y + hh;
  }
};

// The centre of a StringRect is relative to its label, so the label position is added, and the
// full width and height are halved.
Box placed(const StringRect& r, Point2D at) { return {r.centre() + at, r.width / 2, r.height / 2}; }

// Uses barycentric weights, edges included. Dividing by the signed determinant makes the winding
// irrelevant, and a triangle of zero area contains nothing. For corners (0,0), (1,0), (0,1) and p
// = (0.25,0.25) the weights are 0.5, 0.25 and 0.25, so p is inside.
bool triangle_contains(Point2D p, Point2D a, Point2D b, Point2D c) {
  const double det = (b - a).cross(c - a);
  if (det == 0.0) return false;
  const double l1 = (b - p).cross(c - p) / det;
  const double l2 = (c - p).cross(a - p) / det;
  const double l3 = 1.0 - l1 - l2;
  return l1 >= 0 && l1 <= 1 && l2 >= 0 && l2 <= 1 && l3 >= 0 && l3 <= 1;
}

bool box_touches_wedge(const WedgeShape& w, Point2D c, double hw, double hh) {
  // A solid wedge is a run of triangles; a hashed one is its first three points.
  const size_t count = w.hashed ? std::min<size_t>(w.points.size(), 3) : w.points.size();
  // Adding to i rather than subtracting from the unsigned count keeps lists of fewer than three
  // points from wrapping. With 7 points the triangles start at 0 and 3, and the last point is
  // ignored.
  for (size_t i = 0; i + 2 < count; i += 3) {
    if (rect_intersects_triangle(c, hw, hh, w.points[i], w.points[i + 1], w.points[i + 2])) return true;
  }
  return false;
}

// The first other label that the label of `atom` clashes with.
std::optional<size_t> clashing_label(const DrawState& state, size_t atom) {
  // The caller must have checked that this atom has a label, because the optional is dereferenced
  // directly.
  const AtomLabel& label = *state.atom_labels[atom];
  for (size_t other = 0; other < state.atom_labels.size(); ++other) {
    if (other == atom || !state.atom_labels[other]) continue;
    if (labels_clash(label, *state.atom_labels[other])) return other;
  }
  return std::nullopt;
}

// Whether the label of `atom` touches a bond line, a wedge or a shape.
bool touches_drawn_items(const DrawState& state, size_t atom) {
  const AtomLabel& label = *state.atom_labels[atom];
  for (const StringRect& r : label.rects) {
    const Box b = placed(r, label.position);
    for (const BondLine& line : state.lines) {
      if (box_crosses_segment(b.centre, b.hw, b.hh, line.begin, line.end)) return true;
    }
    for (const WedgeShape& w : state.wedges) {
      if (box_touches_wedge(w, b.centre, b.hw, b.hh)) return true;
    }
    for (const DrawShape& s : state.shapes) {
      // Consecutive points are joined as a polyline, so a shape with fewer than two points has no
      // segment to test.
      for (size_t i = 1; i < s.points.size(); ++i) {
        if (box_crosses_segment(b.centre, b.hw, b.hh, s.points[i - 1], s.points[i])) return true;
      }
    }
  }
  return false;
}

// The turning of one label is traced for this atom only.
constexpr size_t kTracedAtom = 59;

bool traced(size_t atom) { return atom == kTracedAtom && debug_svg_row_enabled(142); }

}  // namespace

// Without neighbours the element decides: oxygen, fluorine and the heavier members of their groups
// give W, the rest E. Otherwise the direction v decides: a shallow v gives W or E against the sign
// of v.x, a steep one N or S. So v = (1,2) has slope 2 and gives W, while (1,3) with two
// neighbours gives S.
LabelOrient label_orientation(size_t degree, uint8_t atomic_number, Point2D position,
                              std::span<const Point2D> neighbours, Point2D v) {
  if (degree == 0) {
    switch (atomic_number) {
      case 8:
      case 9:
      case 16:
      case 17:
      case 34:
      case 35:
      case 52:
      case 53:
      case 84:
      case 85:
        return LabelOrient::W;
      default:
        return LabelOrient::E;
    }
  }
  // A nearly vertical or zero v gets a slope far above the bound below, which also avoids dividing
  // by zero.
  const double slope = std::abs(v.x) > 1e-4 ? std::abs(v.y / v.x) : 1000.0;
  if (slope <= 2.7474774194546216) return v.x > 0 ? LabelOrient::W : LabelOrient::E;
  LabelOrient orient = v.y > 0 ? LabelOrient::S : LabelOrient::N;
  // This has to follow the slope test, so that a single neighbour with a shallow v can still give
  // W.
  if (degree == 1) return LabelOrient::E;
  if (degree == 3) {
    for (Point2D n : neighbours) {
      const Point2D d = n - position;
      // Testing for a vertical neighbour first keeps the division below from having a zero
      // divisor.
      if (std::abs(d.x) < 1e-16) {
        orient = d.y > 0 ? LabelOrient::S : LabelOrient::N;
        break;
      }
      const double a = std::atan(d.y / d.x) * 57.29577951308232;
      if ((orient == LabelOrient::S && a > 80 && a < 100) ||
          (orient == LabelOrient::N && a > -100 && a < -80)) {
        break;
      }
    }
  }
  return orient;
}

bool labels_clash(const AtomLabel& a, const AtomLabel& b) {
  // Two boxes can only share a corner when the labels' outlines overlap.
  double ax0 = std::numeric_limits<double>::max(), ax1 = std::numeric_limits<double>::lowest(), ay0 = ax0,
         ay1 = ax1;
  double bx0 = ax0, bx1 = ax1, by0 = ax0, by1 = ax1;
  label_extremes(a, ax0, ax1, ay0, ay1);
  label_extremes(b, bx0, bx1, by0, by1);
  if (ax1 < bx0 || bx1 < ax0 || ay1 < by0 || by1 < ay0) return false;
  for (const StringRect& ra : a.rects) {
    for (const StringRect& rb : b.rects) {
      if (StringRect::intersects(ra, a.position, rb, b.position, 0.0)) return true;
    }
  }
  return false;
}

// No single test is enough: the corner tests catch one figure lying inside the other, and the edge
// tests catch figures that cross without either holding a corner of the other.
bool rect_intersects_triangle(Point2D c, double hw, double hh, Point2D a, Point2D b, Point2D t) {
  const Box box{c, hw, hh};
  if (box.contains(a) || box.contains(b) || box.contains(t)) return true;
  const Point2D corners[4] = {
      {c.x - hw, c.y - hh}, {c.x + hw, c.y - hh}, {c.x + hw, c.y + hh}, {c.x - hw, c.y + hh}};
  for (Point2D k : corners) {
    if (triangle_contains(k, a, b, t)) return true;
  }
  const Point2D tri[3] = {a, b, t};
  for (size_t i = 0; i < 3; ++i) {
    if (box_crosses_segment(c, hw, hh, tri[i], tri[(i + 1) % 3])) return true;
  }
  return false;
}

// Tests a free-standing box against lines, wedges and every present label; unlike the check used
// when turning labels, it does not look at shapes.
bool box_touches_bonds(const DrawState& state, Point2D c, double hw, double hh) {
  for (const BondLine& line : state.lines) {
    if (box_crosses_segment(c, hw, hh, line.begin, line.end)) return true;
  }
  for (const WedgeShape& w : state.wedges) {
    if (box_touches_wedge(w, c, hw, hh)) return true;
  }
  StringRect probe;
  probe.width = 2 * hw;
  probe.height = 2 * hh;
  for (const auto& label : state.atom_labels) {
    if (!label) continue;
    for (const StringRect& r : label->rects) {
      if (StringRect::intersects(probe, c, r, label->position, 0.0)) return true;
    }
  }
  return false;
}

// Returns true with the label left in its new orientation, or false with orientation and boxes as
// they were on entry. A label of two boxes whose second is a lowercase letter, such as Cl, is
// refused before anything changes.
bool try_reorient_label(DrawState& state, size_t atom) {
  if (atom >= state.atom_labels.size() || !state.atom_labels[atom]) return false;
  // This is a reference into the state, so the clash checks below see each trial orientation as
  // soon as it is written.
  AtomLabel& label = *state.atom_labels[atom];
  if (label.rects.size() == 2 && label.rects[1].ch >= 'a' && label.rects[1].ch <= 'z') return false;
  const LabelOrient entry = label.orient;
  std::vector<StringRect> entry_rects = label.rects;
  LabelOrient alternatives[3];
  // The opposite side is tried first, then the two perpendicular ones; the entry orientation is
  // not retried.
  switch (entry) {
    case LabelOrient::W:
      alternatives[0] = LabelOrient::E, alternatives[1] = LabelOrient::S, alternatives[2] = LabelOrient::N;
      break;
    case LabelOrient::S:
      alternatives[0] = LabelOrient::N, alternatives[1] = LabelOrient::W, alternatives[2] = LabelOrient::E;
      break;
    case LabelOrient::E:
      alternatives[0] = LabelOrient::W, alternatives[1] = LabelOrient::N, alternatives[2] = LabelOrient::S;
      break;
    default:
      alternatives[0] = LabelOrient::S, alternatives[1] = LabelOrient::E, alternatives[2] = LabelOrient::W;
      break;
  }
  const bool trace = traced(atom);
  if (trace) {
    write_trace(fmt::format("BREVAN_ROW142_ORIENT_START atom={} symbol={} pos={} orient={} rects={}\n", atom,
                            label.text, trace_point(label.position), orient_letter(label.orient),
                            label.rects.size()));
  }
  auto finish = [&](bool ok) {
    if (trace && state.atom_labels.size() > kTracedAtom) {
      write_trace(fmt::format("BREVAN_ROW142_ORIENT_END atom={} ok={} pos={} orient={}\n", atom, ok,
                              trace_point(label.position), orient_letter(label.orient)));
    }
    return ok;
  };
  for (LabelOrient orient : alternatives) {
    label.orient = orient;
    // The boxes depend on the orientation, so they are rebuilt for each trial and the colon
    // adjustment is applied again.
    label.rects = label_string_rects(label.text, orient, state.font_size * state.font_scale);
    adjust_colon_height(label.text, label.rects);
    if (trace) {
      write_trace(fmt::format("BREVAN_ROW142_ORIENT_TRY atom={} orient={} pos={}\n", atom,
                              orient_letter(orient), trace_point(label.position)));
    }
    const std::optional<size_t> other = clashing_label(state, atom);
    // A label clash already rules the trial out, so the costlier search is skipped unless the
    // trace wants both answers.
    const bool items = (!other || trace) && touches_drawn_items(state, atom);
    if (trace) {
      if (other) {
        const AtomLabel& o = *state.atom_labels[*other];
        write_trace(
            fmt::format("BREVAN_ROW142_ORIENT_LABEL_CLASH atom={} orient={} other={} other_orient={} "
                        "rects={} other_rects={}\n",
                        atom, orient_letter(orient), *other, orient_letter(o.orient), label.rects.size(),
                        o.rects.size()));
      }
      write_trace(fmt::format("BREVAN_ROW142_ORIENT_RESULT atom={} orient={} label_clash={} other_clash={}\n",
                              atom, orient_letter(orient), other.has_value(), items));
    }
    if (!other && !items) return finish(true);
  }
  // The last failed trial is still in the label here; both fields must go back together, and
  // before finish reports them.
  label.orient = entry;
  label.rects = std::move(entry_rects);
  return finish(false);
}

// One pass over the pairs, with no repeat. A successful turn has been checked against all other
// labels, so it cannot bring a new label clash to pairs already visited. If neither label can
// turn, the overlap stays.
void resolve_label_clashes(DrawState& state) {
  const size_t n = state.atom_labels.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (!state.atom_labels[i] || !state.atom_labels[j]) continue;
      const size_t bi = state.atom_labels[i]->rects.size(), bj = state.atom_labels[j]->rects.size();
      if (bi < 2 && bj < 2) continue;
      if (!labels_clash(*state.atom_labels[i], *state.atom_labels[j])) continue;
      if (traced(i) || traced(j)) {
        write_trace(fmt::format("BREVAN_ROW142_CLASH atom1={} atom2={} rects1={} rects2={}\n", i, j, bi, bj));
      }
      // The label with fewer boxes turns first; one of a single box never.
      size_t first = i, second = j;
      // On a tie the lower index turns first. With 3 and 2 boxes, j is tried before i; with 1 and
      // 3, i is passed over and only j is tried.
      if (bj < bi) std::swap(first, second);
      const size_t first_boxes = first == i ? bi : bj, second_boxes = first == i ? bj : bi;
      if (first_boxes >= 2 && try_reorient_label(state, first)) continue;
      if (second_boxes >= 2) try_reorient_label(state, second);
    }
  }
}

}  // namespace brevantis::draw
