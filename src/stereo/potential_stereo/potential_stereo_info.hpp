/*
 * Holds the plain data that describes one potential stereo atom or bond, together with name tables
 * for its enums. A PotentialStereoInfo carries a PotentialStereoCenter, whose kind tells whether
 * the index counts atoms or bonds. Every enum has a matching enum_name overload that reads its
 * table by the numeric value.
 */
#pragma once

// The description of one potential stereo atom or bond: its geometry, whether
// its configuration is given, and the atoms that control it.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "diagnostics/debug.hpp"
#include "ids/ids.hpp"

namespace brevantis::stereo::potential_stereo {

enum class PotentialStereoType : uint8_t {
  atom_tetrahedral = 0,
  atom_squareplanar,
  atom_trigonalbipyramidal,
  atom_octahedral,
  bond_double,
  bond_cumulene_even,
  bond_atropisomer,
};
// Entries stand in the order of the enumerators, since enum_name uses the value as index:
// bond_double is 4 and finds the fifth entry. A new enumerator needs its name at the same position
// and a larger array size.
inline constexpr std::array<std::string_view, 7> kPotentialStereoTypeNames{
    "atom_tetrahedral", "atom_squareplanar",  "atom_trigonalbipyramidal", "atom_octahedral",
    "bond_double",      "bond_cumulene_even", "bond_atropisomer"};
// There is no range check, so the value must be one of the declared enumerators.
constexpr std::string_view enum_name(PotentialStereoType t) {
  return kPotentialStereoTypeNames[static_cast<uint8_t>(t)];
}

enum class PotentialStereoSpecified : uint8_t { unspecified = 0, specified, unknown };
inline constexpr std::array<std::string_view, 3> kPotentialStereoSpecifiedNames{"unspecified", "specified",
                                                                                "unknown"};
constexpr std::string_view enum_name(PotentialStereoSpecified s) {
  return kPotentialStereoSpecifiedNames[static_cast<uint8_t>(s)];
}

enum class PotentialStereoDescriptor : uint8_t {
  none = 0,
  tetrahedral_clockwise,
  tetrahedral_counterclockwise,
  bond_cis,
  bond_trans,
  bond_atrop_cw,
  bond_atrop_ccw,
};
inline constexpr std::array<std::string_view, 7> kPotentialStereoDescriptorNames{
    "none",          "tetrahedral_clockwise", "tetrahedral_counterclockwise", "bond_cis", "bond_trans",
    "bond_atrop_cw", "bond_atrop_ccw"};
constexpr std::string_view enum_name(PotentialStereoDescriptor d) {
  return kPotentialStereoDescriptorNames[static_cast<uint8_t>(d)];
}

enum class PotentialStereoCenterKind : uint8_t { atom = 0, bond };
inline constexpr std::array<std::string_view, 2> kPotentialStereoCenterKindNames{"atom", "bond"};
constexpr std::string_view enum_name(PotentialStereoCenterKind k) {
  return kPotentialStereoCenterKindNames[static_cast<uint8_t>(k)];
}

// The same index under another kind is another centre, and equality compares both fields. A
// default object already names atom 0, so it cannot serve as a mark for "no centre".
struct PotentialStereoCenter {
  PotentialStereoCenterKind kind = PotentialStereoCenterKind::atom;
  size_t index = 0;
  bool operator==(const PotentialStereoCenter&) const = default;
};

struct PotentialStereoInfo {
  PotentialStereoType stereo_type = PotentialStereoType::atom_tetrahedral;
  PotentialStereoSpecified specified = PotentialStereoSpecified::unspecified;
  PotentialStereoCenter centered_on;
  PotentialStereoDescriptor descriptor = PotentialStereoDescriptor::none;
  uint32_t permutation = 0;
  // An atom's row lists its neighbours; a bond's row has four slots, two per
  // end, the second of an end empty when that end has one other neighbour.
  std::vector<std::optional<AtomId>> controlling_atoms;
  // Compares the controlling atoms slot by slot, so the same atoms in another order, or an empty
  // slot elsewhere, make two descriptions unequal.
  bool operator==(const PotentialStereoInfo&) const = default;
};

void debug_fmt(DebugWriter& w, const PotentialStereoCenter& c);
void debug_fmt(DebugWriter& w, const PotentialStereoInfo& info);

}  // namespace brevantis::stereo::potential_stereo
