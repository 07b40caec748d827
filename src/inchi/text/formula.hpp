#pragma once

// The formula layers of InChI text (the main formula, and those of the
// fixed-H and reconnected layers): components separated by ".", each an
// optional multiplier and element symbols with optional counts.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "inchi/text/cursor.hpp"

namespace brevantis::inchi::text {

struct FormulaComponent {
  uint32_t heavy_atoms = 0;
  uint32_t hydrogens = 0;
  // The highest atom number the connection layer named: hydrogens it
  // names are atoms of their own.
  uint32_t highest_connected = 0;

  // The atoms the other layers number: the heavy atoms, or the one atom of
  // a component of hydrogen alone.
  uint32_t numbered_atoms() const { return heavy_atoms > 0 ? heavy_atoms : (hydrogens > 0 ? 1 : 0); }
  // The highest atom number the connection layer may name: hydrogens that
  // are atoms of their own (bridging ones, or those of a non-standard text)
  // are numbered after the others.
  uint32_t highest_connectable() const {
    if (heavy_atoms == 0) return numbered_atoms();
    return std::min(heavy_atoms + hydrogens, kMaxAtoms);
  }
  // The highest atom number the other layers may name: once the connection
  // layer is read, the atoms it named; before, any it could have named.
  uint32_t highest_atom_number(bool connections_read) const {
    if (!connections_read) return highest_connectable();
    return std::max(numbered_atoms(), highest_connected);
  }
};

struct Formula {
  // One entry per component, multipliers expanded.
  std::vector<FormulaComponent> components;
  uint32_t heavy_atoms = 0;
  uint64_t hydrogens = 0;
  // Whether the structure's connection layer (or its absence) is known.
  bool connections_read = false;
};

// `layer` is the formula's text; `name` names the layer in problem texts.
Checked<Formula> read_formula(std::string_view layer, std::string_view name);

}  // namespace brevantis::inchi::text
