#pragma once

// The stereo finish of a parsed SMILES under its own names: the chemistry
// stage's stereo step (`hydrogens::assign_read_stereo`) with the options
// SMILES reading hands it, and its failures in SMILES reading's terms.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "hydrogens/chemistry_stage_stereo.hpp"
#include "hydrogens/hydrogens_errors.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "rings/ring_info.hpp"
#include "smiles/finalize_stereo_errors.hpp"
#include "smiles/read/molecule_parts.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::smiles {

using hydrogens::kNeedsDetectBondStereoKey;
using hydrogens::kStereochemDoneKey;

// Records `key` among the computed keys, then stores Int(value) under it;
// nothing is stored when the marking fails.
std::expected<void, model::properties::PropertyError> set_computed_int_property(
    model::properties::MoleculeProperties& properties, std::string_view key, int32_t value);

// The stereo step's failure in the terms SMILES reading reports.
SmilesStereoError smiles_stereo_error(hydrogens::StereoStepError error);

}  // namespace brevantis::smiles

namespace brevantis::smiles::finalize_stereo {

using hydrogens::flag_needs_detect_bond_stereo;
using hydrogens::lift_2d_coordinates;

// Finishes the stereo of a parsed molecule as SMILES reading does, after
// hydrogen removal and sanitization. `sanitized` and `hydrogens_removed`
// are the parse options that ran before: with neither, only the single-bond
// directions are dropped. The valence and ring slots belong to the caller
// (see `hydrogens::StereoStepParts`). With a conformer requested,
// double-bond detection reads the coordinates of the conformer with
// `conformer_id`. `families` are as for the stereo step.
std::expected<MoleculeParts, SmilesStereoError> finalize_parsed_stereo(
    MoleculeParts parts, bool sanitized, bool hydrogens_removed,
    std::optional<valence::ValenceCache>& valences, std::optional<rings::RingInfo>& rings,
    bool conformer_requested, uint64_t conformer_id, const rings::RingInfo* families = nullptr);

}  // namespace brevantis::smiles::finalize_stereo
