#pragma once

// Checks of InChI text that the engine's structure reader would trust: it
// crashes on some malformed formula and connection layers and sizes buffers
// from unchecked counts.

#include <optional>
#include <string_view>

namespace brevantis::inchi {

// What is wrong with the layers the engine does not check, or nothing.
std::optional<std::string_view> malformed_inchi_text(std::string_view text);

}  // namespace brevantis::inchi
