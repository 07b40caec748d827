/*
 * Adds substance group texts, group brackets and link node marks to a DrawState. Texts become
 * annotations and brackets become post_shapes, all in the flipped coordinates of at_cds, where y
 * is the negative of the molecule's y. Both kinds are therefore still in molecule units and must
 * be added before the mapping to pixels. Atom positions have to be present in at_cds before any of
 * the drawing functions runs.
 */
#include <cmath>
#include <cstdio>

#include "diagnostics/try.hpp"
#include "draw/draw_pass.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"

namespace brevantis::draw {
namespace {

// Keeps an absent property, returned as an empty optional, apart from one that is present but
// cannot be turned into text, which is an error.
std::expected<std::optional<std::string>, DrawingError> group_text(const model::SubstanceGroup& group,
                                                                   std::string_view key) {
  const model::properties::PropertyValue* value = group.props.get(key);
  if (value == nullptr) return std::optional<std::string>();
  return std::optional<std::string>(BV_TRY(property_text(*value)));
}

// Accepts a field only if it was read completely as a number. The error names the group, the field
// and the kind of failure, and gives the length of the text.
std::expected<double, DrawingError> field_number(size_t group, std::string_view text, const char* field) {
  const auto read = model::properties::property_numeric::extract_f64_field(text);
  if (read.kind == model::properties::property_numeric::DecimalFieldKind::Complete) return read.value;
  return std::unexpected(DrawingError::DataFieldDouble{
      group, field, DoubleLexicalReadError{std::string(enum_name(read.kind)), text.size()}});
}

// Two alignments are taken: measured shapes the rectangles stored now, while align is kept in the
// note and used when the text is measured again in pixels.
Annotation sgroup_note(const DrawState& state, std::string text, std::string class_, TextAlign measured,
                       TextAlign align, Point2D position) {
  Annotation note;
  note.font_scale = state.annotation_font_scale * state.font_scale;
  note.font_size = state.font_size;
  // The text is measured before it is moved into the note on the next line.
  note.rects = aligned_string_rects(text, measured, state.font_size * note.font_scale);
  note.text = std::move(text);
  note.class_ = std::move(class_);
  note.colour = state.note_colour;
  note.align = align;
  note.position = position;
  return note;
}

DrawShape black_polyline(const DrawState& state, std::vector<Point2D> points) {
  DrawShape shape;
  shape.points = std::move(points);
  shape.colour = {0, 0, 0, 1};
  shape.width = state.bond_line_width;
  return shape;
}

}  // namespace

std::expected<void, DrawingError> draw_data_sgroups(DrawState& state, const model::TopologyBlock& topology) {
  struct Pending {
    std::optional<size_t> anchor;
    std::string text;
    std::optional<Point2D> at;
  };
  // Groups are read completely before any note is added, so a bad number in a later group leaves
  // the annotations untouched.
  std::vector<Pending> pending;
  for (const model::SubstanceGroup& group : topology.substance_groups()) {
    const auto type = BV_TRY(group_text(group, "TYPE"));
    if (!type || *type != "DAT") continue;
    if (group.data_fields.empty()) continue;
    std::string text;
    for (size_t i = 0; i < group.data_fields.size(); ++i) {
      // Several data fields form one line: the fields A and B become A|B.
      if (i > 0) text += '|';
      text += group.data_fields[i].bytes;
    }
    if (text.empty()) continue;
    std::optional<size_t> anchor;
    if (!group.atoms.empty()) anchor = group.atoms.front().value;
    const size_t index = group.id.value;
    const auto display = BV_TRY(group_text(group, "FIELDDISP"));
    std::optional<Point2D> at;
    bool placed = false;
    // Index 25 is read below, so shorter text is treated as if no position had been given. The
    // first ten characters hold x and the next ten hold y.
    if (display && display->size() >= 26) {
      const std::string_view d = *display;
      const double x = BV_TRY(field_number(index, d.substr(0, 10), "x"));
      const double y = BV_TRY(field_number(index, d.substr(10, 10), "y"));
      // R makes the numbers an offset from the first atom. With that atom at (3, -1), x 1.5 and y
      // 2 give (4.5, -3), since y is negated as in at_cds. Offsets within 0.001 of zero leave the
      // position empty, and the note is placed automatically.
      if (d[25] == 'R') {
        if (!anchor) continue;
        if (std::abs(x) > 0.001 || std::abs(y) > 0.001) at = state.at_cds[*anchor] + Point2D{x, -y};
      } else {
        at = Point2D{x, -y};
      }
      placed = true;
    }
    if (!placed && !anchor) {
      std::fputs("FIELDDISP info not found for DAT SGroup which isn't associated with an atom. SGroup will not be "
                 "included.\n",
                 stderr);
      continue;
    }
    pending.push_back({anchor, std::move(text), at});
  }
  for (Pending& p : pending) {
    Annotation note =
        sgroup_note(state, std::move(p.text), "note", TextAlign::Start, TextAlign::Start, p.at.value_or(Point2D{}));
    // A pending entry without a position has an anchor, because groups that lack both were dropped
    // above.
    if (!p.at) place_atom_note(state, topology, *p.anchor, note);
    state.annotations.push_back(std::move(note));
  }
  return {};
}

// Draws each bracket as a line with a short hook at both ends, then labels one bracket of the
// group with its CONNECT and TYPE texts.
std::expected<void, DrawingError> draw_sgroup_brackets(DrawState& state, const model::TopologyBlock& topology) {
  for (const model::SubstanceGroup& group : topology.substance_groups()) {
    if (!group.display) continue;
    struct Bracket {
      Point2D p1, p2, hook;
    };
    std::vector<Bracket> brackets;
    for (const model::SGroupBracket& b : group.display->brackets) {
      if (b.points.size() < 2) continue;
      brackets.push_back({{b.points[0][0], -b.points[0][1]}, {b.points[1][0], -b.points[1][1]}, {}});
    }
    if (brackets.empty()) continue;
    // This box around all bracket ends decides which group atoms count as lying inside.
    double x0 = brackets[0].p1.x, x1 = x0, y0 = brackets[0].p1.y, y1 = y0;
    for (const Bracket& b : brackets) {
      for (Point2D p : {b.p1, b.p2}) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
    }
    Point2D centre, inside_sum, all_sum;
    size_t inside = 0;
    for (AtomId a : group.atoms) {
      const Point2D p = state.at_cds[a.value];
      all_sum = all_sum + p;
      if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) {
        inside_sum = inside_sum + p;
        ++inside;
      }
    }
    // The reference point is the mean of the atoms inside the box, or of all group atoms if none
    // is inside. It tells the hooks which way to point.
    if (inside > 0) {
      centre = inside_sum * (1.0 / static_cast<double>(inside));
    } else if (!group.atoms.empty()) {
      centre = all_sum * (1.0 / static_cast<double>(group.atoms.size()));
    }
    auto in_group = [&](AtomId a) { return std::find(group.atoms.begin(), group.atoms.end(), a) != group.atoms.end(); };
    // Each pair starts with an atom of the group, whichever way the bond is stored, so the first
    // point marks the inner side.
    std::vector<std::pair<Point2D, Point2D>> crossing;
    for (BondId id : group.bonds) {
      if (id.value >= topology.bond_count()) continue;
      const model::Bond& bond = topology.bonds()[id.value];
      if (in_group(bond.begin)) {
        crossing.emplace_back(state.at_cds[bond.begin.value], state.at_cds[bond.end.value]);
      } else if (in_group(bond.end)) {
        crossing.emplace_back(state.at_cds[bond.end.value], state.at_cds[bond.begin.value]);
      }
    }
    for (Bracket& b : brackets) {
      Point2D r = centre;
      for (const auto& [a, o] : crossing) {
        const Point2D d1 = b.p2 - b.p1, d2 = o - a;
        if (std::abs(d1.cross(d2)) < 1e-10) continue;
        // A bond that crosses the bracket is a better guide to its inner side than the overall
        // centre. If several cross, the last one decides.
        if (segments_cross(b.p1, b.p2, a, o)) r = a;
      }
      const Point2D v = b.p2 - b.p1;
      // The hook is perpendicular to the bracket and 0.15 of its length. For (0,0) to (0,2) it is
      // (0.3, 0), which is kept for a reference point at (1,1) and reversed for one at (-1,1), so
      // it points inwards.
      Point2D w = Point2D{v.y, -v.x} * 0.15;
      if ((b.p2 - r).dot(w) > 0) w = w * -1.0;
      b.hook = w;
      state.post_shapes.push_back(black_polyline(state, {b.p1 + w, b.p1, b.p2, b.p2 + w}));
    }
    if (!state.draw_annotations) continue;
    const Point2D d = brackets.back().p1 - brackets.back().p2;
    // A last bracket without length has no direction to judge by, so the group gets no labels; its
    // shapes are already stored.
    if (d.length() < 1e-16) continue;
    // The last bracket counts as horizontal when it lies within 45 degrees of the x axis, and this
    // holds for the whole group.
    const bool horizontal = std::abs(d.x) / d.length() > 0.7071067811865475;
    size_t label = brackets.size() - 1;
    // Finds the bracket with the largest p2.y if horizontal, or else the largest p2.x. The scan
    // runs backwards with a strict comparison, so the later bracket wins a tie.
    for (size_t k = brackets.size(); k-- > 0;) {
      const double candidate = horizontal ? brackets[k].p2.y : brackets[k].p2.x;
      const double current = horizontal ? brackets[label].p2.y : brackets[label].p2.x;
      if (candidate > current) label = k;
    }
    const Bracket& lb = brackets[label];
    auto add_note = [&](std::string text, bool first_end) {
      const Point2D e = first_end ? lb.p1 : lb.p2;
      const Point2D h = e + lb.hook;
      const TextAlign align = e.x > h.x ? TextAlign::Start : TextAlign::Middle;
      // The position is the bracket end minus the hook, which is just outside. An end at (0,2)
      // with hook (0.3,0) puts the note at (-0.3,2).
      state.annotations.push_back(
          sgroup_note(state, std::move(text), "connect", TextAlign::Middle, align, e * 2.0 - h));
    };
    if (const auto connect = BV_TRY(group_text(group, "CONNECT"))) {
      const bool use_p1 = horizontal ? lb.p1.x > lb.p2.x : lb.p1.y < lb.p2.y;
      add_note(*connect, use_p1);
    }
    if (auto type = BV_TRY(group_text(group, "TYPE")); type && *type != "GEN") {
      if (!group.props.contains("LABEL")) {
        for (char& c : *type) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
      }
      // This is the same comparison as for CONNECT but with the result negated, so the two texts
      // never share an end.
      const bool use_p2 = horizontal ? lb.p2.x < lb.p1.x : lb.p2.y > lb.p1.y;
      add_note(*type, !use_p2);
    }
  }
  return {};
}

std::expected<void, DrawingError> draw_link_nodes(DrawState& state, const model::TopologyBlock& topology,
                                                  const model::properties::MoleculeProperties& properties) {
  if (!properties.props.contains("_molLinkNodes")) return {};
  // The start value lies far to the left so that the first bracket normally replaces it; the test
  // after the loop uses it to tell whether one was recorded.
  double best_x = -1000.0;
  Point2D best_point, best_vector;
  for (const model::Bond& bond : topology.bonds()) {
    const model::properties::PropertyValue* value = bond.properties.get("_MolFileBondEndPts");
    if (value == nullptr) continue;
    if (value->kind() != model::PropertyValueKind::String) {
      return std::unexpected(
          DrawingError::Property{model::properties::PropertyValueError{model::PropertyValueKind::String, value->kind()}});
    }
    const Point2D l = state.at_cds[bond.begin.value];
    const Point2D v = state.at_cds[bond.end.value] - l;
    // The bracket stands a third of the way along the bond and is a third of its length. For a
    // bond from (0,0) to (3,0) it runs from (0.999,-0.4995) to (0.999,0.4995).
    const Point2D q = l + v * 0.333;
    const Point2D o = Point2D{v.y, -v.x} * (0.5 * 0.333);
    const Point2D t = q + o, s = q - o;
    Point2D u = Point2D{(s - t).y, -(s - t).x} * 0.15;
    // Turns the hooks towards the begin atom. In that example the first result points to positive
    // x and is reversed.
    if ((s - l).dot(u) > 0) u = u * -1.0;
    DrawShape shape = black_polyline(state, {t + u, t, s, s + u});
    shape.atom1 = bond.begin.value;
    shape.atom2 = bond.end.value;
    shape.bond = bond.id.value;
    state.post_shapes.push_back(std::move(shape));
    // Keeps the rightmost bracket end of all marked bonds, so that a single label is placed there.
    if (s.x > best_x && s.x > t.x) {
      best_x = s.x;
      best_point = s;
      best_vector = q - l;
    } else if (t.x > best_x) {
      best_x = t.x;
      best_point = t;
      best_vector = q - l;
    }
  }
  if (best_x > -500 && state.draw_annotations) {
    const double len = best_vector.length();
    // Moves the label 0.2 units further along the bond, or straight to the right when the bond is
    // too short to give a direction.
    const Point2D shift = len > 1e-10 ? best_vector * (0.2 / len) : Point2D{0.2, 0.0};
    state.annotations.push_back(
        sgroup_note(state, "(1-1)", "linknode", TextAlign::Start, TextAlign::Start, best_point + shift));
  }
  return {};
}

}  // namespace brevantis::draw
