#pragma once

#include <string_view>

namespace brevantis {

// Stops the process for a broken internal invariant that no input can reach.
[[noreturn]] void fatal(std::string_view message) noexcept;

}  // namespace brevantis
