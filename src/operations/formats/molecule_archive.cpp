/*
 * Converts between a Molecule and archive bytes. Writing lends the molecule's blocks and cached
 * perception to write_archive2 by pointer or reference; reading lets read_archive_state decode the
 * bytes, then moves the parts into shared blocks.
 */
#include "operations/formats/molecule_archive.hpp"

#include <algorithm>
#include <memory>

#include "archive/format2.hpp"
#include "operations/formats/archive_generations.hpp"
#include "search/target.hpp"

namespace brevantis::operations {

namespace {

// Takes the state by value so that its parts can be moved out. The cache is filled completely
// before it joins the blocks.
Molecule molecule_from_state(archive::ArchiveState state) {
  auto cache = std::make_shared<DerivedCache>();
  cache->validity = DerivedState{state.derived.validity_bits()};
  cache->ring_info_a = std::move(state.derived.ring_info_a);
  if (cache->ring_info_a) search::target::mark_ring_lists_checked(*cache->ring_info_a);
  if (state.derived.ring_info_b) cache->ring_info_b = std::move(*state.derived.ring_info_b);
  cache->valence_cache = std::move(state.derived.valence_cache);
  MoleculeBlocks blocks;
  blocks.topology = std::make_shared<const model::TopologyBlock>(std::move(state.topology));
  blocks.coordinates = std::make_shared<const model::CoordinateBlock>(std::move(state.coordinates));
  blocks.properties = std::make_shared<const model::properties::MoleculeProperties>(std::move(state.properties));
  blocks.derived_cache = std::move(cache);
  return Molecule::from_block_set(std::move(blocks));
}

}  // namespace

std::expected<std::vector<uint8_t>, archive::ArchiveError> molecule_to_binary(const Molecule& molecule) {
  const DerivedCache& cache = molecule.derived_cache();
  const uint16_t validity = cache.validity.bits;
  archive::ArchiveWriteInput input{molecule.topology(), molecule.coordinates(), molecule.properties()};
  if (cache.ring_info_a) input.ring_info_a = &*cache.ring_info_a;
  if (cache.ring_info_b) input.ring_info_b = &*cache.ring_info_b;
  // A cached valence is written only while its validity bit is set, so a stale one left in the
  // cache stays out of the archive.
  if ((validity & kValenceCache.bits) != 0 && cache.valence_cache) input.valence_cache = &*cache.valence_cache;
  input.validity = validity;
  // Bits 8 and 16 are also passed as separate flags: a validity of 24 sets both, 8 only the first.
  input.legacy_flag_3 = (validity & 8) != 0;
  input.legacy_flag_4 = (validity & 16) != 0;
  return archive::write_archive2(input);
}

std::expected<Molecule, archive::ArchiveError> molecule_from_binary(std::span<const uint8_t> bytes) {
  auto state = read_archive_state(bytes);
  if (!state) return std::unexpected(std::move(state).error());
  return molecule_from_state(std::move(*state));
}

}  // namespace brevantis::operations
