/*
 * Provides the bounds, element colours, trace text and segment tests that the drawing steps share.
 * For the bounds, find_extremes gathers the limits from the filled lists and compute_ranges then
 * turns them into spans, so they must run in that order. The trace helpers only build strings,
 * apart from write_trace, and callers ask debug_svg_row_enabled whether to use them.
 */
#include "draw/draw_state.hpp"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "strings/utf8.hpp"

namespace brevantis::draw {

// The limits start inverted so that the first point replaces them. Halving the largest double
// keeps the difference of the two limits finite.
void DrawState::reset_extents() {
  scale = 1.0;
  x_min = y_min = std::numeric_limits<double>::max() / 2;
  x_max = y_max = -std::numeric_limits<double>::max() / 2;
  x_range = y_range = std::numeric_limits<double>::max();
  mean_bond_length = 0.0;
}

// Box centres are relative to the label, so its position is added first. A centre at x = 2.0 with
// width 0.6 covers 1.7 to 2.3.
void label_extremes(const AtomLabel& label, double& x_min, double& x_max, double& y_min, double& y_max) {
  for (const StringRect& r : label.rects) {
    const Point2D c = r.centre() + label.position;
    x_min = std::min(x_min, c.x - r.width / 2);
    x_max = std::max(x_max, c.x + r.width / 2);
    y_min = std::min(y_min, c.y - r.height / 2);
    y_max = std::max(y_max, c.y + r.height / 2);
  }
}

// Starts from fresh limits, so it can be called again after items change. Line widths are not
// counted, only end points and boxes.
void DrawState::find_extremes(size_t atom_count) {
  constexpr double big = std::numeric_limits<double>::max();
  x_min = y_min = big;
  x_max = y_max = -big;
  auto widen = [this](Point2D p) {
    x_min = std::min(x_min, p.x);
    x_max = std::max(x_max, p.x);
    y_min = std::min(y_min, p.y);
    y_max = std::max(y_max, p.y);
  };
  for (const BondLine& l : lines) {
    widen(l.begin);
    widen(l.end);
  }
  for (const WedgeShape& w : wedges) {
    for (Point2D p : w.points) widen(p);
  }
  for (const DrawShape& s : shapes) {
    for (Point2D p : s.points) widen(p);
  }
  for (const ArrowShape& a : arrows) {
    widen(a.from);
    widen(a.to);
  }
  for (const DrawShape& s : post_shapes) {
    for (Point2D p : s.points) widen(p);
  }
  for (const Annotation& note : annotations) {
    for (const StringRect& r : note.rects) {
      const Point2D c = r.centre() + note.position;
      widen({c.x - r.width / 2, c.y - r.height / 2});
      widen({c.x + r.width / 2, c.y + r.height / 2});
    }
  }
  for (const auto& label : atom_labels) {
    if (label) label_extremes(*label, x_min, x_max, y_min, y_max);
  }
  // The box centre of a radical is already a drawing position, so nothing is added to it.
  for (const RadicalMark& m : radicals) {
    widen({m.rect.trans.x - m.rect.width / 2, m.rect.trans.y - m.rect.height / 2});
    widen({m.rect.trans.x + m.rect.width / 2, m.rect.trans.y + m.rect.height / 2});
  }
  // Without atoms the box is a fixed 2 by 2 square, whatever was gathered above.
  if (atom_count == 0) {
    x_min = y_min = -1.0;
    x_max = y_max = 1.0;
  } else if (x_min == big) {
    for (size_t i = 0; i < atom_count && i < at_cds.size(); ++i) widen(at_cds[i]);
  }
}

// A vertical line at x = 3 has no width, so x runs from 2 to 4 while y keeps its own span.
void DrawState::compute_ranges() {
  x_range = x_max - x_min;
  if (x_range < 1e-4) {
    x_range = 2.0;
    x_min -= 1.0;
    x_max += 1.0;
  }
  y_range = y_max - y_min;
  if (y_range < 1e-4) {
    y_range = 2.0;
    y_min -= 1.0;
    y_max += 1.0;
  }
}

// Elements not listed, carbon among them, are black.
DrawColour atom_colour_of(uint8_t atomic_number) {
  switch (atomic_number) {
    case 0:
      return {0.1, 0.1, 0.1, 1};
    case 7:
      return {0, 0, 1, 1};
    case 8:
      return {1, 0, 0, 1};
    case 9:
      return {0.2, 0.8, 0.8, 1};
    case 15:
      return {1, 0.5, 0, 1};
    case 16:
      return {0.8, 0.8, 0, 1};
    case 17:
      return {0, 0.802, 0, 1};
    case 35:
      return {0.5, 0.3, 0.1, 1};
    case 53:
      return {0.63, 0.12, 0.94, 1};
    case 201:
      return {0.68, 0.85, 0.9, 1};
    default:
      return {0, 0, 0, 1};
  }
}

DrawColour atom_colour(const model::TopologyBlock& topology, size_t atom) {
  return atom_colour_of(topology.atoms()[atom].element);
}

// The environment is read on every call. The whole text must be a number: "058" matches 58, while
// "58a", "-58", an empty value or one beyond 64 bits matches nothing.
bool debug_svg_row_enabled(uint64_t row) {
  const char* value = std::getenv("BREVANTIS_DEBUG_SVG_ROW");
  if (value == nullptr) return false;
  std::string_view text(value);
  if (!strings::is_valid_utf8(text)) return false;
  // std::from_chars accepts no plus sign, so one is removed first; a second makes the parse fail.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  uint64_t parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  return ec == std::errc() && end == text.data() + text.size() && parsed == row;
}

std::string trace_real(double v) { return fmt::format("{:.17f}", v); }

std::string trace_point(Point2D p) { return fmt::format("({:.17f},{:.17f})", p.x, p.y); }

// The width of 18 includes the "0x", which leaves 16 digits: 1.0 gives 0x3ff0000000000000.
std::string trace_bits(double v) { return fmt::format("{:#018x}", std::bit_cast<uint64_t>(v)); }

std::string trace_point_bits(Point2D p) { return "(" + trace_bits(p.x) + "," + trace_bits(p.y) + ")"; }

std::string trace_rects(const std::vector<StringRect>& rects) {
  std::string out = "[";
  for (size_t i = 0; i < rects.size(); ++i) {
    const StringRect& r = rects[i];
    if (i > 0) out += ", ";
    out += fmt::format(
        "{{ch={:?} mode={} trans=({},{}) offset=({},{}) g_centre=({},{}) y_shift={} size=({},{}) "
        "rect_corr={}}}",
        std::string(1, r.ch), static_cast<int>(r.draw_mode), r.trans.x, r.trans.y, r.offset.x, r.offset.y,
        r.g_centre.x, r.g_centre.y, r.y_shift, r.width, r.height, r.rect_corr);
  }
  return out + "]";
}

// Adds no line break; the caller's text must end with one.
void write_trace(const std::string& line) { std::fputs(line.c_str(), stderr); }

// Solves for the fraction t along p and u along q. For (0,0)-(2,0) and (1,-1)-(1,1) the
// determinant is 4, t and u are both 0.5, and the result is (1,0). Touching at an end counts as
// crossing.
std::optional<Point2D> segments_cross(Point2D p1, Point2D p2, Point2D q1, Point2D q2) {
  const Point2D r = p2 - p1, s = q2 - q1;
  const double det = r.cross(s);
  // Parallel segments, overlapping ones on the same line and segments of zero length end here,
  // which also avoids a division by zero.
  if (det == 0.0) return std::nullopt;
  const Point2D qp = q1 - p1;
  const double t = qp.cross(s) / det;
  const double u = qp.cross(r) / det;
  if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0) return std::nullopt;
  return p1 + r * t;
}

// Tests the edges in turn around the box. A segment lying wholly inside crosses none of them and
// gives false.
bool box_crosses_segment(Point2D c, double hw, double hh, Point2D a, Point2D b) {
  const Point2D k0{c.x - hw, c.y - hh}, k1{c.x + hw, c.y - hh}, k2{c.x + hw, c.y + hh},
      k3{c.x - hw, c.y + hh};
  return segments_cross(k0, k1, a, b) || segments_cross(k1, k2, a, b) || segments_cross(k2, k3, a, b) ||
         segments_cross(k3, k0, a, b);
}

}  // namespace brevantis::draw
