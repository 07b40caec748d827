#pragma once

// The last stage of SMILES construction: bond directions reduced to what the
// molecule keeps, double-bond stereo derived where the parser asked for it,
// the stereo assignment run with cleaning, and the molecule marked as having
// its stereo done. Runs after hydrogen removal and sanitization.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ids/ids.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "smiles/finalize_stereo_errors.hpp"
#include "smiles/read/molecule_parts.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::smiles {

// Set by the parser when a double bond's stereo must come from the directions
// of its neighbouring single bonds.
inline constexpr std::string_view kNeedsDetectBondStereoKey = "_needsDetectBondStereo";
// Marks a molecule whose stereo was finalised; listed among the computed keys.
inline constexpr std::string_view kStereochemDoneKey = "_StereochemDone";

// Records `key` among the computed keys, then stores Int(value) under it;
// nothing is stored when the marking fails.
std::expected<void, model::properties::PropertyError> set_computed_int_property(model::properties::MoleculeProperties& properties,
                                                                    std::string_view key, int32_t value);

}  // namespace brevantis::smiles

namespace brevantis::smiles::finalize_stereo {

// Finishes the stereo of a parsed molecule. `sanitized` and
// `hydrogens_removed` are the parse options that ran before. The valence and
// ring slots belong to the caller: an empty slot is filled, a filled one is
// checked and used, and both are kept by the caller as the new molecule's
// derived data. With a conformer requested, double-bond detection reads the
// coordinates of the conformer with `conformer_id`. `families`, when given,
// are the symmetrized rings an earlier step perceived on the same graph; the
// stereo assignment reads them instead of perceiving them again.
std::expected<MoleculeParts, SmilesStereoError> finalize_parsed_stereo(
    MoleculeParts parts, bool sanitized, bool hydrogens_removed, std::optional<valence::ValenceCache>& valences,
    std::optional<rings::RingInfo>& rings, bool conformer_requested, uint64_t conformer_id,
    const rings::RingInfo* families = nullptr);

// The same on parts the caller keeps, finished where they stand; on
// failure they may be partly finished, and are for the caller to drop.
std::expected<void, SmilesStereoError> finalize_parsed_stereo_in_place(
    MoleculeParts& parts, bool sanitized, bool hydrogens_removed, std::optional<valence::ValenceCache>& valences,
    std::optional<rings::RingInfo>& rings, bool conformer_requested, uint64_t conformer_id,
    const rings::RingInfo* families = nullptr);

// Stores "_needsDetectBondStereo" = Int 1, not as a computed key.
std::expected<void, model::properties::PropertyError> flag_needs_detect_bond_stereo(
    model::properties::MoleculeProperties& properties);

// A 2D conformer in 3D shape: same id, z = 0, no properties, not flagged 3D.
model::Conformer3D lift_2d_coordinates(const model::Conformer2D& conformer);

}  // namespace brevantis::smiles::finalize_stereo
