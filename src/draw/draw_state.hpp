#pragma once

// One drawing of one molecule is built up in a single state: the labels,
// lines, wedges, arrows, shapes, radicals and notes in molecule coordinates
// (y negated), later mapped to pixels by the document writer.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "draw/text_metrics.hpp"
#include "model/topology.hpp"

namespace brevantis::draw {

struct DrawColour {
  double r = 0.0, g = 0.0, b = 0.0, a = 1.0;
  bool operator==(const DrawColour&) const = default;
};

// The absent atom index of a line or an arrow.
inline constexpr size_t kNoAtom = std::numeric_limits<size_t>::max();

struct AtomLabel {
  std::string text;
  std::vector<StringRect> rects;
  size_t atom = 0;
  Point2D position;
  DrawColour colour;
  LabelOrient orient = LabelOrient::E;
  uint8_t atomic_number = 0;
};

struct DrawShape {
  std::optional<size_t> atom1;
  std::optional<size_t> atom2;
  std::optional<size_t> bond;
  std::vector<Point2D> points;
  DrawColour colour;
  double width = 1.0;
  bool scale_width = false;
  bool fill = false;
};

struct Annotation {
  std::string text;
  std::string class_;
  std::vector<StringRect> rects;
  double font_scale = 1.0;
  double font_size = 0.6;
  Point2D position;
  DrawColour colour;
  TextAlign align = TextAlign::Middle;
};

struct RadicalMark {
  size_t atom = 0;
  // `trans` is the centre of the box reserved for the dots.
  StringRect rect;
  uint8_t count = 0;
  LabelOrient orient = LabelOrient::N;
};

enum class DrawKind : uint8_t { Line = 0, Wedge = 1, Arrow = 2 };

struct DrawOrderItem {
  DrawKind kind = DrawKind::Line;
  size_t index = 0;
};

struct BondLine {
  std::vector<double> dash;
  Point2D begin;
  Point2D end;
  DrawColour colour;
  double width = 2.0;
  size_t atom1 = kNoAtom;
  size_t atom2 = kNoAtom;
  size_t bond = 0;
  bool scale_width = false;
};

struct WedgeShape {
  // Triangles, three points each.
  std::vector<Point2D> points;
  DrawColour colour1;
  DrawColour colour2;
  double width = 1.0;
  size_t atom1 = 0;
  size_t atom2 = 0;
  size_t bond = 0;
  bool hashed = false;
  bool end_has_other_bonds = false;
  bool split = false;
};

struct ArrowShape {
  Point2D from;
  Point2D to;
  DrawColour colour;
  double width = 2.0;
  double head_fraction = 0.0;
  double head_angle = 0.2617993877991494;
  size_t atom1 = kNoAtom;
  size_t atom2 = kNoAtom;
  size_t bond = 0;
  bool scale_width = false;
};

struct DrawState {
  std::vector<Point2D> at_cds;
  std::vector<std::optional<AtomLabel>> atom_labels;
  std::vector<LabelOrient> label_orients;
  std::vector<int32_t> implicit_h_counts;
  std::vector<BondLine> lines;
  std::vector<WedgeShape> wedges;
  std::vector<ArrowShape> arrows;
  std::vector<DrawShape> shapes;
  std::vector<DrawShape> post_shapes;
  std::vector<RadicalMark> radicals;
  std::vector<std::pair<size_t, size_t>> double_bonds;
  std::vector<size_t> solid_lines;
  std::vector<DrawOrderItem> draw_order;
  std::vector<Annotation> annotations;
  std::vector<Annotation> notes;

  // Fixed drawing constants.
  DrawColour background_colour{1, 1, 1, 1};
  DrawColour atom_note_colour{0, 0, 0, 1};
  DrawColour bond_note_colour{0.5, 0.5, 1, 1};
  DrawColour note_colour{0, 0, 0, 1};
  DrawColour variable_attachment_colour{0.5, 0.5, 0.5, 1};
  double bond_offset_fraction = 0.15;
  double bond_line_width = 2.0;
  double annotation_font_scale = 0.5;
  double variable_atom_radius = 0.3;
  double variable_bond_width_multiplier = 2.0;
  int32_t close_contact_distance = 3;
  bool scale_line_widths = false;
  bool clear_background = true;
  bool draw_annotations = true;

  double width = 0.0, height = 0.0;
  double draw_width = 0.0, draw_height = 0.0, mol_height = 0.0;
  double margin = 0.05;
  double scale = 1.0;
  double x_min = std::numeric_limits<double>::max() / 2, x_max = -std::numeric_limits<double>::max() / 2;
  double y_min = std::numeric_limits<double>::max() / 2, y_max = -std::numeric_limits<double>::max() / 2;
  double x_range = std::numeric_limits<double>::max(), y_range = std::numeric_limits<double>::max();
  double mean_bond_length = 0.0;
  double font_size = 0.6;
  double font_scale = 1.0;

  DrawState(double w, double h) : width(w), height(h), draw_width(w), draw_height(h), mol_height(h) {}

  void reset_extents();
  // The box of everything drawn, then its spans (a span below 1e-4 widens
  // to 2 around its middle).
  void find_extremes(size_t atom_count);
  void compute_ranges();

  // 0 free; 1 it crosses a double bond or a bond line; 2 it overlaps an atom
  // label; 3 it overlaps an annotation. `atom_at` maps the atom positions of
  // the double-bond test into the coordinates of the rest of the state.
  template <class AtomAt>
  int does_note_clash(const Annotation& note, AtomAt atom_at) const;
  int does_note_clash(const Annotation& note) const {
    return does_note_clash(note, [this](size_t a) { return at_cds[a]; });
  }
};

// Colours of atoms and bond ends by atomic number.
DrawColour atom_colour(const model::TopologyBlock& topology, size_t atom);
DrawColour atom_colour_of(uint8_t atomic_number);

// True when BREVANTIS_DEBUG_SVG_ROW holds exactly this row ("+" allowed).
bool debug_svg_row_enabled(uint64_t row);

// Pieces of the debug traces on standard error: a real with 17 digits after
// the point, a point as "(x,y)" of such reals, a real's bit pattern as "0x"
// and 16 hexadecimal digits, a point's as "(0x..,0x..)", and a readable
// listing of character boxes.
std::string trace_real(double v);
std::string trace_point(Point2D p);
std::string trace_bits(double v);
std::string trace_point_bits(Point2D p);
std::string trace_rects(const std::vector<StringRect>& rects);
void write_trace(const std::string& line);

// Widens the limits by every character box of the label at its position.
void label_extremes(const AtomLabel& label, double& x_min, double& x_max, double& y_min, double& y_max);

// Segment p1-p2 against segment q1-q2: a non-zero direction determinant and
// both parameters in [0, 1]; the crossing point when they cross.
std::optional<Point2D> segments_cross(Point2D p1, Point2D p2, Point2D q1, Point2D q2);

// A box given by centre and half extents against a segment: the segment
// crosses one of the four edges.
bool box_crosses_segment(Point2D centre, double hw, double hh, Point2D a, Point2D b);

template <class AtomAt>
int DrawState::does_note_clash(const Annotation& note, AtomAt atom_at) const {
  const double allowance = 0.04 * scale;
  for (const StringRect& r : note.rects) {
    const Point2D c = r.centre() + note.position;
    for (const auto& [a, b] : double_bonds) {
      if (box_crosses_segment(c, r.width / 2, r.height / 2, atom_at(a), atom_at(b))) return 1;
    }
    for (const BondLine& line : lines) {
      const double grow = line.scale_width ? allowance * line.width : allowance;
      if (box_crosses_segment(c, r.width / 2 + grow, r.height / 2 + grow, line.begin, line.end)) return 1;
    }
    for (const auto& label : atom_labels) {
      if (!label) continue;
      for (const StringRect& o : label->rects) {
        if (StringRect::intersects(r, note.position, o, label->position, allowance)) return 2;
      }
    }
    for (const Annotation& other : annotations) {
      for (const StringRect& o : other.rects) {
        if (StringRect::intersects(r, note.position, o, other.position, allowance)) return 3;
      }
    }
  }
  return 0;
}

}  // namespace brevantis::draw
