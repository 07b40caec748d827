#pragma once

// InChI text checked layer by layer before the InChI library reads it. The
// library's reader trusts much of what it reads: counts it sizes buffers
// from, atom and component numbers it indexes with, layers that must agree
// with each other. Text it would misread, or could not survive, is refused
// here with a text that says what is wrong.

#include <cstdint>
#include <string_view>

#include "inchi/text/cursor.hpp"

namespace brevantis::inchi::text {

// What the main formula and proton layers say the structure holds.
struct LayerFacts {
  uint32_t heavy_atoms = 0;
  uint64_t hydrogens = 0;
  int64_t protons = 0;
  // The formula and proton layers count every hydrogen of the structure:
  // no fixed-H (/f) or reconnected (/r) structure takes their place.
  bool hydrogens_counted = true;
};

struct CheckedText {
  // The text for the library: the input without a final line end.
  std::string_view text;
  LayerFacts facts;
};

Checked<CheckedText> check_inchi_text(std::string_view text);

}  // namespace brevantis::inchi::text
