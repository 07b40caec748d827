/*
 * Clears the per-molecule lists of a drawing state and refills them in a fixed sequence, each step
 * reading what earlier steps left there. Labels come first, because an atom without one is a bare
 * vertex and the joins look only at such atoms. The joins also need the solid-line list, so they
 * follow the bond lines, and clash resolution follows both. Strokes and circles are appended to
 * one shared shape list in step order. The first DrawingError ends the pass and leaves the state
 * partly filled.
 */
#include "draw/draw_pass.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "diagnostics/allocation_errors.hpp"
#include "diagnostics/try.hpp"
#include "draw/bond_lines.hpp"
#include "elements/element.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::draw {
namespace {

// Joins isotope, symbol, map number, charge and hydrogens in that order, as text with markup for
// raised and lowered parts. An empty result means the atom gets no label. Element 7 with charge 1
// and three hydrogens gives "N<sup>+</sup>H<sub>3</sub>".
std::string label_text(const DrawState& state, const model::TopologyBlock& topology,
                       std::span<const Point2D> positions, size_t atom, size_t degree) {
  const model::Atom& a = topology.atoms()[atom];
  const auto& p = a.properties;
  std::string symbol;
  if (a.element == 0) {
    symbol = "*";
  } else if (auto s = elements::vocabulary::element_symbol(a.element)) {
    symbol = *s;
  } else {
    symbol = "?";
  }
  const std::string isotope = p.rare().isotope ? fmt::format("<sup>{}</sup>", *p.rare().isotope) : "";
  const std::string map = p.rare().atom_map ? fmt::format(":{}", *p.rare().atom_map) : "";
  std::string charge;
  if (p.formal_charge == 1 || p.formal_charge == -1) {
    charge = p.formal_charge > 0 ? "<sup>+</sup>" : "<sup>-</sup>";
  } else if (p.formal_charge != 0) {
    // The magnitude precedes the sign, so a charge of -2 reads "2-". A charge of one is handled
    // above, without its digit.
    charge = fmt::format("<sup>{}{}</sup>", std::abs(static_cast<int>(p.formal_charge)),
                         p.formal_charge > 0 ? '+' : '-');
  }
  // A carbon with at least one bond never lists hydrogens, even when an isotope or charge forces
  // its label. An unbonded carbon with four hydrogens still becomes "CH<sub>4</sub>".
  const bool chain_carbon = a.element == 6 && degree > 0;
  std::string hydrogens;
  if (!chain_carbon) {
    // The count list may be shorter than the atom list; a missing entry counts as zero.
    const int64_t implicit = atom < state.implicit_h_counts.size() ? state.implicit_h_counts[atom] : 0;
    const int64_t count = implicit + p.explicit_hydrogens;
    if (count == 1) hydrogens = "H";
    if (count > 1) hydrogens = fmt::format("H<sub>{}</sub>", count);
  }
  // Only an undecorated atom reaches the short forms. A bonded carbon then stays blank unless its
  // bonds run straight through it, where no corner would show that an atom is there.
  if (isotope.empty() && map.empty() && charge.empty() && hydrogens.empty()) {
    if (chain_carbon) return is_linear_atom(topology, positions, atom) ? "C" : "";
    return symbol;
  }
  return isotope + symbol + map + charge + hydrogens;
}

// The stream-style reading of an end-point array "(n a b ...)": the values
// and whether the closing parenthesis was missing.
struct UnsignedStream {
  std::string_view text;
  size_t at = 0;

  // One token: blanks, an optional sign, digits; a value modulo 2^32.
  std::optional<uint32_t> next(bool& overflow) {
    // Cleared on each call, so the flag describes this token alone.
    overflow = false;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negative = text[at] == '-';
      ++at;
    }
    // Comparing with this position later tells "no digits" from the value zero; a lone sign is
    // also no number.
    const size_t digits_start = at;
    uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // After the limit is passed the sum stays frozen, which keeps the 64-bit value from
      // wrapping, but the remaining digits are still consumed so that the next call starts after
      // the whole token.
      if (!overflow) {
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        if (value > std::numeric_limits<uint32_t>::max()) overflow = true;
      }
      ++at;
    }
    if (at == digits_start) return std::nullopt;
    // An overflowing token gives the largest 32-bit value whatever its sign.
    if (overflow) return std::numeric_limits<uint32_t>::max();
    uint32_t v = static_cast<uint32_t>(value);
    // Unsigned negation wraps, so "-1" becomes 4294967295, which the range test in variation_bonds
    // refuses for any molecule with fewer atoms.
    if (negative) v = 0u - v;
    return v;
  }
};

// Counts beyond what the text could list are refused before anything is
// allocated; a count a little past the listed values repeats the last one.
constexpr size_t kCountSlack = 1024;

// Skips the first character, reads a count and then that many values. "(3 1 2 5)" has count 3,
// gives 1, 2 and 5 and stops on the closing parenthesis, so nothing is warned about. Missing
// parentheses only produce warnings; an excessive count or a missing first value is an error.
std::expected<std::vector<uint32_t>, DrawingError> read_end_points(std::string_view text) {
  const bool warn_first = text.empty() || text.front() != '(';
  bool close_missing = true;
  std::vector<uint32_t> values;
  UnsignedStream in{text, text.empty() ? size_t{0} : size_t{1}};
  bool overflow = false;
  if (const auto count_token = in.next(overflow)) {
    const uint32_t count = *count_token;
    // The bound limits how far the loop below can grow the vector. For a text of 9 characters,
    // counts up to 1033 pass.
    if (overflow || count > text.size() + kCountSlack) {
      return std::unexpected(DrawingError::VariationArray{
          UnsignedStreamError::Allocation{diagnostics::TryReserveError::CapacityOverflow{}}});
    }
    bool failed = false;
    std::optional<uint32_t> last;
    // Once the text has run out, the last value is repeated: "(4 1 2" gives 1, 2, 2, 2. When a
    // token is not a number, zeros fill the rest instead: "(4 1 2)" gives 1, 2, 0, 0, and
    // variation_bonds then rejects the zero.
    for (uint32_t k = 0; k < count; ++k) {
      if (!failed && in.at < text.size()) {
        bool of = false;
        const auto v = in.next(of);
        if (!v) {
          failed = true;
          // Without an earlier value there is nothing to repeat, so the list stays empty and the
          // check after the loop reports the missing first value. A count of zero is accepted as
          // an empty list.
          if (!last) break;
          last = 0;
        } else {
          last = *v;
          failed = of;
        }
      }
      if (!last) break;
      values.push_back(*last);
    }
    if (count > 0 && values.empty()) {
      return std::unexpected(DrawingError::VariationArray{UnsignedStreamError::MissingFirstValue{}});
    }
    // A failed read counts as a missing parenthesis even when one is present, as in "(4 1 2)".
    close_missing = failed || in.at >= text.size() || text[in.at] != ')';
  }
  if (warn_first) std::fputs("WARNING: first character of V3000 array is not '('\n", stderr);
  if (close_missing) std::fputs("WARNING: final character of V3000 array is not ')'\n", stderr);
  return values;
}

// Acts only on bonds that carry both properties. Each listed atom gets a circle, and each bond
// joining two listed atoms gets a wide line. Must run before draw_bond_lines, since it may remove
// the label of the bond's begin atom.
std::expected<void, DrawingError> variation_bonds(DrawState& state, const model::TopologyBlock& topology) {
  const size_t n = topology.atom_count();
  for (const model::Bond& bond : topology.bonds()) {
    const model::properties::PropertyValue* ends = bond.properties.get("_MolFileBondEndPts");
    const model::properties::PropertyValue* attach = bond.properties.get("_MolFileBondAttach");
    std::string ends_text;
    if (ends != nullptr) ends_text = BV_TRY(property_text(*ends));
    // The text itself is not used; the call makes a value without a text form fail the pass, even
    // when the end-point property is absent.
    if (attach != nullptr) BV_TRY(property_text(*attach));
    if (ends == nullptr || attach == nullptr) continue;
    const std::vector<uint32_t> points = BV_TRY(read_end_points(ends_text));
    // Starts afresh for each variation bond, so lists do not mix. An atom listed twice gets two
    // circles, but the lines between marked atoms are added once.
    std::vector<bool> marked(n, false);
    for (uint32_t v : points) {
      // Listed indexes start at 1, so zero must be refused before the subtraction below. With five
      // atoms, 5 maps to index 4 and 6 is an error.
      if (v == 0 || v > n) return std::unexpected(DrawingError::VariationIndex{v, n});
      const size_t atom = v - 1;
      marked[atom] = true;
      DrawShape circle;
      circle.atom1 = atom;
      for (int k = 0; k < 16; ++k) {
        // Sixteen points lie 22.5 degrees apart; k = 4 gives a quarter turn, one radius from the
        // atom along y.
        const double a = k * 2 * std::numbers::pi / 16;
        circle.points.push_back(state.at_cds[atom] +
                                Point2D{std::cos(a), std::sin(a)} * state.variable_atom_radius);
      }
      circle.colour = state.variable_attachment_colour;
      circle.width = 1.0;
      state.shapes.push_back(std::move(circle));
    }
    for (const model::Bond& other : topology.bonds()) {
      if (!marked[other.begin.value] || !marked[other.end.value]) continue;
      DrawShape line;
      line.atom1 = other.begin.value;
      line.atom2 = other.end.value;
      line.bond = other.id.value;
      line.points = {state.at_cds[other.begin.value], state.at_cds[other.end.value]};
      line.colour = state.variable_attachment_colour;
      line.width = state.bond_line_width * state.variable_bond_width_multiplier;
      state.shapes.push_back(std::move(line));
    }
    // Dropping the label of an element-0 begin atom removes its "*" and leaves no boxes for the
    // bond line to be pulled back from.
    if (topology.atoms()[bond.begin.value].element == 0) state.atom_labels[bond.begin.value].reset();
  }
  return {};
}

// The inputs and the result of the orientation rule of one atom.
void trace_orientation(size_t atom, size_t degree, Point2D position, const std::vector<Point2D>& neighbours,
                       Point2D sum, LabelOrient orient) {
  // Tested before the text is built, so a normal run does no formatting here.
  if (!debug_svg_row_enabled(123)) return;
  std::string listed;
  for (const Point2D p : neighbours) listed += (listed.empty() ? "" : " ") + trace_point(p);
  write_trace(fmt::format("BREVAN_ATOM_ORIENT_INPUT atom={} degree={} pos={} nbrs=[{}] vec={}\n", atom,
                          degree, trace_point(position), listed, trace_point(sum)));
  write_trace(fmt::format("BREVAN_ATOM_ORIENT atom={} orient={}\n", atom, orient_letter(orient)));
}

// Writes one line for the label, then one for each character box, or a single "none" line for an
// atom without a label.
void trace_label(size_t atom, const std::optional<AtomLabel>& label) {
  if (!debug_svg_row_enabled(142)) return;
  if (!label) {
    write_trace(fmt::format("BREVAN_ROW142_LABEL_EXTRACT atom={} none\n", atom));
    return;
  }
  write_trace(fmt::format("BREVAN_ROW142_LABEL_EXTRACT atom={} text={} pos={} orient={} rects={}\n", atom,
                          label->text, trace_point(label->position), orient_letter(label->orient),
                          label->rects.size()));
  for (size_t i = 0; i < label->rects.size(); ++i) {
    const StringRect& r = label->rects[i];
    write_trace(
        fmt::format("BREVAN_ROW142_LABEL_RECT atom={} idx={} ch={} mode={} trans={} offset={} g_centre={} "
                    "y_shift={} width={} height={} rect_corr={}\n",
                    atom, i, r.ch, static_cast<int>(r.draw_mode), trace_point(r.trans), trace_point(r.offset),
                    trace_point(r.g_centre), trace_real(r.y_shift), trace_real(r.width), trace_real(r.height),
                    trace_real(r.rect_corr)));
  }
}

// Lists each stroke point twice, as decimals and as bit patterns, in the same order, so that the
// n-th entries of both lists belong together.
void trace_join(size_t atom, size_t first_index, size_t second_index, const BondLine& first,
                const BondLine& second, const DrawShape& stroke) {
  std::string points, patterns;
  for (const Point2D p : stroke.points) {
    if (!points.empty()) points += ' ', patterns += ' ';
    points += trace_point(p);
    patterns += trace_point_bits(p);
  }
  write_trace(
      fmt::format("BREVAN_JOIN atom={} lines={},{} bonds={},{} atoms=({},{}),({},{}) first={}-{} "
                  "second={}-{} stroke={} bits={}\n",
                  atom, first_index, second_index, first.bond, second.bond, first.atom1, first.atom2,
                  second.atom1, second.atom2, trace_point(first.begin), trace_point(first.end),
                  trace_point(second.begin), trace_point(second.end), points, patterns));
}

// Adds a short three-point stroke through an unlabelled atom where two solid lines meet, at most
// one per atom. The solid-line list holds indexes into the line list, so both must be complete and
// unchanged since draw_bond_lines.
void joins(DrawState& state, const model::TopologyBlock& topology, const std::vector<size_t>& degree) {
  const bool traced = debug_svg_row_enabled(58);
  for (size_t atom = 0; atom < topology.atom_count(); ++atom) {
    // Lines at a labelled atom are pulled back from the label and have no common corner to cover.
    if (state.atom_labels[atom]) continue;
    bool eligible = degree[atom] == 2;
    if (degree[atom] == 3) {
      for (const model::Bond& b : topology.bonds()) {
        if (b.begin.value != atom && b.end.value != atom) continue;
        const size_t other = b.begin.value == atom ? b.end.value : b.begin.value;
        // An atom with three bonds qualifies only through a double bond to an end atom, as at a
        // carbonyl carbon, or through a bond marked as a wedge or dash.
        if ((b.order == model::BondOrder::Double && degree[other] == 1) ||
            b.direction == model::BondDirection::BeginWedge ||
            b.direction == model::BondDirection::BeginDash) {
          eligible = true;
        }
      }
    }
    if (!eligible) continue;
    bool made = false;
    for (size_t i = 0; i < state.solid_lines.size() && !made; ++i) {
      const BondLine& first = state.lines[state.solid_lines[i]];
      if (first.atom1 != atom && first.atom2 != atom) continue;
      // A line may be stored in either direction; `p` is its end at this atom and `a` its far end.
      const Point2D p = first.atom1 == atom ? first.begin : first.end;
      const Point2D a = first.atom1 == atom ? first.end : first.begin;
      for (size_t j = 0; j < state.solid_lines.size(); ++j) {
        if (j == i) continue;
        const BondLine& second = state.lines[state.solid_lines[j]];
        if (second.atom1 != atom && second.atom2 != atom) continue;
        const Point2D q = second.atom1 == atom ? second.begin : second.end;
        // The limit is on the squared distance, so ends more than 0.001 apart do not meet. This
        // passes over lines drawn beside the atom's position.
        if ((q - p).length_sq() > 1e-6) continue;
        const Point2D b = second.atom1 == atom ? second.end : second.begin;
        const double f = first.colour == second.colour ? 0.05 : 0.025;
        DrawShape stroke;
        stroke.points = {p + (a - p) * f, p, p + (b - p) * f};
        stroke.colour = first.colour;
        stroke.width = first.width;
        stroke.scale_width = first.scale_width;
        if (traced) {
          trace_join(atom, state.solid_lines[i], state.solid_lines[j], first, second, stroke);
        }
        state.shapes.push_back(std::move(stroke));
        // Ends the outer loop as well; the break below leaves only the inner one.
        made = true;
        break;
      }
    }
  }
}

// Adds a wide stroke between the two atom positions, not the label-trimmed line ends. A bond
// without the property is skipped, but a property that is not a string fails the pass.
std::expected<void, DrawingError> highlights(DrawState& state, const model::TopologyBlock& topology) {
  for (const model::Bond& bond : topology.bonds()) {
    const model::properties::PropertyValue* value = bond.properties.get("_highlight");
    if (value == nullptr) continue;
    auto text = value->as_string();
    if (!text) return std::unexpected(DrawingError::Property{std::move(text).error()});
    // The match is exact, so "True" or "yes" leaves the bond plain without an error.
    if (**text != std::string_view("true") && **text != std::string_view("1")) continue;
    DrawShape stroke;
    stroke.atom1 = bond.begin.value;
    stroke.atom2 = bond.end.value;
    stroke.bond = bond.id.value;
    stroke.points = {state.at_cds[bond.begin.value], state.at_cds[bond.end.value]};
    stroke.colour = {1.0, 0.8, 0.2, 1.0};
    stroke.width = 3 * state.bond_line_width;
    state.shapes.push_back(std::move(stroke));
  }
  return {};
}

}  // namespace

// `positions` needs an entry for each atom and must not view state.at_cds, which is assigned from
// it. The implicit hydrogen counts, font size and colours are not reset here, so they must be set
// beforehand.
std::expected<void, DrawingError> draw_atoms_and_bonds(DrawState& state, const PreparedDrawing& input,
                                                       std::span<const Point2D> positions,
                                                       double font_scale) {
  const model::TopologyBlock& topology = input.topology;
  state.at_cds.assign(positions.begin(), positions.end());
  state.font_scale = font_scale;
  state.atom_labels.clear();
  state.label_orients.clear();
  state.lines.clear();
  state.wedges.clear();
  state.arrows.clear();
  state.shapes.clear();
  state.post_shapes.clear();
  state.radicals.clear();
  state.double_bonds.clear();
  state.solid_lines.clear();
  state.draw_order.clear();
  state.annotations.clear();
  state.notes.clear();
  state.reset_extents();

  const size_t n = topology.atom_count();
  std::vector<size_t> degree(n, 0);
  std::vector<std::vector<Point2D>> neighbours(n);
  for (const model::Bond& b : topology.bonds()) {
    ++degree[b.begin.value];
    ++degree[b.end.value];
    // Filled in bond order, which label_orientation expects.
    neighbours[b.begin.value].push_back(positions[b.end.value]);
    neighbours[b.end.value].push_back(positions[b.begin.value]);
  }
  for (size_t atom = 0; atom < n; ++atom) {
    Point2D sum;
    // The sum points towards the side where the neighbours lie; two neighbours placed evenly left
    // and right cancel to zero.
    for (Point2D p : neighbours[atom]) sum = sum + (p - positions[atom]);
    const uint8_t element = topology.atoms()[atom].element;
    const LabelOrient orient =
        label_orientation(degree[atom], element, positions[atom], neighbours[atom], sum);
    if (atom == 18 || atom == 19)
      trace_orientation(atom, degree[atom], positions[atom], neighbours[atom], sum, orient);
    // Stored for atoms without a label too, so the list can be indexed by atom.
    state.label_orients.push_back(orient);
    std::string text = label_text(state, topology, positions, atom, degree[atom]);
    if (text.empty()) {
      // The empty entry keeps the label list aligned with the atoms, since later steps index it by
      // atom number.
      state.atom_labels.emplace_back();
      if (atom == 55 || atom == 59) trace_label(atom, state.atom_labels.back());
      continue;
    }
    AtomLabel label;
    // Both box calls read the text, so they must come before it is moved into the label.
    label.rects = label_string_rects(text, orient, state.font_size * state.font_scale);
    adjust_colon_height(text, label.rects);
    label.text = std::move(text);
    label.atom = atom;
    label.position = positions[atom];
    label.colour = atom_colour_of(element);
    label.orient = orient;
    label.atomic_number = element;
    state.atom_labels.push_back(std::move(label));
    if (atom == 55 || atom == 59) trace_label(atom, state.atom_labels.back());
  }
  BV_TRY(variation_bonds(state, topology));
  draw_bond_lines(state, topology, input.ring_info);
  joins(state, topology, degree);
  // Runs after the bond lines because the test for a free label position looks at lines and wedges
  // as well as other labels.
  resolve_label_clashes(state);
  BV_TRY(highlights(state, topology));
  BV_TRY(draw_notes(state, topology));
  place_radicals(state, topology);
  BV_TRY(draw_data_sgroups(state, topology));
  BV_TRY(draw_sgroup_brackets(state, topology));
  BV_TRY(draw_link_nodes(state, topology, input.properties));
  return {};
}

}  // namespace brevantis::draw
