/*
 * Lays out a prepared molecule and writes it as SVG text. The drawing pass first fills a DrawState
 * in molecule units; its extent gives a scale, and a second pass follows if the font would come
 * out too large or too small. Then map_to_pixels converts the stored geometry in place, exactly
 * once, while at_cds stays in molecule units and is mapped where needed. The molecule note and the
 * close contact boxes are made directly in pixels and so must come after that step. Output order
 * is painting order, since later SVG elements cover earlier ones.
 */
#include "draw/svg_document.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "diagnostics/try.hpp"
#include "draw/svg_primitives.hpp"
#include "model/properties/property_string.hpp"

namespace brevantis::draw {
namespace {

// The bit patterns are printed beside the decimals so that two runs can be compared exactly.
void trace_positions(std::span<const Point2D> positions) {
  if (!debug_svg_row_enabled(58)) return;
  for (size_t i = 0; i < positions.size(); ++i) {
    const Point2D p = positions[i];
    std::fputs(fmt::format("BREVAN_AT_CDS idx={} pt=({:.17f},{:.17f}) bits=({:#018x},{:#018x})\n", i, p.x,
                           p.y, std::bit_cast<uint64_t>(p.x), std::bit_cast<uint64_t>(p.y))
                   .c_str(),
               stderr);
  }
}

void trace_ranges(const DrawState& s) {
  if (!debug_svg_row_enabled(58)) return;
  std::fputs(
      fmt::format("BREVAN_RANGE x_min={:.17f} x_max={:.17f} y_min={:.17f} y_max={:.17f} x_range={:.17f} "
                  "y_range={:.17f} bits=({:#018x},{:#018x},{:#018x},{:#018x},{:#018x},{:#018x})\n",
                  s.x_min, s.x_max, s.y_min, s.y_max, s.x_range, s.y_range, std::bit_cast<uint64_t>(s.x_min),
                  std::bit_cast<uint64_t>(s.x_max), std::bit_cast<uint64_t>(s.y_min),
                  std::bit_cast<uint64_t>(s.y_max), std::bit_cast<uint64_t>(s.x_range),
                  std::bit_cast<uint64_t>(s.y_range))
          .c_str(),
      stderr);
}

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// The line is already formatted when it arrives, so callers with long lines test the switch
// themselves to avoid building text that is not printed.
void trace(uint64_t row, const std::string& line) {
  if (debug_svg_row_enabled(row)) std::fputs(line.c_str(), stderr);
}

// Must run before the scale is updated, because it reports the values that the new scale is about
// to replace.
void trace_scale(const DrawState& s, double old_scale, double old_font_scale) {
  if (debug_svg_row_enabled(58)) {
    trace(58, fmt::format(
                  "BREVAN_EXTREME x_min={:.17f} x_max={:.17f} y_min={:.17f} y_max={:.17f} x_range={:.17f} "
                  "y_range={:.17f} scale={:.17f} bits=({:#018x},{:#018x},{:#018x},{:#018x},{:#018x},"
                  "{:#018x},{:#018x})\n",
                  s.x_min, s.x_max, s.y_min, s.y_max, s.x_range, s.y_range, old_scale, bits(s.x_min),
                  bits(s.x_max), bits(s.y_min), bits(s.y_max), bits(s.x_range), bits(s.y_range),
                  bits(old_scale)));
  }
  if (debug_svg_row_enabled(123)) {
    trace(123, fmt::format("BREVAN_CALC_SCALE_PRE x_min={} x_max={} y_min={} y_max={} x_range={} y_range={} "
                           "draw_width={} mol_height={} old_scale={} font_scale={}\n",
                           s.x_min, s.x_max, s.y_min, s.y_max, s.x_range, s.y_range, s.draw_width,
                           s.mol_height, old_scale, old_font_scale));
  }
}

void trace_extremes(const DrawState& s) {
  if (!debug_svg_row_enabled(123)) return;
  for (const auto& label : s.atom_labels) {
    if (!label) continue;
    // The limits start inverted so that any label rectangle narrows them to real values.
    double x0 = std::numeric_limits<double>::max(), x1 = std::numeric_limits<double>::lowest();
    double y0 = x0, y1 = x1;
    label_extremes(*label, x0, x1, y0, y1);
    trace(123, fmt::format("BREVAN_LABEL_EXTREME atom={} symbol={} xmin={:.17f} xmax={:.17f} ymin={:.17f} "
                           "ymax={:.17f}\n",
                           label->atom, label->text, x0, x1, y0, y1));
  }
  for (const RadicalMark& m : s.radicals) {
    trace(123,
          fmt::format("BREVAN_RADICAL_EXTREME atom={} count={} xmin={:.17f} xmax={:.17f} ymin={:.17f} "
                      "ymax={:.17f}\n",
                      m.atom, m.count, m.rect.trans.x - m.rect.width / 2, m.rect.trans.x + m.rect.width / 2,
                      m.rect.trans.y - m.rect.height / 2, m.rect.trans.y + m.rect.height / 2));
  }
}

// Width and height serve both as the pixel size and as the viewBox, so one user unit equals one
// pixel and mapped coordinates can be written unchanged.
std::string header(uint32_t width, uint32_t height, bool product_namespace) {
  std::string out = "<?xml version='1.0' encoding='iso-8859-1'?>\n<svg version='1.1' baseProfile='full'\n";
  out += fmt::format("              xmlns='{}'\n", kSvgNamespace);
  if (product_namespace) {
    out += fmt::format("                      xmlns:bv='{}'\n", kProductNamespace);
  } else {
    out += fmt::format("                      xmlns:ext='{}'\n", kExtNamespace);
  }
  out += fmt::format("                      xmlns:xlink='{}'\n", kXlinkNamespace);
  out += "                  xml:space='preserve'\n";
  out += fmt::format("width='{}px' height='{}px' viewBox='0 0 {} {}'>\n", width, height, width, height);
  out += "<!-- END OF HEADER -->\n";
  return out;
}

// The labels and positions of the first two atoms, before and after the
// mapping to pixels.
void trace_first_atoms(const DrawState& s, std::string_view stage) {
  if (!debug_svg_row_enabled(12)) return;
  for (size_t i = 0; i < 2 && i < s.atom_labels.size(); ++i) {
    const auto& label = s.atom_labels[i];
    if (!label) continue;
    write_trace(fmt::format("row12-{} label{} cds=({}, {}) orient={} rects={}\n", stage, i, label->position.x,
                            label->position.y, orient_letter(label->orient), trace_rects(label->rects)));
  }
  for (size_t i = 0; i < 2 && i < s.at_cds.size(); ++i) {
    write_trace(fmt::format("row12-{} at_cds{}=({}, {})\n", stage, i, s.at_cds[i].x, s.at_cds[i].y));
  }
}

void trace_shape(size_t index, const DrawShape& shape) {
  std::string points, patterns;
  for (const Point2D p : shape.points) {
    if (!points.empty()) points += ' ', patterns += ' ';
    points += trace_point(p);
    patterns += trace_point_bits(p);
  }
  write_trace(fmt::format("BREVAN_JOIN_DRAW idx={} pts={} bits={}\n", index, points, patterns));
}

// Shifts the lower corner to the origin, scales, then centres. With min (-1,-2), scale 20 and
// to_centre (10,15), the point (0,0) becomes (30,55).
struct PixelMap {
  Point2D min;
  double scale = 1.0;
  Point2D to_centre;
  Point2D operator()(Point2D p) const { return (p - min) * scale + to_centre; }
};

// Converts the state in place, so a second call would transform it twice. Positions go through the
// map, but text is measured again at its final size.
void map_to_pixels(DrawState& s, const PixelMap& map) {
  for (auto& label : s.atom_labels) {
    if (!label) continue;
    label->position = map(label->position);
    label->rects = label_string_rects(label->text, label->orient, s.font_size * s.font_scale);
    // The rectangles have just been rebuilt, so the colon adjustment has to be applied to the new
    // ones.
    adjust_colon_height(label->text, label->rects);
  }
  for (BondLine& l : s.lines) {
    l.begin = map(l.begin);
    l.end = map(l.end);
  }
  for (WedgeShape& w : s.wedges) {
    for (Point2D& p : w.points) p = map(p);
  }
  const bool traced = debug_svg_row_enabled(58);
  for (size_t i = 0; i < s.shapes.size(); ++i) {
    for (Point2D& p : s.shapes[i].points) p = map(p);
    if (traced) trace_shape(i, s.shapes[i]);
  }
  for (ArrowShape& a : s.arrows) {
    a.from = map(a.from);
    a.to = map(a.to);
  }
  for (RadicalMark& m : s.radicals) {
    // Only the centre goes through the map. The size follows the font scale, so dots keep their
    // proportion to the labels even when the font size was clamped.
    m.rect.trans = map(m.rect.trans);
    m.rect.width *= s.font_scale;
    m.rect.height *= s.font_scale;
  }
  for (Annotation& note : s.annotations) {
    // An annotation carries its own font scale, which is multiplied by the map's scale before the
    // text is measured again. The centring shift is added last and does not affect the size.
    note.position = (note.position - map.min) * map.scale;
    note.font_scale *= map.scale;
    note.rects = aligned_string_rects(note.text, note.align, note.font_scale * note.font_size);
    note.position = note.position + map.to_centre;
  }
  for (DrawShape& shape : s.post_shapes) {
    for (Point2D& p : shape.points) p = map(p);
  }
}

// Places the molNote text in a corner, directly in pixels. It goes into s.notes, which
// map_to_pixels does not touch. An absent or empty note adds nothing.
std::expected<void, DrawingError> add_molecule_note(DrawState& s,
                                                    const model::properties::MoleculeProperties& properties,
                                                    const PixelMap& map) {
  const model::properties::PropertyValue* value = properties.props.get("molNote");
  if (value == nullptr) return {};
  std::string text = BV_TRY(property_text(*value));
  if (text.empty()) return {};
  Annotation note;
  note.rects = aligned_string_rects(text, TextAlign::Start, s.font_size * s.font_scale);
  // The width and height of the whole text are found from the union of its character rectangles.
  double x0 = std::numeric_limits<double>::max(), x1 = std::numeric_limits<double>::lowest();
  double y0 = x0, y1 = x1;
  for (const StringRect& r : note.rects) {
    const Point2D c = r.centre();
    x0 = std::min(x0, c.x - r.width / 2), x1 = std::max(x1, c.x + r.width / 2);
    y0 = std::min(y0, c.y - r.height / 2), y1 = std::max(y1, c.y + r.height / 2);
  }
  const double w = x1 - x0, h = y1 - y0;
  note.text = std::move(text);
  note.class_ = "note";
  note.font_scale = s.font_scale;
  note.font_size = s.font_size;
  note.colour = s.note_colour;
  note.align = TextAlign::Start;
  const double left = note.rects.empty() ? 0.0 : note.rects.front().width / 2;
  // The corners are tried in this order: right with small y, left with small y, left with large y.
  // SVG's y grows downwards, so the first two are at the top.
  const Point2D candidates[3] = {{s.width - w, h}, {left, h}, {left, s.draw_height - h}};
  note.position = candidates[0];
  for (Point2D at : candidates) {
    note.position = at;
    // The atom positions are mapped on demand, because at_cds is still in molecule units while the
    // note is in pixels.
    if (s.does_note_clash(note, [&](size_t a) { return map(s.at_cds[a]); }) == 0) break;
    // Resetting after each clash means that the first corner is used when all three are taken.
    note.position = candidates[0];
  }
  s.notes.push_back(std::move(note));
  return {};
}

// Puts a red square round an atom that has another atom within the given pixel distance. A
// negative distance turns the marking off.
void mark_close_contacts(DrawState& s, const PixelMap& map) {
  if (s.close_contact_distance < 0) return;
  // Squared distances avoid a square root. For a distance of 3 the limit is 9, so atoms 2 pixels
  // apart in both x and y, with a sum of 8, are a close contact.
  const double d2 = static_cast<double>(s.close_contact_distance) * s.close_contact_distance;
  std::vector<bool> flagged(s.at_cds.size(), false);
  std::vector<Point2D> pixels;
  pixels.reserve(s.at_cds.size());
  for (Point2D p : s.at_cds) pixels.push_back(map(p));
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (flagged[i]) continue;
    for (size_t j = i + 1; j < pixels.size(); ++j) {
      if (flagged[j] || (pixels[j] - pixels[i]).length_sq() > d2) continue;
      // Each atom belongs to one pair at most, and only the first of the pair gets a box. If atoms
      // 0, 1 and 2 are all close together, 0 pairs with 1, and 2 is left without a partner.
      flagged[i] = flagged[j] = true;
      // Half the side of the square: at scale 20 this is 2 pixels, giving a square 4 pixels wide.
      const double a = 0.1 * s.scale;
      const Point2D c = pixels[i];
      DrawShape box;
      box.atom1 = i;
      box.points = {
          {c.x - a, c.y - a}, {c.x - a, c.y + a}, {c.x + a, c.y + a}, {c.x + a, c.y - a}, {c.x - a, c.y - a}};
      box.colour = {1, 0, 0, 1};
      box.width = s.bond_line_width;
      s.post_shapes.push_back(std::move(box));
      break;
    }
  }
}

}  // namespace

// Expects one conformer row per atom, which prepare_mol_for_drawing checks before calling.
std::expected<std::string, DrawingError> write_svg_document(const PreparedDrawing& prepared, uint32_t width,
                                                            uint32_t height, bool product_namespace) {
  const size_t atom_count = prepared.topology.atom_count();
  std::vector<Point2D> positions;
  positions.reserve(atom_count);
  for (size_t i = 0; i < atom_count; ++i) {
    const auto& p = prepared.conformer.coords[i];
    // SVG's y axis points down, so y is negated here once and the rest of the drawing works in
    // flipped coordinates: (1, 2) becomes (1, -2).
    positions.push_back({p[0], -p[1]});
  }
  trace_positions(positions);
  DrawState s(width, height);
  s.implicit_h_counts = prepared.valence_cache.implicit_hydrogens;
  // The first pass runs at font scale 1 to find out how much room the molecule and its labels
  // need.
  BV_TRY(draw_atoms_and_bonds(s, prepared, positions, 1.0));
  s.find_extremes(atom_count);
  trace_extremes(s);
  s.compute_ranges();
  trace_ranges(s);
  s.draw_width = s.width * (1 - 2 * s.margin);
  s.draw_height = s.height * (1 - 2 * s.margin);
  s.mol_height = s.draw_height;
  const double sx = s.draw_width / s.x_range, sy = s.mol_height / s.y_range;
  // The smaller quotient lets both directions fit. A zero range beside a nonzero drawing size
  // gives infinity, which loses to a finite value, and NaN from zero over zero is passed over in
  // favour of the other axis.
  const double new_scale = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
  trace_scale(s, s.scale, s.font_scale);
  // The font scale must be updated first, because it needs the ratio of the new scale to the old
  // one, which the next line overwrites.
  s.font_scale = s.font_scale * new_scale / s.scale;
  s.scale = new_scale;
  trace(123, fmt::format("BREVAN_CALC_SCALE_POST new_scale={} scale={} font_scale={}\n", new_scale, s.scale,
                         s.font_scale));
  const double font_px = s.font_size * s.font_scale;
  // Holds the font between 6 and 40 pixels; within that range no second pass is needed.
  std::optional<double> target;
  if (font_px > 40) target = 40.0;
  if (font_px < 6) target = 6.0;
  if (target) {
    // Labels are measured again in molecule units so that they come out at
    // the clamped size; the bond scale stays.
    const double scale = s.scale;
    // The factor is divided by the scale because this pass works in molecule units. With font_size
    // 0.5 and scale 100, a target of 40 gives a final font scale of 80, and 0.8 is passed here.
    BV_TRY(draw_atoms_and_bonds(s, prepared, positions, (*target / s.font_size) / scale));
    // Labels of another size change the extent, and the centring below depends on the new ranges.
    s.find_extremes(atom_count);
    s.compute_ranges();
    // Both values are set again after the pass, so the map uses the scale found above and the text
    // gets exactly the target size.
    s.scale = scale;
    s.font_scale = *target / s.font_size;
  }
  // Half of the unused space goes on each side of the drawing. With width 250, margin 0.05, scale
  // 20 and x_range 10, the offset is 12.5 + (225 - 200) / 2 = 25.
  const PixelMap map{{s.x_min, s.y_min},
                     s.scale,
                     {s.margin * s.width + (s.draw_width - s.scale * s.x_range) / 2,
                      s.margin * s.height + (s.draw_height - s.scale * s.y_range) / 2}};
  trace_first_atoms(s, "pre-draw");
  if (debug_svg_row_enabled(58)) {
    const Point2D t{-s.x_min, -s.y_min};
    trace(58,
          fmt::format(
              "BREVAN_TRANSFORM trans={:.17f},{:.17f} scale={:.17f},{:.17f} to_centre={:.17f},{:.17f} "
              "x_range={:.17f} y_range={:.17f} bits=({:#018x},{:#018x}) ({:#018x},{:#018x}) "
              "({:#018x},{:#018x})\n",
              t.x, t.y, s.scale, s.scale, map.to_centre.x, map.to_centre.y, s.x_range, s.y_range, bits(t.x),
              bits(t.y), bits(s.scale), bits(s.scale), bits(map.to_centre.x), bits(map.to_centre.y)));
  }
  map_to_pixels(s, map);
  BV_TRY(add_molecule_note(s, prepared.properties, map));
  mark_close_contacts(s, map);
  trace_first_atoms(s, "post-draw");

  std::string out = header(width, height, product_namespace);
  if (s.clear_background) write_background(out, s.background_colour, width, height);
  // The order list interleaves lines, wedges and arrows as they were drawn. An entry whose index
  // has no matching element is skipped.
  for (const DrawOrderItem& item : s.draw_order) {
    switch (item.kind) {
      case DrawKind::Line:
        if (item.index < s.lines.size()) write_bond_line(out, s.lines[item.index], s.scale);
        break;
      case DrawKind::Wedge:
        if (item.index < s.wedges.size()) write_wedge(out, s.wedges[item.index]);
        break;
      case DrawKind::Arrow:
        if (item.index < s.arrows.size()) write_arrow(out, s.arrows[item.index], s.scale);
        break;
    }
  }
  for (const DrawShape& shape : s.shapes) write_shape_path(out, shape, s.scale);
  for (const auto& label : s.atom_labels) {
    if (!label) continue;
    write_text_chars(out, label->rects, label->colour, fmt::format("atom-{}", label->atom), label->position,
                     s.font_size * s.font_scale);
  }
  // Rectangles are measured once more from the note's final font size, so the stored ones are not
  // used for output.
  auto write_notes = [&out](const std::vector<Annotation>& notes) {
    for (const Annotation& note : notes) {
      const double size = note.font_scale * note.font_size;
      write_text_chars(out, aligned_string_rects(note.text, note.align, size), note.colour, note.class_,
                       note.position, size);
    }
  };
  if (s.draw_annotations) write_notes(s.annotations);
  // The same formula as the unit length in place_radicals, now with the final font scale, so the
  // dots match the size of their mapped boxes.
  write_radicals(out, s.radicals, s.bond_offset_fraction * 0.2 * s.font_scale);
  for (const DrawShape& shape : s.post_shapes) write_shape_path(out, shape, s.scale);
  // The molecule note is written last, on top of everything else, and does not depend on
  // draw_annotations.
  write_notes(s.notes);
  out += "</svg>\n";
  return out;
}

}  // namespace brevantis::draw
