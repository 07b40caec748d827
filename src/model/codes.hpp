#pragma once

// Stored integer codes of the atom and bond vocabularies, with their names.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevantis::model {

enum class BondStereo : uint8_t { None = 0, Any, Z, E, Cis, Trans, AtropCw, AtropCcw };

inline constexpr std::array<std::string_view, 8> kBondStereoNames{"None", "Any",   "Z",       "E",
                                                                  "Cis",  "Trans", "AtropCw", "AtropCcw"};
constexpr std::string_view enum_name(BondStereo s) { return kBondStereoNames[static_cast<uint8_t>(s)]; }

}  // namespace brevantis::model
