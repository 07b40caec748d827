/*
 * Ties each model to a display name and an accepted text through two arrays indexed by the enum's
 * value, and wraps the choice in a comparable, printable record.
 */
#pragma once

// The aromaticity models and the options record that picks one.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "diagnostics/debug.hpp"

namespace brevantis::aromaticity {

// The values must stay contiguous from 0 and in the order of both arrays below, which are indexed
// by them.
enum class AromaticityModel : uint8_t { Standard = 0, Simple = 1, Mdl = 2, Mmff94 = 3, Custom = 4 };

inline constexpr std::array<std::string_view, 5> kAromaticityModelNames{"Standard", "Simple", "Mdl", "Mmff94",
                                                                        "Custom"};
// The lower-case texts the Python surface accepts in place of a member.
inline constexpr std::array<std::string_view, 5> kAromaticityModelTexts{"standard", "simple", "mdl",
                                                                        "mmff_94", "custom"};

// The value must be a declared member, since the index is not checked.
constexpr std::string_view enum_name(AromaticityModel m) {
  return kAromaticityModelNames[static_cast<uint8_t>(m)];
}

// Matches exactly, case included: "mmff_94" is at index 3 and gives Mmff94, while "Mmff94" gives
// nullopt.
constexpr std::optional<AromaticityModel> aromaticity_model_from_text(std::string_view text) {
  for (size_t i = 0; i < kAromaticityModelTexts.size(); ++i) {
    if (kAromaticityModelTexts[i] == text) return static_cast<AromaticityModel>(i);
  }
  return std::nullopt;
}

struct AromaticityParams {
  AromaticityModel model = AromaticityModel::Standard;

  friend bool operator==(const AromaticityParams&, const AromaticityParams&) = default;
};

inline void debug_fmt(DebugWriter& w, const AromaticityParams& p) {
  debug_record(w, "AromaticityParams", "model", p.model);
}

}  // namespace brevantis::aromaticity
