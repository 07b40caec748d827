#pragma once

// The drawing pass: one prepared molecule becomes the items of a drawing
// state (labels, variation marks, bond lines, joins, highlights, notes,
// radicals and substance-group graphics), in molecule coordinates.

#include <expected>
#include <span>

#include "draw/draw_errors.hpp"
#include "draw/draw_state.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::draw {

// The drawing copy the document writer receives, borrowed.
struct PreparedDrawing {
  const model::TopologyBlock& topology;
  const model::Conformer2D& conformer;
  const model::properties::MoleculeProperties& properties;
  const valence::ValenceCache& valence_cache;
  const rings::RingInfo* ring_info = nullptr;
};

std::expected<void, DrawingError> draw_atoms_and_bonds(DrawState& state, const PreparedDrawing& input,
                                                       std::span<const Point2D> positions, double font_scale);

// Label orientation from the neighbours (positions in bond order).
LabelOrient label_orientation(size_t degree, uint8_t atomic_number, Point2D position,
                              std::span<const Point2D> neighbours, Point2D neighbour_vector);
bool labels_clash(const AtomLabel& a, const AtomLabel& b);
bool rect_intersects_triangle(Point2D centre, double hw, double hh, Point2D a, Point2D b, Point2D c);
// Turns the atom's label to the first other orientation that touches
// nothing; false (and the label as it was) when every one does.
bool try_reorient_label(DrawState& state, size_t atom);
void resolve_label_clashes(DrawState& state);

// Whether a placed box touches a line, a wedge or any label box.
bool box_touches_bonds(const DrawState& state, Point2D centre, double hw, double hh);

void place_atom_note(const DrawState& state, const model::TopologyBlock& topology, size_t atom, Annotation& note);
void place_bond_note(const DrawState& state, const model::Bond& bond, Annotation& note);
std::expected<void, DrawingError> draw_notes(DrawState& state, const model::TopologyBlock& topology);

void place_radicals(DrawState& state, const model::TopologyBlock& topology);

std::expected<void, DrawingError> draw_data_sgroups(DrawState& state, const model::TopologyBlock& topology);
std::expected<void, DrawingError> draw_sgroup_brackets(DrawState& state, const model::TopologyBlock& topology);
std::expected<void, DrawingError> draw_link_nodes(DrawState& state, const model::TopologyBlock& topology,
                                                  const model::properties::MoleculeProperties& properties);

// A property value's text form, or the drawing's error for one without.
std::expected<std::string, DrawingError> property_text(const model::properties::PropertyValue& value);

}  // namespace brevantis::draw
