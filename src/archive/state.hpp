#pragma once

// What every archive generation decodes into, before it becomes a molecule:
// the model's three stored blocks and the perceived state that travelled
// with them.

#include <cstdint>
#include <optional>

#include "archive/payload.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::archive {

struct ArchiveDerived {
  std::optional<rings::RingInfo> ring_info_a;
  std::optional<rings::RingInfo> ring_info_b;
  std::optional<valence::ValenceCache> valence_cache;
  // Set by the generations that store the validity bits themselves.
  std::optional<uint16_t> explicit_validity;
  bool legacy_flag_3 = false;
  bool legacy_flag_4 = false;

  // The bits the restored molecule's derived cache starts with.
  uint8_t validity_bits() const;
};

struct ArchiveState {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  ArchiveDerived derived;
};

// Row counts of every conformer against the topology, the source conformer
// order against the conformer lists, then the stored validity against the
// legacy flags; the first failure.
ArchiveResult<void> check_archive_state(const ArchiveState& state);

// The checks that the writer shares with the state check: conformer rows and
// the source conformer order.
ArchiveResult<void> check_coordinates(const model::CoordinateBlock& coordinates, size_t atom_count);

}  // namespace brevantis::archive
