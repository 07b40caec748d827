#pragma once

// What one fragment of a molecule is made of, as fragment building hands
// it back: a detached topology, coordinates and properties, and how its
// rows relate to the source's.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "model/topology/mapping.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::fragments {

using IndexGroups = std::map<int32_t, std::vector<size_t>>;

// What a fragment's final sanitization perceived.
struct FinalSanitization {
  std::optional<valence::ValenceCache> strict_valences;
  std::optional<rings::RingInfo> ring_info;
};

// What the fragment's final sanitization perceived, when it gave both parts.
struct FragmentPerception {
  std::optional<std::pair<valence::ValenceCache, rings::RingInfo>> state;
};

struct FragmentParts {
  FragmentParts() = default;
  // Made with its topology, so that no empty one is made first.
  explicit FragmentParts(model::TopologyBlock rows) : topology(std::move(rows)) {}

  // Derived state carried only on request.
  std::optional<IndexGroups> atom_index_groups;
  std::optional<IndexGroups> bond_index_groups;
  std::optional<rings::RingInfo> ring_info;
  model::TopologyBlock topology = model::TopologyBlock::empty();  // ids equal positions
  model::CoordinateBlock coordinates;  // every source conformer, cut to the fragment's atoms
  model::properties::MoleculeProperties properties;
  model::topology::TopologyMapping mapping;    // source <-> fragment rows
  std::vector<size_t> source_atoms;  // ascending: fragment atom k is source atom source_atoms[k]
  // Set by a route whose own sanitization left the topology in its final
  // form, which sanitizing again would not change.
  std::optional<FinalSanitization> final_sanitization;
};

// Derived state a caller asks to be carried into the fragments.
struct FragmentDerivedRequest {
  std::shared_ptr<const rings::RingInfo> ring_info;
  std::shared_ptr<const IndexGroups> atom_index_groups;
  std::shared_ptr<const IndexGroups> bond_index_groups;
};

// The fragment's conformers from the source view: every conformer, with its
// id (and 3D flag), row k taken from source row `source_row(k)`.
template <class SourceRow>
model::CoordinateBlock gathered_coordinates(const model::CoordinateView& view, size_t rows,
                                            SourceRow&& source_row, bool with_props) {
  model::CoordinateBlock block;
  block.conformers_2d.reserve(view.conformers_2d.size());
  for (const model::Conformer2DView& c : view.conformers_2d) {
    model::Conformer2D& out = block.conformers_2d.emplace_back();
    out.id = c.id;
    out.coords.reserve(rows);
    for (size_t k = 0; k < rows; ++k) out.coords.push_back(c.rows[source_row(k)]);
    if (with_props && c.props) out.props = *c.props;
  }
  block.conformers_3d.reserve(view.conformers_3d.size());
  for (const model::Conformer3DView& c : view.conformers_3d) {
    model::Conformer3D& out = block.conformers_3d.emplace_back();
    out.id = c.id;
    out.is_3d = c.is_3d;
    out.coordinates.reserve(rows);
    for (size_t k = 0; k < rows; ++k) out.coordinates.push_back(c.rows[source_row(k)]);
    if (with_props && c.props) out.props = *c.props;
  }
  block.source_conformer_order = view.source_conformer_order;
  block.source_coordinate_dim = view.source_coordinate_dim;
  return block;
}

}  // namespace brevantis::fragments
