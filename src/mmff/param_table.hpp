#pragma once

// The names of the embedded MMFF parameter tables and of the two force-field
// variants; error values and lookups name them.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevantis::mmff {

enum class MmffParamTable : uint8_t {
  Def = 0,
  Prop = 1,
  PBCI = 2,
  Chg = 3,
  Bond = 4,
  Bndk = 5,
  Stbn = 6,
  Dfsb = 7,
  Angle = 8,
  Oop = 9,
  Tor = 10,
  VdW = 11,
  HerschbachLaurie = 12,
  CovRadPauEle = 13,
};
using MmffTableKind = MmffParamTable;

inline constexpr std::array<std::string_view, 14> kMmffParamTableNames{
    "Def", "Prop", "PBCI", "Chg", "Bond", "Bndk", "Stbn", "Dfsb", "Angle", "Oop", "Tor", "VdW",
    "HerschbachLaurie", "CovRadPauEle"};

constexpr std::string_view enum_name(MmffParamTable t) { return kMmffParamTableNames[static_cast<uint8_t>(t)]; }

enum class MmffVariant : uint8_t { Mmff94 = 0, Mmff94s = 1 };

inline constexpr std::array<std::string_view, 2> kMmffVariantNames{"Mmff94", "Mmff94s"};
constexpr std::string_view enum_name(MmffVariant v) { return kMmffVariantNames[static_cast<uint8_t>(v)]; }

// The variant a text names. Only the two exact names are accepted: a
// misspelt name silently giving the other parameter set would go unnoticed.
constexpr std::optional<MmffVariant> mmff_variant_from_text(std::string_view text) {
  if (text == "MMFF94") return MmffVariant::Mmff94;
  if (text == "MMFF94s") return MmffVariant::Mmff94s;
  return std::nullopt;
}

}  // namespace brevantis::mmff
