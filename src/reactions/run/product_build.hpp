#pragma once

// The working records of product assembly: the product under construction
// and, per reactant, the correspondence of its atoms with product atoms.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/stereo_group.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::reactions::run {

// Where a product atom or bond came from: a reactant (by its position in
// the run) and an atom index or bond id in it.
struct ReactantOrigin {
  size_t reactant = 0;
  size_t index = 0;
  bool operator==(const ReactantOrigin&) const = default;
};

struct ProductBuild {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  // Per atom, (neighbour, bond) in the order the bonds were made: the order
  // a product atom's chiral tag refers to.
  std::vector<std::vector<std::pair<size_t, size_t>>> neighbor_lists;
  std::vector<std::optional<ReactantOrigin>> atom_origins;
  std::vector<std::optional<ReactantOrigin>> bond_origins;
  // Map number to the product atoms carrying it, in creation order.
  std::map<int32_t, std::vector<size_t>> map_number_atoms;
  std::vector<model::StereoGroup> stereo_groups;

  // The bond joining two product atoms, looked up in the first's list.
  std::optional<size_t> bond_between(size_t a, size_t b) const {
    if (a >= neighbor_lists.size()) return std::nullopt;
    for (const auto& [n, bond] : neighbor_lists[a])
      if (n == b) return bond;
    return std::nullopt;
  }
};

struct ReactantProductMapping {
  // Matched atoms whose template atom names atoms of this product.
  std::vector<bool> mapped;
  // Matched atoms whose template atom names none of them.
  std::vector<bool> skipped;
  std::map<size_t, std::vector<size_t>> reactant_to_product;
  std::map<size_t, size_t> product_to_reactant;
  // (smaller, larger) map numbers of the ends of every reactant template
  // bond, 0 for an end without one.
  std::set<std::pair<int32_t, int32_t>> mapped_bond_pairs;
};

// One finished product.
struct ProductRecord {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  std::vector<std::optional<ReactantOrigin>> atom_origins;
  std::vector<std::optional<ReactantOrigin>> bond_origins;
  // Present when the bond-direction step perceived rings.
  std::optional<rings::RingInfo> ring_info;
  valence::ValenceCache valences;
};

using ProductSet = std::vector<ProductRecord>;

}  // namespace brevantis::reactions::run
