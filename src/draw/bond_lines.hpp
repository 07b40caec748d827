#pragma once

// Bonds become drawing primitives: lines pulled back from labels, double
// and triple bonds, wedges and dative arrows.

#include <optional>
#include <utility>

#include "draw/draw_state.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::draw {

// The two drawn ends of a bond: each end starts at its atom and, when the
// atom has a label, moves to where the bond leaves the label's boxes grown
// by 0.033 times the mean bond length. `traced` writes the ends, the boxes
// and the moves to standard error.
std::pair<Point2D, Point2D> adjust_bond_ends_for_labels(const DrawState& state, size_t begin, size_t end,
                                                        bool traced = false);

// Moves `end` out of the label's boxes along the segment towards `other`;
// `traced` writes each box and each move to standard error.
void adjust_bond_end_for_string(const std::vector<StringRect>& rects, Point2D& end, Point2D other,
                                double margin, bool traced = false);

// Rebuilds the lines, wedges, arrows, solid-line and double-bond lists, the
// draw order and the mean bond length.
void draw_bond_lines(DrawState& state, const model::TopologyBlock& topology, const rings::RingInfo* rings);

// The k-th other neighbour of `a` besides `b`, walking bonds in order.
std::optional<size_t> nth_other_neighbor(const model::TopologyBlock& topology, size_t a, size_t b, size_t k);

// The value of BREVAN_DEBUG_BOND when it is an unsigned decimal number.
std::optional<uint64_t> debug_bond_index();

}  // namespace brevantis::draw
