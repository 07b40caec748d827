/*
 * Tests the building blocks of the drawing code apart from any molecule: character boxes, number
 * and colour formats, wedge and text output, label orientation and error messages. The text tests
 * turn a label with sub, sup and lit tags into boxes and compare their sizes and offsets. The SVG
 * tests append to a string and then count or search for fragments in it. Expected values are
 * mostly written as the arithmetic that yields them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "draw/draw_errors.hpp"
#include "draw/draw_pass.hpp"
#include "draw/svg_primitives.hpp"
#include "draw/text_metrics.hpp"
#include "strings/utf8.hpp"

namespace brevantis::draw {
namespace {

// At size 10 the widest character, O, gets 0.6 * 10 = 6.0, and H is scaled by its share, 722 /
// 778. The second box starts at 1.15 * 6.0 = 6.9, so the gap comes from the width of the character
// before it.
TEST(TextMetrics, CharactersScaleByTheWidestOne) {
  const auto rects = string_rects("OH", 10.0);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_DOUBLE_EQ(rects[0].width, 6.0);
  EXPECT_NEAR(rects[1].width, 0.6 * 10 * 722 / 778, 1e-12);
  EXPECT_DOUBLE_EQ(rects[1].trans.x, 6.9);
  EXPECT_DOUBLE_EQ(rects[0].height, 8.0);
  EXPECT_DOUBLE_EQ(rects[1].height, 8.0);
}

// A subscript is 0.66 of the normal size: 0.8 * 10 * 0.66 = 5.28 high. Its x still advances by
// 1.15 times the full width of the H before it.
TEST(TextMetrics, SubscriptsAndSuperscriptsSitOnTheirNormalCharacter) {
  const auto sub = string_rects("H<sub>2</sub>", 10.0);
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub[1].draw_mode, TextDrawMode::Subscript);
  EXPECT_NEAR(sub[1].height, 5.28, 1e-12);
  EXPECT_DOUBLE_EQ(sub[1].rect_corr, -8.0);
  EXPECT_DOUBLE_EQ(sub[1].trans.y, 4.0);
  EXPECT_DOUBLE_EQ(sub[1].trans.x, 1.15 * sub[0].width);
  // A lone charge has no normal character to sit on.
  const auto charge = string_rects("<sup>+</sup>", 10.0);
  ASSERT_EQ(charge.size(), 1u);
  EXPECT_DOUBLE_EQ(charge[0].trans.y, 0.0);
  EXPECT_NEAR(charge[0].height, 0.6 * 0.66 * 10, 1e-12);
  // A '<' that starts no tag is a character.
  const auto lt = string_rects("a<b", 10.0);
  ASSERT_EQ(lt.size(), 3u);
  EXPECT_EQ(lt[1].ch, '<');
}

TEST(TextMetrics, LabelPiecesFollowTheOrientation) {
  const auto north = label_string_rects("NH<sub>2</sub>", LabelOrient::N, 10.0);
  ASSERT_EQ(north.size(), 3u);
  EXPECT_DOUBLE_EQ(north[0].y_shift, 0.0);
  EXPECT_NEAR(north[1].y_shift, -8.8, 1e-12);
  EXPECT_NEAR(north[2].y_shift, -8.8, 1e-12);
  const auto west = label_string_rects("NH<sub>2</sub>", LabelOrient::W, 10.0);
  ASSERT_EQ(west.size(), 3u);
  EXPECT_EQ(std::string({west[0].ch, west[1].ch, west[2].ch}), "H2N");
  // Aligned on its last normal character, the N.
  EXPECT_DOUBLE_EQ(west[2].trans.x, 0.0);
  // Facing east the charge goes last.
  const auto east = label_string_rects("<sup>13</sup>N:5<sup>+</sup>H<sub>3</sub>", LabelOrient::E, 10.0);
  ASSERT_FALSE(east.empty());
  EXPECT_EQ(east.back().ch, '+');
  // A literal label is one group whichever way it faces.
  const auto lit = label_string_rects("<lit>R1</lit>", LabelOrient::N, 10.0);
  ASSERT_EQ(lit.size(), 2u);
  EXPECT_DOUBLE_EQ(lit[1].y_shift, 0.0);
}

TEST(TextMetrics, ColonTakesTheSmallerNeighbourHeight) {
  auto rects = label_string_rects("R:1", LabelOrient::E, 10.0);
  // The boxes are changed in place, and the text passed must be the one they were made from.
  adjust_colon_height("R:1", rects);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_DOUBLE_EQ(rects[1].height, std::min(rects[0].height, rects[2].height));
}

TEST(SvgPrimitives, NumbersAndColoursHaveFixedForms) {
  struct Case {
    double value;
    const char* text;
  };
  // 10.25 is exact in binary, so the tie goes to the even digit and gives 10.2. The double nearest
  // to 3.35 lies slightly above it and gives 3.4. A small negative value keeps its sign as "-0.0".
  for (const Case& c : {Case{10.25, "10.2"}, Case{3.35, "3.4"}, Case{-0.04, "-0.0"}, Case{2.0, "2.0"}}) {
    std::string out;
    append_one_decimal(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
  // The shortest form drops a trailing ".0" and spells small values out, with no exponent.
  for (const Case& c : {Case{1.0, "1"}, Case{0.5, "0.5"}, Case{0.25, "0.25"}, Case{1e-7, "0.0000001"}}) {
    std::string out;
    append_shortest(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
  // Channels are cut, not rounded: 0.5 * 255 = 127.5 becomes 7F. Values outside 0 to 1 are clamped
  // first, so 2 gives FF and -1 gives 00. An alpha very close to 1 counts as opaque and adds no
  // digits.
  EXPECT_EQ(colour_to_svg({1, 1, 1, 1}), "#FFFFFF");
  EXPECT_EQ(colour_to_svg({1, 1, 1, 0.9995}), "#FFFFFF");
  EXPECT_EQ(colour_to_svg({1, 1, 1, 0.5}), "#FFFFFF7F");
  EXPECT_EQ(colour_to_svg({1, 0.5, 0.5, 1}), "#FF7F7F");
  EXPECT_EQ(colour_to_svg({2, -1, 0, 1}), "#FF0000");
}

// The search resumes one character after each hit, so overlapping matches would count too.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Points run from the tip to the two far corners. A wedge 40 long gets 11 dashes, one fewer when
// its wide end has other bonds, and a wedge of length 1 still gets 3.
TEST(SvgPrimitives, HashedWedgeDashesFollowItsLength) {
  WedgeShape w;
  w.hashed = true;
  w.width = 1.0;
  w.points = {{0, 0}, {40, -3}, {40, 3}};
  std::string out;
  write_wedge(out, w);
  EXPECT_EQ(count(out, "<path"), 11u);
  EXPECT_EQ(count(out, "stroke-width:1.0px"), 11u);
  w.end_has_other_bonds = true;
  out.clear();
  write_wedge(out, w);
  EXPECT_EQ(count(out, "<path"), 10u);
  w.end_has_other_bonds = false;
  w.points = {{0, 0}, {1, -0.1}, {1, 0.1}};
  out.clear();
  write_wedge(out, w);
  EXPECT_EQ(count(out, "<path"), 3u);
}

// Six points are two triangles that share an edge, and they come out as one four-cornered outline
// without the repeated points.
TEST(SvgPrimitives, SolidWedgeWritesItsTrianglesAsPolygons) {
  WedgeShape w;
  w.width = 1.0;
  w.colour2 = {1, 0, 0, 1};
  w.points = {{0, 0}, {10, -1}, {10, 1}, {0, 0}, {10, 1}, {12, 0}};
  std::string out;
  write_wedge(out, w);
  EXPECT_EQ(count(out, "<path"), 1u);
  EXPECT_NE(out.find("d='M 0.0,0.0 L 10.0,-1.0 L 10.0,1.0 L 12.0,0.0 Z'"), std::string::npos) << out;
  EXPECT_NE(out.find("stroke-width:0.5px"), std::string::npos);
  // The added points make a third triangle, and nine points are written as two paths, one of them
  // in the second colour.
  w.points.resize(9, Point2D{1, 1});
  out.clear();
  write_wedge(out, w);
  EXPECT_EQ(count(out, "<path"), 2u);
  EXPECT_EQ(count(out, "fill:#FF0000"), 1u);
}

TEST(SvgPrimitives, TextIsEscapedAndSubscriptsAreSmaller) {
  // The subscript's font size is 20 * 0.66 = 13.2, written as 13px.
  std::vector<StringRect> rects = string_rects("<sub>2</sub>", 20.0);
  StringRect lt;
  lt.ch = '<';
  rects.push_back(lt);
  std::string out;
  write_text_chars(out, rects, {0, 0, 0, 1}, "atom-3", {0, 0}, 20.0);
  EXPECT_NE(out.find("font-size:13px"), std::string::npos) << out;
  EXPECT_NE(out.find(">&lt;</text>"), std::string::npos);
  EXPECT_NE(out.find("class='atom-3'"), std::string::npos);
}

TEST(DrawState, DebugRowSwitchReadsOneUnsignedNumber) {
  struct Case {
    const char* value;
    bool on;
  };
  for (const Case& c : {Case{"58", true}, Case{"+58", true}, Case{"-58", false}, Case{"58 ", false},
                        Case{"abc", false}, Case{"", false}, Case{"99999999999999999999999", false}}) {
    ::setenv("BREVANTIS_DEBUG_SVG_ROW", c.value, 1);
    // The variable is set anew for each case and the answer follows it, so the switch has to be
    // read on each call. Text that is not entirely a number, or a number too large to hold, turns
    // it off.
    EXPECT_EQ(debug_svg_row_enabled(58), c.on) << c.value;
  }
  ::unsetenv("BREVANTIS_DEBUG_SVG_ROW");
  EXPECT_FALSE(debug_svg_row_enabled(58));
}

// The last argument is the sum of the neighbours' offsets from the atom: for the two neighbours,
// 0.5 + 0.5 gives 1.0 in y.
TEST(LabelOrientation, LabelsGoAwayFromTheNeighbours) {
  const Point2D at{0, 0};
  // No neighbours: hydrogens before the symbol for the chalcogens and halogens.
  EXPECT_EQ(label_orientation(0, 8, at, {}, {}), LabelOrient::W);
  EXPECT_EQ(label_orientation(0, 7, at, {}, {}), LabelOrient::E);
  const std::vector<Point2D> right{{1, 0}};
  EXPECT_EQ(label_orientation(1, 8, at, right, {1, 0}), LabelOrient::W);
  const std::vector<Point2D> above{{0, 1}};
  EXPECT_EQ(label_orientation(1, 8, at, above, {0, 1}), LabelOrient::E);
  const std::vector<Point2D> two{{0.00001, 0.5}, {0, 0.5}};
  EXPECT_EQ(label_orientation(2, 7, at, two, {0.00001, 1.0}), LabelOrient::S);
  // The sum points down, to (0, -1.5), yet the label is expected at S: one neighbour stands
  // straight above the atom, while the two lower ones leave a gap between them.
  const std::vector<Point2D> three{{1, -1}, {-1, -1}, {0, 0.5}};
  EXPECT_EQ(label_orientation(3, 7, at, three, {0, -1.5}), LabelOrient::S);
}

TEST(DrawingErrors, MessagesFollowTheirTemplates) {
  EXPECT_EQ(DrawingError(DrawingError::InvalidDimensions{0, 300}).message(), "invalid drawing dimensions 0x300");
  EXPECT_EQ(DrawingError(DrawingError::HydrogenAppend{std::nullopt, "atom/bond counts are not a paired append"})
                .message(),
            "drawing AddHs append invariant failed at row None: atom/bond counts are not a paired append");
  EXPECT_EQ(DrawingError(DrawingError::HydrogenAppend{size_t{3}, "x"}).message(),
            "drawing AddHs append invariant failed at row Some(3): x");
  EXPECT_EQ(DrawingError(DrawingError::VariationIndex{0, 4}).message(), "Bad variation point index 0 for 4 atoms");
  const DrawingError inner(DrawingError::StateRows{"explicit valence", 2, 3});
  EXPECT_EQ(inner.message(), "drawing explicit valence has 2 rows, expected 3");
  const DrawingWriteError wrapped(DrawingWriteError::Drawing{inner});
  EXPECT_EQ(wrapped.message(), inner.message());
  // The failed drawing is the write error's source.
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), inner.message());
  EXPECT_EQ(wrapped.cause()->type_name(), "DrawingError");
  // Seven good bytes come first, so the index is 7. E2 82 starts a three-byte sequence that the
  // '(' breaks off, which leaves 2 invalid bytes.
  EXPECT_EQ(DrawingError(DrawingError::SvgTextProjection{*strings::utf8_error("abcdefg\xE2\x82(")}).message(),
            "SVG text projection failed: invalid utf-8 sequence of 2 bytes from index 7");
  EXPECT_EQ(DrawingError(DrawingError::VariationArray{UnsignedStreamError::MissingFirstValue{}}).message(),
            "drawing variation point array: unsigned stream array first value is unavailable");
}

}  // namespace
}  // namespace brevantis::draw
