/*
 * Turns the atomNote and bondNote properties into placed annotations. Each note is measured first,
 * then offered a series of positions around its atom or along its bond, and appended to the state
 * once it has a position. The two placement routines only generate candidates in order of
 * preference; a shared helper asks the state how badly each one clashes and makes the choice.
 * Coordinates and atom labels must be in the state beforehand.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "diagnostics/try.hpp"
#include "draw/draw_pass.hpp"
#include "model/properties/property_string.hpp"

namespace brevantis::draw {
namespace {

// Coincident atoms have no direction between them, so a fixed diagonal of about unit length stands
// in and avoids a division by zero.
Point2D unit_or_diagonal(Point2D v) {
  const double len = v.length();
  if (len < 1e-16) return {0.7071, 0.7071};
  return v * (1.0 / len);
}

// The first candidate that touches nothing, else the first of the lowest
// clash class.
template <class Candidates>
void place(const DrawState& state, Annotation& note, Candidates&& candidates) {
  int best_class = -1;
  Point2D best;
  const bool done = candidates([&](Point2D at) {
    note.position = at;
    const int c = state.does_note_clash(note);
    if (c == 0) return true;
    if (best_class < 0 || c < best_class) {
      best_class = c;
      best = at;
    }
    return false;
  });
  // The note still holds the last position tried, so the best one has to be written back.
  if (!done && best_class >= 0) note.position = best;
}

Annotation make_note(const DrawState& state, std::string text, const DrawColour& colour) {
  Annotation note;
  note.font_scale = state.annotation_font_scale * state.font_scale;
  note.font_size = state.font_size;
  // The boxes are measured before the text is moved into the note, which leaves the source string
  // unusable.
  note.rects = aligned_string_rects(text, TextAlign::Middle, state.font_size * note.font_scale);
  note.text = std::move(text);
  note.class_ = "note";
  note.colour = colour;
  note.align = TextAlign::Middle;
  return note;
}

}  // namespace

std::expected<std::string, DrawingError> property_text(const model::properties::PropertyValue& value) {
  return model::properties::property_string::property_value_text(value);
}

// Picks a preferred direction from the bonds, then searches rings around the atom starting from
// it. With no bonds the direction is +y.
void place_atom_note(const DrawState& state, const model::TopologyBlock& topology, size_t atom, Annotation& note) {
  const Point2D p = state.at_cds[atom];
  std::vector<Point2D> u;
  for (const model::Bond& b : topology.bonds()) {
    if (b.begin.value != atom && b.end.value != atom) continue;
    const size_t other = b.begin.value == atom ? b.end.value : b.begin.value;
    u.push_back(unit_or_diagonal(state.at_cds[other] - p));
  }
  const bool labelled = state.atom_labels[atom].has_value();
  double angle = std::numbers::pi / 2;
  if (!u.empty()) {
    Point2D e;
    if (u.size() == 1) {
      // A labelled end atom gets its note opposite the bond, a bare one at a right angle to it: a
      // bond along (1,0) gives (0,-1).
      e = labelled ? u[0] * -1.0 : Point2D{u[0].y, -u[0].x};
    } else if (u.size() == 2) {
      const Point2D g = u[0] + u[1];
      // Two bonds normally send the note to the outside of their angle: (1,0) and (0,1) give
      // (-1,-1). A non-carbon atom with implicit hydrogens uses the inside instead. Opposite bonds
      // sum to almost nothing, so a perpendicular is taken.
      if (g.length_sq() > 1e-6) {
        const int32_t h = atom < state.implicit_h_counts.size() ? state.implicit_h_counts[atom] : 0;
        e = h != 0 && topology.atoms()[atom].element != 6 ? g : g * -1.0;
      } else {
        e = Point2D{-u[0].y, u[0].x} * (1.0 / u[0].length());
      }
    } else {
      // The limit is twice the average gap between bonds, for example 120 degrees for six. The
      // first pair closer than that supplies its bisector.
      const double limit = 4 * std::numbers::pi / static_cast<double>(u.size());
      bool found = false;
      for (size_t i = 0; i < u.size() && !found; ++i) {
        for (size_t j = i + 1; j < u.size(); ++j) {
          const Point2D sum = u[i] + u[j];
          // Rounding can push the dot product of unit vectors just past 1, where acos gives NaN,
          // hence the clamp.
          if (std::acos(std::clamp(u[i].dot(u[j]), -1.0, 1.0)) < limit && sum.length() >= 1e-16) {
            e = sum * (1.0 / sum.length());
            found = true;
            break;
          }
        }
      }
      if (!found) e = (u[0] + u[1]) * -1.0;
    }
    angle = std::atan2(e.y, e.x);
  }
  place(state, note, [&](auto&& try_at) {
    // The rings are 0.25, 0.5 and 0.75 from the atom, each tried in twelve steps of 30 degrees
    // before moving out. A labelled atom skips the innermost, leaving 24 candidates instead of 36.
    for (int a = labelled ? 2 : 1; a <= 3; ++a) {
      const double r = 0.25 * a;
      for (int t = 0; t < 360; t += 30) {
        const double phi = angle + t * std::numbers::pi / 180;
        if (try_at(p + Point2D{std::cos(phi), std::sin(phi)} * r)) return true;
      }
    }
    return false;
  });
}

void place_bond_note(const DrawState& state, const model::Bond& bond, Annotation& note) {
  const Point2D b = state.at_cds[bond.begin.value];
  Point2D e = state.at_cds[bond.end.value];
  // Ends closer than 0.01 are separated in this local copy only, so that the perpendicular has a
  // direction.
  if ((b - e).length_sq() < 1e-4) e = e + Point2D{0.1, 0.1};
  const Point2D along = e - b, w = b - e;
  const Point2D perp = w.length() < 1e-8 ? Point2D{} : Point2D{-w.y, w.x} * (1.0 / w.length());
  const double d = state.bond_offset_fraction;
  const int code = static_cast<int>(bond.order);
  const bool multiple = code == 2 || code == 3 || code == 12;
  place(state, note, [&](auto&& try_at) {
    // The midpoint is tried at all offsets, alternating sides, before the note slides along the
    // bond. Multiple bonds start at the second offset, giving 40 candidates rather than 50.
    for (double f : {0.5, 0.33, 0.66, 0.25, 0.75}) {
      const Point2D base = b + along * f;
      for (int k = multiple ? 2 : 1; k <= 5; ++k) {
        if (try_at(base + perp * (k * d))) return true;
        if (try_at(base - perp * (k * d))) return true;
      }
    }
    return false;
  });
}

// A property that cannot be converted to text ends the pass with its error, and notes appended
// before it remain in the state. Absent properties and empty texts are skipped.
std::expected<void, DrawingError> draw_notes(DrawState& state, const model::TopologyBlock& topology) {
  for (const model::Atom& atom : topology.atoms()) {
    const model::properties::PropertyValue* value = atom.properties.props.get("atomNote");
    if (value == nullptr) continue;
    std::string text = BV_TRY(property_text(*value));
    if (text.empty()) continue;
    Annotation note = make_note(state, std::move(text), state.atom_note_colour);
    place_atom_note(state, topology, atom.id.value, note);
    state.annotations.push_back(std::move(note));
  }
  for (const model::Bond& bond : topology.bonds()) {
    const model::properties::PropertyValue* value = bond.properties.get("bondNote");
    if (value == nullptr) continue;
    std::string text = BV_TRY(property_text(*value));
    if (text.empty()) continue;
    Annotation note = make_note(state, std::move(text), state.bond_note_colour);
    place_bond_note(state, bond, note);
    state.annotations.push_back(std::move(note));
  }
  return {};
}

}  // namespace brevantis::draw
