#pragma once

// The layers that describe each component in turn: entries separated by ";",
// each for one component or, behind a multiplier "n*", for n components in a
// row. Layers after the main ones may also name components that stay as in a
// preceding layer: "m" (or "n", "M", "N", "e"), or "3m" for three of them.

#include <cstdint>
#include <functional>
#include <string_view>

#include "inchi/text/cursor.hpp"
#include "inchi/text/formula.hpp"

namespace brevantis::inchi::text {

struct ComponentEntry {
  std::string_view text;  // the entry without its multiplier
  uint32_t first = 0;     // the first component it describes
  uint32_t count = 1;     // how many components it describes
};

// Calls `check` for each entry that has text of its own, checking that the
// entries describe no more components than the formula has. `layer`
// names the layer in problem texts.
Checked<> for_each_entry(std::string_view content, const Formula& formula, std::string_view layer,
                         bool copies_allowed, const std::function<Checked<>(const ComponentEntry&)>& check);

// The lowest highest atom number among the components of an entry.
uint32_t highest_atom_number(const Formula& formula, const ComponentEntry& entry);

}  // namespace brevantis::inchi::text
