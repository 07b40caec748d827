/*
 * Declares the option that selects a definition, the SMARTS patterns behind the choices, and the
 * counting functions, of which one prepares the target itself and the other takes a prepared one.
 */
#pragma once

// Rotatable bonds: matches of a SMARTS definition of a rotatable bond, or the
// broad definition with the linkage corrections.

#include <cstdint>
#include <expected>
#include <vector>

#include "descriptors/descriptor_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "search/match_types.hpp"
#include "search/target.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::descriptors {

// Default and Strict count with the same pattern.
enum class RotatableBondsOptions : uint8_t { Default = 0, NonStrict, Strict, StrictLinkages };

namespace rotatable {

inline constexpr std::string_view kNonStrictSmarts = "[!$(*#*)&!D1]-,:;!@[!$(*#*)&!D1]";
// The carbonyl exclusions stand on the first atom only but cover both ends of the link, so an
// amide C-N bond fails in either direction, while a chain carbon can still match into the carbonyl
// carbon.
inline constexpr std::string_view kStrictSmarts =
    "[!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)&!$(C([CH3])([CH3])[CH3])&!$([CH3])&!$([CD3](=["
    "N,O,"
    "S])-!@[#7,O,S!D1])&!$([#7,O,S!D1]-!@[CD3]=[N,O,S])&!$([CD3](=[N+])-!@[#7!D1])&!$([#7!D1]-!@[CD3]=[N+])]-"
    ",:;!@["
    "!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)&!$(C([CH3])([CH3])[CH3])&!$([CH3])]";
inline constexpr std::string_view kLinkageCandidateSmarts = "[!$([D1&!#1])]-,:;!@[!$([D1&!#1])]";
// In biphenyl the bond between the rings is a candidate and also matches here, so the count falls
// to 0.
inline constexpr std::string_view kHinderedBiarylSmarts =
    "[a;r6;$(a(-,:;!@[a;r6])(a[!#1])a[!#1])]-,:;!@[a;r6;$(a(-,:;!@[a;r6])(a[!#1])a)]";
// In CCC#N the single bond beside the triple bond is a candidate, and this match cancels it.
inline constexpr std::string_view kTripleSmarts = "C#[#6,#7]";
// The carbon after N makes an N,N-diethyl amide match twice, with the first three atoms shared.
inline constexpr std::string_view kAmideLinkSmarts = "[C&!R](=O)NC";

// The count under `option`; the rings must be initialised.
std::expected<uint32_t, DescriptorError> num_rotatable_bonds(const model::TopologyBlock& topology,
                                                             const valence::ValenceCache& valences,
                                                             const rings::RingInfo& rings,
                                                             RotatableBondsOptions option);

// The same on targets already prepared.
std::expected<uint32_t, DescriptorError> num_rotatable_bonds_prepared(const search::PreparedTarget& target,
                                                                      RotatableBondsOptions option);

// Overlapping matches are returned as found; the linkage count merges them itself.
std::expected<std::vector<search::MatchResult>, DescriptorError> amide_matches(
    const search::PreparedTarget& target);

}  // namespace rotatable
}  // namespace brevantis::descriptors
