/*
 * Pulls the ends of a bond back from atom labels, so that its line stops at the edge of the text.
 * adjust_bond_ends_for_labels copies both atom positions and has adjust_bond_end_for_string cut
 * each labelled end at its label's boxes; the state itself is not changed.
 */
#include "draw/bond_lines.hpp"

#include <fmt/format.h>

namespace brevantis::draw {

void adjust_bond_end_for_string(const std::vector<StringRect>& rects, Point2D& end, Point2D other,
                                double margin, bool traced) {
  const Point2D p0 = end;
  for (size_t i = 0; i < rects.size(); ++i) {
    const StringRect& r = rects[i];
    // Boxes are placed around p0, the end as passed in, because `end` moves with each hit and
    // would drag later boxes along.
    const Point2D c = p0 + r.centre();
    const double hw = r.width / 2 + margin, hh = r.height / 2 + margin;
    const Point2D corners[4] = {
        {c.x - hw, c.y - hh}, {c.x + hw, c.y - hh}, {c.x + hw, c.y + hh}, {c.x - hw, c.y + hh}};
    if (traced) {
      write_trace(fmt::format("BREVAN_DEBUG_BOND label box={} corners={} {} {} {}\n", i,
                              trace_point(corners[0]), trace_point(corners[1]), trace_point(corners[2]),
                              trace_point(corners[3])));
    }
    for (size_t k = 0; k < 4; ++k) {
      if (auto hit = segments_cross(end, other, corners[k], corners[(k + 1) % 4])) {
        end = *hit;
        if (traced)
          write_trace(fmt::format("BREVAN_DEBUG_BOND label box={} edge={} end={}\n", i, k, trace_point(end)));
      }
    }
  }
}

std::pair<Point2D, Point2D> adjust_bond_ends_for_labels(const DrawState& state, size_t begin, size_t end,
                                                        bool traced) {
  Point2D b = state.at_cds[begin], e = state.at_cds[end];
  // A mean length of 1.5 gives a margin of 0.0495, so a box 0.6 wide reaches 0.3495 from its
  // centre.
  const double margin = 0.033 * state.mean_bond_length;
  const bool begin_labelled = state.atom_labels[begin].has_value(),
             end_labelled = state.atom_labels[end].has_value();
  if (traced) {
    write_trace(fmt::format("BREVAN_DEBUG_BOND ends atoms={},{} labelled={},{} before={} {}\n", begin, end,
                            begin_labelled, end_labelled, trace_point(b), trace_point(e)));
  }
  if (begin_labelled) adjust_bond_end_for_string(state.atom_labels[begin]->rects, b, e, margin, traced);
  // This cut runs towards b as already shortened above.
  if (end_labelled) adjust_bond_end_for_string(state.atom_labels[end]->rects, e, b, margin, traced);
  if (traced)
    write_trace(fmt::format("BREVAN_DEBUG_BOND ends after={} {}\n", trace_point(b), trace_point(e)));
  return {b, e};
}

}  // namespace brevantis::draw
