/*
 * Turns drawing records that are already in pixels into SVG markup appended to a caller's string.
 * Each writer opens a tag, adds class attributes and coordinates, then writes a style and ends the
 * tag, so the order of the appends is the syntax of the output. Radical marks become spots, and
 * spots become filled shape paths that end in write_shape_path. The output string is all that
 * carries over between calls.
 */
#include "draw/svg_primitives.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include <fmt/format.h>

namespace brevantis::draw {
namespace {

void append_point(std::string& out, Point2D p) {
  append_one_decimal(out, p.x);
  out += ',';
  append_one_decimal(out, p.y);
}

// Dash lengths are cut towards zero, so 2.9 gives 2. The checks come first because casting NaN or
// an out-of-range double to int32_t is undefined.
int32_t dash_value(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Ends with a space so that the next attribute can follow directly. An atom equal to kNoAtom is
// left out, and a repeated atom is named once.
void append_atom_classes(std::string& out, size_t bond, size_t atom1, size_t atom2) {
  out += fmt::format("class='bond-{}", bond);
  if (atom1 != kNoAtom) out += fmt::format(" atom-{}", atom1);
  if (atom2 != kNoAtom && atom2 != atom1) out += fmt::format(" atom-{}", atom2);
  out += "' ";
}

// Ends the element, so the caller must have closed the d attribute and left the tag open.
void append_filled_style(std::string& out, const DrawColour& c, double stroke_width) {
  const std::string colour = colour_to_svg(c);
  out += "style='fill:" + colour + ";fill-rule:evenodd;fill-opacity:";
  append_shortest(out, c.a);
  out += ";stroke:" + colour + ";stroke-width:";
  append_one_decimal(out, stroke_width);
  out += "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;stroke-opacity:";
  append_shortest(out, c.a);
  out += ";' />\n";
}

// The entries of points index w.points unchecked; write_wedge picks them to suit the size it has
// just switched on.
void write_filled_polygon(std::string& out, const WedgeShape& w, std::initializer_list<size_t> points,
                          const DrawColour& colour) {
  out += fmt::format("<path class='bond-{} atom-{} atom-{}' d='M ", w.bond, w.atom1, w.atom2);
  bool first = true;
  for (size_t i : points) {
    if (!first) out += " L ";
    append_point(out, w.points[i]);
    first = false;
  }
  out += " Z' ";
  append_filled_style(out, colour, w.width / 2);
}

// Draws hashes across the triangle from p0 towards the side p1 p2. With dist 20, width 2 and no
// other bonds at the end, 20 / 4.5 rounds to n = 4, step is 5, and hashes 1 to 4 are drawn, the
// last one starting at p1.
void write_hashed_wedge(std::string& out, const WedgeShape& w) {
  if (w.points.size() != 3) return;
  const Point2D p0 = w.points[0], p1 = w.points[1], p2 = w.points[2];
  const Point2D mid = (p1 + p2) * 0.5;
  const double l1 = (p1 - p0).length(), l2 = (p2 - p0).length();
  const double dist = (mid - p0).length();
  const double width = w.width;
  const double raw = std::round(dist / (width + 2.5));
  // NaN and negative values must not reach the cast; they become 0 and are then raised to the
  // minimum of 3, or 4 when the end has other bonds.
  size_t n = std::isnan(raw) || raw < 0 ? 0 : static_cast<size_t>(raw);
  const size_t extra = w.end_has_other_bonds ? 1 : 0;
  n = std::max<size_t>(n, 3 + extra);
  const double step = dist / static_cast<double>(n);
  Point2D u1, u2;
  size_t positions = 0;
  if (!w.end_has_other_bonds) {
    if (l1 < 1e-16 || l2 < 1e-16) return;
    u1 = (p1 - p0) * (1.0 / l1);
    u2 = (p2 - p0) * (1.0 / l2);
    positions = n + 1;
  } else {
    if (dist < 1e-16) return;
    const Point2D u = (mid - p0) * (1.0 / dist);
    const double half = (p1 - p2).length() / 2;
    // Here the full half-width is already reached one step before the far side, and the loop stops
    // at hash n - 1, so the last step stays empty.
    const Point2D base = p0 + u * (dist - step);
    const Point2D perp = Point2D{-u.y, u.x} * half;
    const Point2D a = base + perp - p0, b = base - perp - p0;
    if (a.length() < 1e-16 || b.length() < 1e-16) return;
    u1 = a * (1.0 / a.length());
    u2 = b * (1.0 / b.length());
    positions = n;
  }
  // The edge checks don't cover this: with p1 and p2 on opposite sides of p0, both edges have
  // length but mid falls on p0, and s would become NaN.
  if (dist < 1e-16) return;
  const double s = step * l1 / dist;
  const std::string alpha = [&] {
    std::string t;
    append_shortest(t, w.colour1.a);
    return t;
  }();
  for (size_t i = 1; i < positions; ++i) {
    const Point2D a = p0 + u1 * (static_cast<double>(i) * s);
    const Point2D b = p0 + u2 * (static_cast<double>(i) * s);
    const DrawColour& c = i <= n / 2 ? w.colour1 : w.colour2;
    out += fmt::format("<path class='bond-{} atom-{} atom-{}' d='M ", w.bond, w.atom1, w.atom2);
    append_point(out, a);
    out += " L ";
    append_point(out, b);
    out += "' style='fill:none;fill-rule:evenodd;stroke:" + colour_to_svg(c) + ";stroke-width:";
    append_one_decimal(out, width);
    out += "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:" + alpha + "' />\n";
  }
}

}  // namespace

// The largest finite double has 309 digits before the point, so it fits the buffer with sign,
// decimal and terminator.
void append_one_decimal(std::string& out, double v) {
  char buffer[400];
  const int n = std::snprintf(buffer, sizeof buffer, "%.1f", v);
  if (n > 0) out.append(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

void append_shortest(std::string& out, double v) {
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  if (ec == std::errc()) out.append(buffer, end);
}

// Components are clamped and then cut, not rounded: 0.5 gives 127, written 7F. Alpha digits appear
// only when alpha is more than 0.001 away from 1, so (1, 0.5, 0) gives #FF7F00 when opaque and
// #FF7F007F at alpha 0.5.
std::string colour_to_svg(const DrawColour& c) {
  constexpr char hex[] = "0123456789ABCDEF";
  auto component = [](double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::min(std::max(v * 255.0, 0.0), 255.0));
  };
  std::string out = "#";
  auto put = [&](int v) {
    out += hex[v >> 4];
    out += hex[v & 15];
  };
  put(component(c.r));
  put(component(c.g));
  put(component(c.b));
  if (std::abs(1.0 - c.a) > 0.001) put(component(c.a));
  return out;
}

void write_background(std::string& out, const DrawColour& colour, uint32_t width, uint32_t height) {
  out += fmt::format(
      "<rect style='opacity:1.0;fill:{};stroke:none' width='{}.0' height='{}.0' x='0.0' y='0.0'> </rect>\n",
      colour_to_svg(colour), width, height);
}

void write_bond_line(std::string& out, const BondLine& line, double scale) {
  out += "<path ";
  append_atom_classes(out, line.bond, line.atom1, line.atom2);
  out += "d='M ";
  append_point(out, line.begin);
  out += " L ";
  append_point(out, line.end);
  out += "' style='fill:none;fill-rule:evenodd;stroke:" + colour_to_svg(line.colour) + ";stroke-width:";
  append_one_decimal(out, line.scale_width ? line.width * scale : line.width);
  // Opacity is fixed at 1, so a translucent line shows only through the alpha digits of its
  // colour.
  out += "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:1";
  if (!line.dash.empty()) {
    out += ";stroke-dasharray:";
    for (size_t i = 0; i < line.dash.size(); ++i) {
      if (i > 0) out += ',';
      out += fmt::format("{}", dash_value(line.dash[i]));
    }
  }
  out += "' />\n";
}

void write_wedge(std::string& out, const WedgeShape& w) {
  if (w.hashed) return write_hashed_wedge(out, w);
  // The point count selects the layout. Six points make one four-cornered outline that doesn't use
  // points 3 and 4; nine and twelve add further parts in colour2. Other counts draw nothing.
  switch (w.points.size()) {
    case 3:
      write_filled_polygon(out, w, {0, 1, 2}, w.colour1);
      break;
    case 6:
      write_filled_polygon(out, w, {0, 1, 2, 5}, w.colour1);
      break;
    case 9:
      write_filled_polygon(out, w, {0, 1, 2}, w.colour1);
      write_filled_polygon(out, w, {4, 5, 6, 7}, w.colour2);
      break;
    case 12:
      write_filled_polygon(out, w, {0, 1, 2}, w.colour1);
      write_filled_polygon(out, w, {3, 4, 5}, w.colour2);
      write_filled_polygon(out, w, {6, 7, 8}, w.colour2);
      write_filled_polygon(out, w, {9, 10, 11}, w.colour2);
      break;
    default:
      break;
  }
}

void write_arrow(std::string& out, const ArrowShape& a, double scale) {
  const double w = a.scale_width ? a.width * scale : a.width;
  const Point2D s = a.from, e = a.to;
  Point2D tip = e, h1 = e, h2 = e;
  const double theta = a.head_angle;
  // Below this angle the head collapses to the end point, which avoids dividing by a sine near
  // zero.
  if (theta >= 1e-6) {
    const double len = (s - e).length();
    // A mitred corner of half-angle theta reaches w / (2 sin theta) past its vertex, so the tip is
    // pulled back by that much to make the painted point end at a.to. With length 10, w 2 and
    // theta 30 degrees, the tip lies at 8.
    if (len > 1e-6) tip = s + (e - s) * ((len - w / (2 * std::sin(theta))) / len);
    const Point2D v = s - tip;
    // Dividing by the cosine makes head_fraction count along the shaft instead of along the
    // slanted side of the head.
    const double k = a.head_fraction / std::cos(theta);
    auto rotate = [](Point2D p, double phi) {
      return Point2D{p.x * std::cos(phi) - p.y * std::sin(phi), p.x * std::sin(phi) + p.y * std::cos(phi)};
    };
    h1 = tip + rotate(v, -theta) * k;
    h2 = tip + rotate(v, theta) * k;
  }
  const std::string colour = colour_to_svg(a.colour);
  out += "<path ";
  append_atom_classes(out, a.bond, a.atom1, a.atom2);
  out += "d='M ";
  append_point(out, s);
  out += " L ";
  append_point(out, tip);
  out += "' style='fill:none;fill-rule:evenodd;stroke:" + colour + ";stroke-width:";
  append_one_decimal(out, w);
  out += "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:";
  append_shortest(out, a.colour.a);
  out += "' />\n";
  out += "<path ";
  append_atom_classes(out, a.bond, a.atom1, a.atom2);
  out += "d='M ";
  append_point(out, h1);
  out += " L ";
  append_point(out, tip);
  out += " L ";
  append_point(out, h2);
  out += " Z' ";
  append_filled_style(out, a.colour, w);
}

void write_shape_path(std::string& out, const DrawShape& shape, double width_factor) {
  if (shape.points.empty()) return;
  out += "<path ";
  if (shape.bond) {
    out += fmt::format("class='bond-{}' ", *shape.bond);
  } else if (shape.atom1) {
    out += fmt::format("class='atom-{}' ", *shape.atom1);
  }
  out += "d='M ";
  append_point(out, shape.points.front());
  for (size_t i = 1; i < shape.points.size(); ++i) {
    out += " L ";
    append_point(out, shape.points[i]);
  }
  const std::string colour = colour_to_svg(shape.colour);
  // Both branches leave the style attribute open for the shared stroke part below.
  if (shape.fill) {
    out += " Z' style='fill:" + colour + ";fill-rule:evenodd;fill-opacity:";
    append_shortest(out, shape.colour.a);
    out += ';';
  } else {
    out += "' style='fill:none;";
  }
  out += "stroke:" + colour + ";stroke-width:";
  append_one_decimal(out, shape.scale_width ? shape.width * width_factor : shape.width);
  out += "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;stroke-opacity:";
  append_shortest(out, shape.colour.a);
  out += ";' />\n";
}

void write_spot(std::string& out, size_t atom, Point2D centre, double radius) {
  DrawShape spot;
  spot.atom1 = atom;
  spot.colour = {0, 0, 0, 1};
  spot.width = 0.0;
  spot.fill = true;
  spot.points.reserve(75);
  // The bound is inclusive, so the last rim point meets the first again; 74 rim points and the
  // centre make the 75 reserved.
  for (int i = 0; i <= 73; ++i) {
    const double angle = i * 2 * std::numbers::pi / 73;
    spot.points.push_back(centre + Point2D{std::cos(angle), std::sin(angle)} * radius);
  }
  spot.points.push_back(centre);
  write_shape_path(out, spot, 1.0);
}

void write_text_chars(std::string& out, const std::vector<StringRect>& rects, const DrawColour& colour,
                      std::string_view class_name, Point2D position, double font_size) {
  const std::string fill = colour_to_svg(colour);
  for (const StringRect& r : rects) {
    out += "<text x='";
    append_one_decimal(out, position.x + r.trans.x - r.offset.x);
    out += "' y='";
    // SVG y grows downwards. Fresh from string_rects beside a letter 8 high, a superscript has
    // trans.y -4 and rect_corr 8 and so moves up by 4; a subscript has 4 and -8 and moves down by
    // 4.
    append_one_decimal(out, position.y - r.trans.y + r.offset.y - r.rect_corr - r.y_shift);
    out += '\'';
    if (!class_name.empty()) out += fmt::format(" class='{}'", class_name);
    double size = r.draw_mode == TextDrawMode::Normal ? font_size : 0.66 * font_size;
    // Sizes are whole pixels, cut down: a subscript in 15 px text gets 9. NaN is caught before the
    // clamp, and the bounds keep the cast defined.
    size = std::isnan(size) ? 0.0 : std::clamp(std::trunc(size), 0.0, 4294967295.0);
    out += fmt::format(
        " style='font-size:{}px;font-style:normal;font-weight:normal;fill-opacity:1;stroke:none;"
        "font-family:sans-serif;text-anchor:start;fill:{}' >",
        static_cast<uint64_t>(size), fill);
    // Written raw, a less-than sign or ampersand from a label would make the XML malformed.
    switch (r.ch) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += r.ch;
    }
    out += "</text>\n";
  }
}

void write_radicals(std::string& out, const std::vector<RadicalMark>& radicals, double r) {
  for (const RadicalMark& m : radicals) {
    if (m.count < 1 || m.count > 4) continue;
    const double x = m.rect.trans.x, y = m.rect.trans.y;
    const bool side = m.orient == LabelOrient::E || m.orient == LabelOrient::W;
    std::vector<Point2D> spots;
    switch (m.count) {
      case 1:
        spots = {{x, y}};
        break;
      case 2:
        spots = side ? std::vector<Point2D>{{x, y + 2 * r}, {x, y - 2 * r}}
                     : std::vector<Point2D>{{x + 2 * r, y}, {x - 2 * r, y}};
        break;
      case 3: {
        // Three spots spread over the label box: with extent 20 and r 2, d is 12 and the centres
        // lie at -10, 0 and 10. Two or four spots depend on r alone, with neighbouring centres 4r
        // apart.
        const double d = 0.6 * (side ? m.rect.height : m.rect.width);
        spots = side ? std::vector<Point2D>{{x, y - d + r}, {x, y + d - r}, {x, y}}
                     : std::vector<Point2D>{{x - d + r, y}, {x + d - r, y}, {x, y}};
        break;
      }
      default:
        spots = side ? std::vector<Point2D>{{x, y + 6 * r}, {x, y - 6 * r}, {x, y + 2 * r}, {x, y - 2 * r}}
                     : std::vector<Point2D>{{x + 6 * r, y}, {x - 6 * r, y}, {x + 2 * r, y}, {x - 2 * r, y}};
        break;
    }
    for (Point2D p : spots) write_spot(out, m.atom, p, r);
  }
}

}  // namespace brevantis::draw
