#pragma once

// Stored integer codes of the model's vocabularies, with their names.
// The codes are part of stored data (archives, property values), so every
// enumeration lists its members in code order and `*_from_code` rejects
// codes outside the vocabulary instead of casting blindly.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace brevantis::model {

namespace detail {
template <class E, size_t N>
constexpr std::optional<E> from_code(uint8_t code) {
  if (code >= N) return std::nullopt;
  return static_cast<E>(code);
}
}  // namespace detail

enum class ChiralTag : uint8_t {
  Unspecified = 0,
  TetrahedralCw,
  TetrahedralCcw,
  Other,
  Tetrahedral,
  Allene,
  SquarePlanar,
  TrigonalBipyramidal,
  Octahedral,
};
inline constexpr std::array<std::string_view, 9> kChiralTagNames{
    "Unspecified", "TetrahedralCw", "TetrahedralCcw",      "Other",     "Tetrahedral",
    "Allene",      "SquarePlanar",  "TrigonalBipyramidal", "Octahedral"};
constexpr std::string_view enum_name(ChiralTag t) { return kChiralTagNames[static_cast<uint8_t>(t)]; }
// A tetrahedral centre with its handedness given.
constexpr bool is_tetrahedral(ChiralTag t) {
  return t == ChiralTag::TetrahedralCw || t == ChiralTag::TetrahedralCcw;
}
// A centre of one of the shapes with more than four ligand places.
constexpr bool is_non_tetrahedral(ChiralTag t) {
  return t == ChiralTag::SquarePlanar || t == ChiralTag::TrigonalBipyramidal || t == ChiralTag::Octahedral;
}
constexpr std::optional<ChiralTag> chiral_tag_from_code(uint8_t code) {
  return detail::from_code<ChiralTag, kChiralTagNames.size()>(code);
}

enum class Hybridization : uint8_t { Unspecified = 0, S, Sp, Sp2, Sp3, Sp2d, Sp3d, Sp3d2, Other };
inline constexpr std::array<std::string_view, 9> kHybridizationNames{
    "Unspecified", "S", "Sp", "Sp2", "Sp3", "Sp2d", "Sp3d", "Sp3d2", "Other"};
constexpr std::string_view enum_name(Hybridization h) { return kHybridizationNames[static_cast<uint8_t>(h)]; }
constexpr std::optional<Hybridization> hybridization_from_code(uint8_t code) {
  return detail::from_code<Hybridization, kHybridizationNames.size()>(code);
}

enum class BondOrder : uint8_t {
  Unspecified = 0,
  Single,
  Double,
  Triple,
  Quadruple,
  Quintuple,
  Hextuple,
  OneAndHalf,
  TwoAndHalf,
  ThreeAndHalf,
  FourAndHalf,
  FiveAndHalf,
  Aromatic,
  Ionic,
  Hydrogen,
  ThreeCenter,
  DativeOne,
  Dative,
  DativeLeft,
  DativeRight,
  Other,
  Zero,
};
inline constexpr std::array<std::string_view, 22> kBondOrderNames{
    "Unspecified", "Single",      "Double",     "Triple",       "Quadruple",   "Quintuple",
    "Hextuple",    "OneAndHalf",  "TwoAndHalf", "ThreeAndHalf", "FourAndHalf", "FiveAndHalf",
    "Aromatic",    "Ionic",       "Hydrogen",   "ThreeCenter",  "DativeOne",   "Dative",
    "DativeLeft",  "DativeRight", "Other",      "Zero"};
// The names the Python surface reports; codes 7-11 spell "AND" in full and
// the two directed dative orders are abbreviated.
inline constexpr std::array<std::string_view, 22> kBondOrderSymbols{
    "UNSPECIFIED", "SINGLE",      "DOUBLE",      "TRIPLE",        "QUADRUPLE",    "QUINTUPLE",
    "HEXTUPLE",    "ONEANDAHALF", "TWOANDAHALF", "THREEANDAHALF", "FOURANDAHALF", "FIVEANDAHALF",
    "AROMATIC",    "IONIC",       "HYDROGEN",    "THREECENTER",   "DATIVEONE",    "DATIVE",
    "DATIVEL",     "DATIVER",     "OTHER",       "ZERO"};
constexpr std::string_view enum_name(BondOrder o) { return kBondOrderNames[static_cast<uint8_t>(o)]; }
constexpr std::string_view symbolic_name(BondOrder o) { return kBondOrderSymbols[static_cast<uint8_t>(o)]; }
constexpr std::optional<BondOrder> bond_order_from_code(uint8_t code) {
  return detail::from_code<BondOrder, kBondOrderNames.size()>(code);
}

enum class BondDirection : uint8_t {
  None = 0,
  BeginWedge,
  BeginDash,
  EndDownRight,
  EndUpRight,
  EitherDouble,
  Unknown
};
inline constexpr std::array<std::string_view, 7> kBondDirectionNames{
    "None", "BeginWedge", "BeginDash", "EndDownRight", "EndUpRight", "EitherDouble", "Unknown"};
constexpr std::string_view enum_name(BondDirection d) { return kBondDirectionNames[static_cast<uint8_t>(d)]; }
constexpr std::optional<BondDirection> bond_direction_from_code(uint8_t code) {
  return detail::from_code<BondDirection, kBondDirectionNames.size()>(code);
}

enum class BondStereo : uint8_t { None = 0, Any, Z, E, Cis, Trans, AtropCw, AtropCcw };
inline constexpr std::array<std::string_view, 8> kBondStereoNames{"None", "Any",   "Z",       "E",
                                                                  "Cis",  "Trans", "AtropCw", "AtropCcw"};
constexpr std::string_view enum_name(BondStereo s) { return kBondStereoNames[static_cast<uint8_t>(s)]; }
constexpr std::optional<BondStereo> bond_stereo_from_code(uint8_t code) {
  return detail::from_code<BondStereo, kBondStereoNames.size()>(code);
}
// A double bond's stereo that states its configuration, by label or by its
// reference atoms.
constexpr bool states_configuration(BondStereo s) {
  return s == BondStereo::Z || s == BondStereo::E || s == BondStereo::Cis || s == BondStereo::Trans;
}

enum class StereoGroupKind : uint8_t { Absolute = 0, Or, And };
inline constexpr std::array<std::string_view, 3> kStereoGroupKindNames{"Absolute", "Or", "And"};
// An "or" or "and" group states a relative configuration: flipping every
// member describes the same molecule.
constexpr bool is_relative_configuration(StereoGroupKind k) {
  return k == StereoGroupKind::Or || k == StereoGroupKind::And;
}
constexpr std::string_view enum_name(StereoGroupKind k) {
  return kStereoGroupKindNames[static_cast<uint8_t>(k)];
}
constexpr std::optional<StereoGroupKind> stereo_group_kind_from_code(uint8_t code) {
  return detail::from_code<StereoGroupKind, kStereoGroupKindNames.size()>(code);
}

// The kind of a property value; the code is the payload's index.
enum class PropertyValueKind : uint8_t { String = 0, Int, UInt, IntVector, StringVector, Double, Bool };
inline constexpr std::array<std::string_view, 7> kPropertyValueKindNames{
    "String", "Int", "UInt", "IntVector", "StringVector", "Double", "Bool"};
constexpr std::string_view enum_name(PropertyValueKind k) {
  return kPropertyValueKindNames[static_cast<uint8_t>(k)];
}

// The stored code of any vocabulary value.
template <class E>
requires std::is_enum_v<E>
constexpr uint8_t code(E e) { return static_cast<uint8_t>(e); }

}  // namespace brevantis::model
