/*
 * Chooses a place beside each radical atom for its row of dots and stores the result as a
 * RadicalMark, without writing any output. A candidate box is built for each side of the atom or
 * its label, and the first that touches no bond wins. Bond geometry, atom positions and labels
 * must therefore already be in the DrawState.
 */
#include <cstdio>

#include <fmt/format.h>

#include "draw/draw_pass.hpp"

namespace brevantis::draw {

void place_radicals(DrawState& state, const model::TopologyBlock& topology) {
  // Clearing first means that a repeated call replaces the marks instead of adding to them.
  state.radicals.clear();
  const double l = 0.2 * state.bond_offset_fraction * state.font_scale;
  const double m = 3 * l, thickness = 1.5 * l;
  for (const model::Atom& atom : topology.atoms()) {
    if (atom.properties.radical_electrons <= 0) continue;
    const size_t i = atom.id.value;
    const uint8_t count = static_cast<uint8_t>(atom.properties.radical_electrons);
    // The row length grows by 4l per electron: 2l for one, 6l for two and 10l for three.
    const double row = (4.0 * count - 2) * l;
    const Point2D p = state.at_cds[i];
    double left = p.x - m, right = p.x + m, bottom = p.y - m, top = p.y + m;
    if (state.atom_labels[i]) {
      // The limits start inverted so that the first label rectangle replaces them all.
      left = bottom = std::numeric_limits<double>::max();
      right = top = std::numeric_limits<double>::lowest();
      label_extremes(*state.atom_labels[i], left, right, bottom, top);
    }
    auto candidate = [&](LabelOrient side) {
      StringRect r;
      r.offset = {};
      switch (side) {
        case LabelOrient::S:
          r.trans = {p.x, bottom - m / 2}, r.width = row, r.height = m;
          break;
        case LabelOrient::E:
          // At the sides the row stands upright, so the electron count sets the height. The box
          // centre lies 3l from the edge and half the thickness is 0.75l, which leaves a gap of
          // 2.25l.
          r.trans = {right + m, p.y}, r.width = thickness, r.height = row;
          break;
        case LabelOrient::W:
          r.trans = {left - m, p.y}, r.width = thickness, r.height = row;
          break;
        default:
          r.trans = {p.x, top + m / 2}, r.width = row, r.height = m;
          break;
      }
      return r;
    };
    const LabelOrient first = i < state.label_orients.size() ? state.label_orients[i] : LabelOrient::C;
    // The label's own orientation is tried first, then the remaining sides in the order N, E, S,
    // W.
    std::vector<LabelOrient> order{first};
    for (LabelOrient o : {LabelOrient::N, LabelOrient::E, LabelOrient::S, LabelOrient::W}) {
      if (o != first) order.push_back(o);
    }
    RadicalMark mark;
    mark.atom = i;
    mark.count = count;
    mark.orient = LabelOrient::N;
    // N is the fallback that remains when every side touches a bond.
    mark.rect = candidate(LabelOrient::N);
    for (LabelOrient side : order) {
      const StringRect r = candidate(side);
      if (box_touches_bonds(state, r.trans, r.width / 2, r.height / 2)) continue;
      mark.rect = r;
      // C has no box of its own and was built as N, so it is recorded as N.
      mark.orient = side == LabelOrient::C ? LabelOrient::N : side;
      break;
    }
    if (debug_svg_row_enabled(123)) {
      std::fputs(fmt::format("BREVAN_RADICAL_RECT atom={} count={} orient={} centre=({:.17f},{:.17f}) "
                             "size=({:.17f},{:.17f})\n",
                             i, count, orient_letter(mark.orient), mark.rect.trans.x, mark.rect.trans.y,
                             mark.rect.width, mark.rect.height)
                     .c_str(),
                 stderr);
    }
    state.radicals.push_back(mark);
  }
}

}  // namespace brevantis::draw
