#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brevantis::valence {

// The step of the valence computation at which an impossible valence was found.
enum class ValencePhase : uint8_t { EffectiveAtomicNumber = 0, Explicit, Implicit };

inline constexpr std::array<std::string_view, 3> kValencePhaseNames{"EffectiveAtomicNumber", "Explicit",
                                                                    "Implicit"};
constexpr std::string_view enum_name(ValencePhase p) { return kValencePhaseNames[static_cast<uint8_t>(p)]; }

}  // namespace brevantis::valence
