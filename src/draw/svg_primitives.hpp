#pragma once

// The writers of every element in the body of an SVG drawing. Each appends
// complete elements to the growing document; the records are already in
// pixels. None can fail.

#include <string>
#include <vector>

#include "draw/draw_state.hpp"

namespace brevantis::draw {

// Exactly one digit after the point, correctly rounded, halfway cases to
// even; a negative value that rounds to zero keeps its sign.
void append_one_decimal(std::string& out, double v);
// The shortest text that reads back as the same real, never in exponent form.
void append_shortest(std::string& out, double v);
std::string colour_to_svg(const DrawColour& c);

void write_background(std::string& out, const DrawColour& colour, uint32_t width, uint32_t height);
void write_bond_line(std::string& out, const BondLine& line, double scale);
void write_wedge(std::string& out, const WedgeShape& wedge);
void write_arrow(std::string& out, const ArrowShape& arrow, double scale);
void write_shape_path(std::string& out, const DrawShape& shape, double width_factor);
void write_spot(std::string& out, size_t atom, Point2D centre, double radius);
void write_text_chars(std::string& out, const std::vector<StringRect>& rects, const DrawColour& colour,
                      std::string_view class_name, Point2D position, double font_size);
void write_radicals(std::string& out, const std::vector<RadicalMark>& radicals, double spot_radius);

}  // namespace brevantis::draw
