/*
 * Estimates the size of label text from a width table and places its characters, one StringRect
 * each. Text is stripped of its sup and sub tags, each character gets a box and a position in the
 * row, and alignment then moves the row relative to its anchor. label_string_rects follows that
 * path for atom labels after cutting them into groups that it can reorder or stack. Nothing is
 * kept between calls.
 */
#include "draw/text_metrics.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace brevantis::draw {
namespace {

// Advance widths in thousandths of the font size by byte value; the
// printable ASCII range holds those of a common sans-serif face.
constexpr std::array<int16_t, 256> kWidths = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,     //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,     //
    278, 278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278,   //
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,   //
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  //
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   //
    222, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   //
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 0,     //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,     //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,     //
    0,   0,   333, 556, 556, 167, 556, 556, 556, 556, 191, 333, 556, 333, 333, 500,   //
    500, 0,   556, 556, 556, 278, 0,   537, 350, 222, 333, 333, 556, 1000, 1000, 0,   //
    611, 0,   333, 333, 333, 333, 333, 333, 333, 333, 0,   333, 333, 0,   333, 333,   //
    333, 1000, 0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,     //
    0,   0,   1000, 0,  370, 0,   0,   0,   0,   556, 778, 1000, 365, 0,  0,   0,     //
    0,   0,   889, 0,   0,   0,   278, 0,   0,   222, 611, 944, 611, 0,   0,   834,   //
};

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

struct Scanned {
  char ch;
  TextDrawMode mode;
};

// Each kept byte carries the mode set by the last tag before it. Either closing tag returns to
// Normal, so tags don't nest, and a less-than sign that starts none of the four tags stays as an
// ordinary character.
std::vector<Scanned> scan(std::string_view text) {
  std::vector<Scanned> out;
  TextDrawMode mode = TextDrawMode::Normal;
  for (size_t i = 0; i < text.size();) {
    const size_t left = text.size() - i;
    if (text[i] == '<' && left >= 5) {
      const std::string_view five = text.substr(i, 5);
      if (five == "<sup>" || five == "<sub>") {
        mode = five == "<sup>" ? TextDrawMode::Superscript : TextDrawMode::Subscript;
        i += 5;
        continue;
      }
      if (left > 5) {
        const std::string_view six = text.substr(i, 6);
        if (six == "</sup>" || six == "</sub>") {
          mode = TextDrawMode::Normal;
          i += 6;
          continue;
        }
      }
    }
    out.push_back({text[i], mode});
    ++i;
  }
  return out;
}

// Puts the first Normal character, or the last one when last is set, at the origin and gives all
// rects its offset. Without a Normal character, the first rect is the anchor in both cases.
void align_start(std::vector<StringRect>& rects, bool last) {
  if (rects.empty()) return;
  size_t anchor = rects.size();
  for (size_t k = 0; k < rects.size(); ++k) {
    const size_t i = last ? rects.size() - 1 - k : k;
    if (rects[i].draw_mode == TextDrawMode::Normal) {
      anchor = i;
      break;
    }
  }
  if (anchor == rects.size()) anchor = 0;
  // These are copies because the loop moves the anchor too, and the rects after it still need its
  // old position.
  const Point2D trans = rects[anchor].trans;
  const Point2D offset = rects[anchor].offset;
  for (StringRect& r : rects) {
    r.trans = r.trans - trans;
    r.offset = offset;
  }
}

}  // namespace

// The enumerator's value is the index, so a change to the order or number of LabelOrient values
// needs the same change here.
char orient_letter(LabelOrient o) {
  constexpr char letters[] = {'C', 'N', 'E', 'S', 'W'};
  return letters[static_cast<uint8_t>(o)];
}

int32_t char_width(unsigned char c) { return kWidths[c]; }

// Both boxes grow by margin on every side, so two boxes 4 wide at the same height with centres 6
// apart touch at margin 1, and touching counts. Corners are tested both ways because a small box
// inside a large one contains none of the large one's corners.
bool StringRect::intersects(const StringRect& a, Point2D anchor_a, const StringRect& b, Point2D anchor_b,
                            double margin) {
  struct Box {
    double x0, x1, y0, y1;
    bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    bool corner_in(const Box& o) const {
      return o.contains(x0, y0) || o.contains(x1, y0) || o.contains(x1, y1) || o.contains(x0, y1);
    }
  };
  auto box = [margin](const StringRect& r, Point2D at) {
    const Point2D c = r.centre() + at;
    const double hw = r.width / 2 + margin, hh = r.height / 2 + margin;
    return Box{c.x - hw, c.x + hw, c.y - hh, c.y + hh};
  };
  const Box ba = box(a, anchor_a), bb = box(b, anchor_b);
  return ba.corner_in(bb) || bb.corner_in(ba);
}

std::vector<StringRect> string_rects(std::string_view text, double font_size) {
  const std::vector<Scanned> chars = scan(text);
  int32_t widest = 0;
  for (const Scanned& s : chars) widest = std::max(widest, char_width(static_cast<unsigned char>(s.ch)));
  // A text of zero-width characters only measures as if its widest were 1.
  const double w_max = widest > 0 ? widest : 1.0;
  const double f = font_size;
  std::vector<StringRect> rects;
  rects.reserve(chars.size());
  double x = 0.0;
  for (const Scanned& s : chars) {
    double h = s.ch == '+' ? 0.6 * f : s.ch == '-' ? 0.4 * f : 0.8 * f;
    // The widest character gets 0.6 of the font size and the others scale against it, so a
    // letter's width depends on the rest of the text. In CO at size 10, O (778) is 6 wide and C
    // (722) about 5.57.
    double w = char_width(static_cast<unsigned char>(s.ch)) * 0.6 * f / w_max;
    if (s.mode != TextDrawMode::Normal) {
      h *= 0.66;
      w *= 0.66;
    }
    StringRect r;
    r.trans = {x, 0.0};
    r.width = w;
    r.height = h;
    r.g_centre = {w / 2, f - h / 2};
    r.offset = {w / 2, f / 2};
    r.ch = s.ch;
    r.draw_mode = s.mode;
    rects.push_back(r);
    x += (s.mode == TextDrawMode::Normal ? 1.15 : 1.05) * w;
  }
  // Scripts are shifted by the height of the last Normal character before them. At font size 10 a
  // letter is 8 high, so a superscript gets rect_corr 8 and trans.y -4, a subscript -8 and 4.
  std::optional<size_t> last_normal;
  for (size_t k = 0; k < rects.size(); ++k) {
    StringRect& r = rects[k];
    if (r.draw_mode == TextDrawMode::Normal) {
      last_normal = k;
    } else if (r.draw_mode == TextDrawMode::Subscript) {
      if (!last_normal) continue;
      const double h = rects[*last_normal].height;
      r.rect_corr = -h;
      r.trans.y += h / 2;
    } else {
      // A superscript ahead of all Normal characters, such as a mass number, borrows the height of
      // the next one; a subscript there stays unshifted.
      if (!last_normal) {
        for (size_t j = k + 1; j < rects.size(); ++j) {
          if (rects[j].draw_mode == TextDrawMode::Normal) {
            last_normal = j;
            break;
          }
        }
        if (!last_normal) continue;
      }
      const double h = rects[*last_normal].height;
      r.rect_corr = h;
      r.trans.y -= h / 2;
    }
  }
  // A superscript and a subscript next to each other share one x position.
  for (size_t k = 1; k < rects.size(); ++k) {
    const TextDrawMode a = rects[k - 1].draw_mode, b = rects[k].draw_mode;
    const bool stacked = (a == TextDrawMode::Superscript && b == TextDrawMode::Subscript) ||
                         (a == TextDrawMode::Subscript && b == TextDrawMode::Superscript);
    if (!stacked) continue;
    // With the pair at x 7 and 11, d is 4, and a character at 15 moves to 11, so the whole rest of
    // the row closes up. Reading d inside the loop takes in the earlier shifts.
    const double d = rects[k].trans.x - rects[k - 1].trans.x;
    for (size_t j = k; j < rects.size(); ++j) rects[j].trans.x -= d;
  }
  return rects;
}

void align_string_rects(TextAlign align, std::vector<StringRect>& rects) {
  if (rects.empty()) return;
  if (align == TextAlign::Start) return align_start(rects, false);
  if (align == TextAlign::End) return align_start(rects, true);
  // Only Normal characters set the span and the mean offset, so scripts don't pull the text to one
  // side. A span 12 wide moves the row 6 to the left.
  size_t normals = 0;
  double x_lo = std::numeric_limits<double>::max(), x_hi = std::numeric_limits<double>::lowest();
  Point2D offset_sum;
  for (const StringRect& r : rects) {
    if (r.draw_mode != TextDrawMode::Normal) continue;
    ++normals;
    const double cx = r.centre().x;
    x_lo = std::min(x_lo, cx - r.width / 2);
    x_hi = std::max(x_hi, cx + r.width / 2);
    offset_sum = offset_sum + r.offset;
  }
  // Without two normal characters there is no span to centre on.
  if (normals < 2) return align_start(rects, false);
  const Point2D shift{(x_hi - x_lo) / 2, 0.0};
  const Point2D offset = offset_sum * (1.0 / static_cast<double>(normals));
  for (StringRect& r : rects) {
    r.trans = r.trans - shift;
    r.offset = offset;
  }
}

std::vector<StringRect> aligned_string_rects(std::string_view text, TextAlign align, double font_size) {
  std::vector<StringRect> rects = string_rects(text, font_size);
  align_string_rects(align, rects);
  return rects;
}

// Cuts a label into pieces, joins these into groups led by a capital, and lays the groups out by
// orientation. N followed by H with a subscript 2 forms the groups N and H2: E reads NH2 anchored
// on N, W reads H2N anchored on the same N, and N or S puts each group on its own line.
std::vector<StringRect> label_string_rects(std::string_view label, LabelOrient orient, double font_size) {
  std::vector<std::string> pieces;
  if (label.starts_with("<lit>")) {
    std::string_view body = label.substr(5);
    // Literal text stays one piece. Without a closing tag, close is npos and substr takes the
    // whole rest.
    const size_t close = body.find("</lit>");
    pieces.emplace_back(body.substr(0, close));
  } else {
    std::string current;
    for (size_t i = 0; i < label.size(); ++i) {
      const char c = label[i];
      // Cuts fall before an opening sup or sub tag, a colon or a capital. Lower-case letters and
      // closing tags stay with what precedes them, so Cl remains whole.
      const bool cut = (c == '<' && i + 1 < label.size() && label[i + 1] == 's') || c == ':' || is_upper(c);
      if (cut && !current.empty()) {
        pieces.push_back(std::move(current));
        // A moved-from string holds an unspecified value, so it must be cleared before it is
        // filled again.
        current.clear();
      }
      current += c;
    }
    if (!current.empty()) pieces.push_back(std::move(current));
  }
  if (pieces.empty()) return {};
  std::vector<std::string> groups;
  if (pieces.size() >= 2) {
    // The first lone plus or minus superscript goes to the end: N, +, H, 3 becomes N, H, 3, +, so
    // the charge follows the hydrogens. For W it stays with its atom, which is then written last.
    if (orient == LabelOrient::E || orient == LabelOrient::S) {
      auto charge = std::find_if(pieces.begin(), pieces.end(),
                                 [](const std::string& p) { return p == "<sup>+</sup>" || p == "<sup>-</sup>"; });
      if (charge != pieces.end()) std::rotate(charge, charge + 1, pieces.end());
    }
    bool seen_upper = false;
    for (std::string& piece : pieces) {
      const bool upper = is_upper(piece.front());
      // A capital opens a new group only after an earlier capital, so a leading mass number joins
      // its element: 13, C, H, 3 gives 13C and H3. No piece is empty here, which front() relies
      // on.
      if (groups.empty() || (upper && seen_upper)) {
        groups.push_back(std::move(piece));
      } else {
        groups.back() += piece;
      }
      seen_upper = seen_upper || upper;
    }
  } else {
    groups.push_back(std::move(pieces.front()));
  }
  std::vector<StringRect> out;
  if (orient == LabelOrient::E || orient == LabelOrient::W) {
    std::string text;
    if (orient == LabelOrient::E) {
      for (const std::string& g : groups) text += g;
    } else {
      for (auto it = groups.rbegin(); it != groups.rend(); ++it) text += *it;
    }
    out = string_rects(text, font_size);
    align_string_rects(orient == LabelOrient::E ? TextAlign::Start : TextAlign::End, out);
    return out;
  }
  double shift = 0.0;
  for (const std::string& g : groups) {
    std::vector<StringRect> rects = string_rects(g, font_size);
    align_string_rects(TextAlign::Middle, rects);
    double tallest = 0.0;
    for (StringRect& r : rects) {
      r.y_shift = shift;
      tallest = std::max(tallest, r.height);
    }
    // The next line is placed by the tallest character of this one: with height 8 its y_shift is
    // 8.8 further on, negative for N and positive for S.
    if (orient == LabelOrient::N) shift -= 1.1 * tallest;
    if (orient == LabelOrient::S) shift += 1.1 * tallest;
    out.insert(out.end(), rects.begin(), rects.end());
  }
  return out;
}

// Gives the first colon the height of its lower neighbour, so 8 and 5.28 give 5.28; a missing
// neighbour counts as 0. The colon is found by its index in the tag-free label, so rects must hold
// one entry per character in label order.
void adjust_colon_height(std::string_view label, std::vector<StringRect>& rects) {
  std::string plain;
  bool unclosed = false;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '<') {
      const size_t close = label.find('>', i);
      if (close == std::string_view::npos) {
        unclosed = true;
        break;
      }
      i = close;
      continue;
    }
    plain += label[i];
  }
  // With an unclosed tag the stripped text is incomplete, so the index is taken from the raw
  // label.
  if (unclosed) plain.assign(label);
  const size_t i = plain.find(':');
  if (i == std::string::npos || i >= rects.size()) return;
  const double before = i > 0 ? rects[i - 1].height : 0.0;
  const double after = i + 1 < rects.size() ? rects[i + 1].height : 0.0;
  rects[i].height = std::min(before, after);
}

bool is_linear_atom(const model::TopologyBlock& topology, std::span<const Point2D> positions, size_t atom) {
  const model::Bond* bonds[2] = {nullptr, nullptr};
  size_t others[2] = {0, 0};
  size_t count = 0;
  for (const model::Bond& b : topology.bonds()) {
    const size_t begin = b.begin.value, end = b.end.value;
    if (begin != atom && end != atom) continue;
    if (count < 2) {
      bonds[count] = &b;
      others[count] = begin == atom ? end : begin;
    }
    // Counting goes on past two so that an atom with three or more bonds is rejected below.
    ++count;
  }
  if (count != 2 || atom >= positions.size() || others[0] >= positions.size() || others[1] >= positions.size()) {
    return false;
  }
  const Point2D v1 = positions[others[0]] - positions[atom], v2 = positions[others[1]] - positions[atom];
  // A neighbour drawn on top of the atom gives no direction, and normalising its vector would
  // divide by zero.
  if (v1.length() < 1e-16 || v2.length() < 1e-16) return false;
  const double cosine = (v1 * (1.0 / v1.length())).dot(v2 * (1.0 / v2.length()));
  return cosine < -0.95 && bonds[0]->order == bonds[1]->order;
}

}  // namespace brevantis::draw
