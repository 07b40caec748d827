#pragma once

// Double-bond stereo as directions of the neighbouring single bonds:
// clearing the directions brought from input, and giving every stereo
// double bond directions from a conformer or from its Z/E label.

#include <expected>
#include <optional>

#include "rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "stereo/double_stereo/double_bond_errors.hpp"
#include "stereo/double_stereo/double_stereo_directions.hpp"
#include "stereo/double_stereo/double_stereo_references.hpp"
#include "stereo/double_stereo/double_stereo_rings.hpp"

namespace brevantis::stereo::double_stereo {

// Resets the directions of single bonds to NONE, keeping a wavy bond's
// meaning as "_UnknownStereo" = 1; with `only_wedge_flags` the slash
// directions stay. The rows are opened whether or not a bond changes.
std::expected<model::TopologyBlock, DoubleBondStereoError> clear_single_bond_dir_flags(
    model::TopologyBlock topology, bool only_wedge_flags);

// The same clearing, made where the topology stands. Most topologies have
// no single bond whose direction it clears: those are left as they are,
// without opening the rows. On an error the topology is not kept.
std::expected<void, DoubleBondStereoError> clear_single_bond_dir_flags_in_place(model::TopologyBlock& topology,
                                                                                bool only_wedge_flags);

// Whether `bond` may be drawn cis or trans: a double bond between two
// branched atoms, not marked either way, and (with `rings`; null where the
// rings are not known yet) outside every ring of fewer than eight bonds.
// Detection gives directions to exactly these bonds.
bool may_carry_double_stereo(const model::TopologyBlock& topology, const model::Bond& bond,
                             const rings::RingInfo* rings);

// The position of the first bond from `from` on that
// `may_carry_double_stereo` accepts with `rings`, or the bond count when
// there is none.
size_t next_double_stereo_candidate(const model::TopologyBlock& topology, const rings::RingInfo* rings,
                                    size_t from);

struct BondStereoDetection {
  model::TopologyBlock topology;
  // Ring families perceived here when the given information had none.
  std::optional<rings::RingInfo> ring_info;
  // Some double bond was given stereo Any with default references.
  bool stereo_any_set = false;
};

// `conformer` may be null: directions then come from the stereo labels.
std::expected<BondStereoDetection, DoubleBondStereoError> detect_bond_stereochemistry(
    model::TopologyBlock topology, const rings::RingInfo& ring_info, const model::Conformer3D* conformer);

}  // namespace brevantis::stereo::double_stereo
