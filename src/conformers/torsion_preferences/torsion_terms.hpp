#pragma once

// The torsion knowledge of one fragment for the 3D refinement force field:
// experimental torsions from the preference tables, forced amide and ester
// torsions, improper centres and small-ring planarity terms.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "conformers/embed_params.hpp"
#include "conformers/errors_fwd.hpp"
#include "conformers/etkdg_details.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::conformers::torsion_preferences {

// Fills `exp_torsion_atoms`, `exp_torsion_angles` and `improper_atoms` of
// `details` as the switches of `params` ask (experimental torsion
// preferences, small-ring and macrocycle tables, basic knowledge, version).
// The valence facts are one entry per atom.
std::expected<void, TorsionPreferencesError> experimental_torsion_terms(
    const model::TopologyBlock& topology, const rings::RingInfo& rings,
    std::span<const int32_t> explicit_valence, std::span<const int32_t> implicit_hydrogens,
    const EmbedParams& params, EtkdgDetails& details);

// The work of `experimental_torsion_terms`. `table`, when given, is matched
// in place of the text the parameters assemble from the embedded tables.
std::expected<void, TorsionPreferencesError> torsion_preferences(
    const model::TopologyBlock& topology, const rings::RingInfo& rings,
    std::span<const int32_t> explicit_valence, std::span<const int32_t> implicit_hydrogens,
    const EmbedParams& params, EtkdgDetails& details, std::optional<std::string_view> table = std::nullopt);

}  // namespace brevantis::conformers::torsion_preferences
