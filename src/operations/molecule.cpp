#include "operations/molecule.hpp"

#include <algorithm>

#include "operations/operation_errors.hpp"
#include "search/target.hpp"

namespace brevantis::operations {

void normalize_source_dimension(model::CoordinateBlock& coordinates) {
  if (coordinates.source_coordinate_dim) return;
  if (!coordinates.conformers_3d.empty()) {
    coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;
  } else if (!coordinates.conformers_2d.empty()) {
    coordinates.source_coordinate_dim = model::CoordinateDimension::TwoD;
  }
}

namespace {

// The four blocks a new molecule starts with, made in one allocation and
// released in one: readers make a molecule per record and most are dropped
// whole soon after. Each block is shared on its own through an aliasing
// handle; a block an operation replaces keeps its storage until the blocks
// still shared from the same start go too.
struct StartingBlocks {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  DerivedCache derived_cache;

  StartingBlocks(model::TopologyBlock&& t, model::CoordinateBlock&& c, model::properties::MoleculeProperties&& p)
      : topology(std::move(t)), coordinates(std::move(c)), properties(std::move(p)) {}
};

// The handles on the blocks; the last one takes the start's own share.
MoleculeBlocks share_blocks(std::shared_ptr<StartingBlocks> start) {
  MoleculeBlocks blocks;
  blocks.topology = {start, &start->topology};
  blocks.coordinates = {start, &start->coordinates};
  blocks.properties = {start, &start->properties};
  DerivedCache* derived = &start->derived_cache;
  blocks.derived_cache = {std::move(start), derived};
  return blocks;
}

// Made in place: the blocks are large records, moved once, and the derived
// cache is filled where it stays.
std::shared_ptr<StartingBlocks> make_start(model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
                                           model::properties::MoleculeProperties&& properties) {
  normalize_source_dimension(coordinates);
  return std::make_shared<StartingBlocks>(std::move(topology), std::move(coordinates), std::move(properties));
}

}  // namespace

MoleculeBlocks MoleculeBlocks::from_parts(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                                          model::properties::MoleculeProperties properties) {
  return share_blocks(make_start(std::move(topology), std::move(coordinates), std::move(properties)));
}

Molecule::Molecule(MoleculeBlocks blocks) : blocks_(std::move(blocks)) {}

Molecule::Molecule(MoleculeBlocks blocks, DescriptorQueryCache cache, bool poisoned)
    : blocks_(std::move(blocks)), descriptor_cache_poisoned_(poisoned) {
  cache_.get().cache = std::move(cache);
}

namespace {

// The readers' molecule, inlined into both entry points: a reader's call
// costs no call more than the molecule's own.
std::shared_ptr<StartingBlocks> seeded_start(
    model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
    model::properties::MoleculeProperties&& properties, std::optional<rings::RingInfo>&& ring_seed,
    std::optional<valence::ValenceCache>&& valence_seed) {
  std::shared_ptr<StartingBlocks> start =
      make_start(std::move(topology), std::move(coordinates), std::move(properties));
  DerivedCache& derived = start->derived_cache;
  if (ring_seed && ring_seed->initialized) {
    // The molecule may be held for long: its record keeps no spare room.
    ring_seed->fit_storage();
    search::target::mark_ring_lists_checked(*ring_seed);
    derived.ring_info_a = std::move(ring_seed);
    derived.validity |= kRingInfo;
  }
  if (valence_seed) {
    derived.valence_cache = std::move(valence_seed);
    derived.validity |= kValenceCache;
  }
  return start;
}

}  // namespace

Molecule Molecule::from_blocks(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                               model::properties::MoleculeProperties properties,
                               std::optional<rings::RingInfo>&& ring_seed,
                               std::optional<valence::ValenceCache>&& valence_seed) {
  return Molecule(std::in_place, [&] {
    return share_blocks(seeded_start(std::move(topology), std::move(coordinates), std::move(properties),
                                     std::move(ring_seed), std::move(valence_seed)));
  });
}

Molecule Molecule::from_taken_blocks(model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
                                     model::properties::MoleculeProperties&& properties,
                                     std::optional<rings::RingInfo>&& ring_seed,
                                     std::optional<valence::ValenceCache>&& valence_seed) {
  return Molecule(std::in_place, [&] {
    return share_blocks(seeded_start(std::move(topology), std::move(coordinates), std::move(properties),
                                     std::move(ring_seed), std::move(valence_seed)));
  });
}

Molecule Molecule::from_owned_parts(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                                    model::properties::MoleculeProperties properties) {
  return from_block_set(
      MoleculeBlocks::from_parts(std::move(topology), std::move(coordinates), std::move(properties)));
}

Molecule Molecule::from_block_set(MoleculeBlocks blocks) { return Molecule(std::move(blocks)); }

Molecule Molecule::from_block_set(MoleculeBlocks blocks, DescriptorQueryCache cache) {
  return Molecule(std::move(blocks), std::move(cache), false);
}

std::pair<DescriptorQueryCache, bool> Molecule::copy_cache() const {
  // A cell not made yet holds the empty cache, its lock never poisoned.
  CacheCell* cell = cache_.made();
  if (cell == nullptr) return {DescriptorQueryCache{}, false};
  std::lock_guard lock(cell->mutex);
  return {cell->cache, cell->lock_poisoned};
}

Molecule Molecule::clone() const {
  auto [cache, lock_poisoned] = copy_cache();
  return Molecule(blocks_, std::move(cache), descriptor_cache_poisoned_ || lock_poisoned);
}

DescriptorQueryCache Molecule::descriptor_query_cache() const { return copy_cache().first; }

std::expected<Molecule, OperationError> Molecule::begin_operation(BeginOperationOptions options,
                                                                  std::string_view method) const {
  auto refused = [&] {
    return std::unexpected(OperationError::OperationContract{std::string(method), "descriptor_query_cache",
                                                             "descriptor query cache is poisoned", 0, 1});
  };
  if (descriptor_cache_poisoned_) return refused();
  CacheCell* cell = cache_.made();
  if (cell == nullptr) return Molecule(blocks_, DescriptorQueryCache{}, false);
  std::lock_guard lock(cell->mutex);
  if (cell->lock_poisoned) return refused();
  return Molecule(blocks_, options.keep_cache ? cell->cache : DescriptorQueryCache{}, false);
}

}  // namespace brevantis::operations
