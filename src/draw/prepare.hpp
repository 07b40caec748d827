#pragma once

// The private drawing copy of a molecule: Kekulé bonds where possible,
// explicit hydrogens on ring-fusion stereocentres, 2D coordinates, wedges
// at stereocentres and fresh valences, then handed to the document writer.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "draw/draw_errors.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::draw {

// A borrowed view of a molecule; the caches only where they are valid.
struct DrawingSource {
  const model::TopologyBlock& topology;
  const model::CoordinateBlock& coordinates;
  const model::properties::MoleculeProperties& properties;
  const valence::ValenceCache* valence_cache = nullptr;
  const rings::RingInfo* ring_info = nullptr;
};

// The document text; `product_namespace` picks the metadata namespace.
std::expected<std::string, DrawingError> prepare_mol_for_drawing(const DrawingSource& source, uint32_t width,
                                                                 uint32_t height, bool product_namespace);

std::expected<void, DrawingError> check_sdf_property_lists(std::span<const model::properties::SdfPropertyList> lists,
                                                           size_t atom_count, size_t bond_count);

// The SVG text of a molecule: the document, checked to be UTF-8.
std::expected<std::string, DrawingError> to_svg(const DrawingSource& source, uint32_t width, uint32_t height);

// The PNG file of the same document.
std::expected<std::string, DrawingError> render_png(const DrawingSource& source, uint32_t width, uint32_t height);

}  // namespace brevantis::draw
