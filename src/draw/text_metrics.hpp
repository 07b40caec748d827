#pragma once

// Atom labels and notes are short texts with a small markup ("<sub>",
// "<sup>", "<lit>"). The drawing cannot ask the SVG reader which font it
// will use, so every character gets a box from a fixed table of advance
// widths; these boxes drive the canvas fit, every clash test and the one
// text element written per character.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "depict/geometry.hpp"
#include "model/topology.hpp"

namespace brevantis::draw {

using depict::Point2D;

enum class TextDrawMode : uint8_t { Normal = 0, Subscript, Superscript };

// How the pieces of an atom label are arranged around the atom, in drawing
// coordinates (+y down): N puts the label below the atom, S above it.
enum class LabelOrient : uint8_t { C = 0, N, E, S, W };

enum class TextAlign : uint8_t { Middle = 0, Start, End };

char orient_letter(LabelOrient o);

struct StringRect {
  Point2D trans;
  Point2D offset;
  Point2D g_centre;
  double y_shift = 0.0;
  double width = 0.0;
  double height = 0.0;
  double rect_corr = 0.0;
  char ch = 0;
  TextDrawMode draw_mode = TextDrawMode::Normal;

  // The box centre relative to the text's anchor.
  Point2D centre() const {
    return {trans.x + g_centre.x - offset.x, trans.y + g_centre.y - offset.y - y_shift};
  }
  // Both boxes placed at their anchors and grown by `margin` on every side;
  // they intersect when a corner of one lies in the other, bounds included.
  static bool intersects(const StringRect& a, Point2D anchor_a, const StringRect& b, Point2D anchor_b,
                         double margin);
};

// The advance width of a byte, in thousandths of the font size.
int32_t char_width(unsigned char c);

std::vector<StringRect> string_rects(std::string_view text, double font_size);
void align_string_rects(TextAlign align, std::vector<StringRect>& rects);
std::vector<StringRect> aligned_string_rects(std::string_view text, TextAlign align, double font_size);
std::vector<StringRect> label_string_rects(std::string_view label, LabelOrient orient, double font_size);
// The ':' of an atom-map label takes the height of its shorter neighbour.
void adjust_colon_height(std::string_view label, std::vector<StringRect>& rects);

// Exactly two bonds of the same order, pointing in opposite directions.
bool is_linear_atom(const model::TopologyBlock& topology, std::span<const Point2D> positions, size_t atom);

}  // namespace brevantis::draw
