#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brevantis::reactions {

// Which of a reaction's three template lists a template belongs to; a
// template is named by its role and its index in that list.
enum class ReactionRole : uint8_t { Reactant = 0, Product, Agent };

inline constexpr std::array<std::string_view, 3> kReactionRoleNames{"Reactant", "Product", "Agent"};
constexpr std::string_view enum_name(ReactionRole r) { return kReactionRoleNames[static_cast<uint8_t>(r)]; }

}  // namespace brevantis::reactions
