#pragma once

// The persistent MMFF evaluator of a molecule: an owned copy of one stored
// 3D conformer with its MMFF force field, typed once.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "forcefield/persistent.hpp"
#include "mmff/mmff_errors.hpp"
#include "model/coordinates.hpp"
#include "model/properties/property_store.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::mmff::persistent {

struct MmffForceFieldParams {
  std::optional<uint64_t> conformer_id;
  std::string mmff_variant = "MMFF94";
  double non_bonded_threshold = 100.0;
  bool ignore_interfragment_interactions = true;
};

// The molecule is only read: typing uses the "_MMFFSanitized" mark and the
// cached rings when given.
std::expected<forcefield::MolecularForceField, MmffEvaluatorError> mmff_force_field(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const model::properties::PropertyStore& properties, const rings::RingInfo* ring_info,
    const MmffForceFieldParams& params);

}  // namespace brevantis::mmff::persistent
