#pragma once

// The three operations the InChI clean-up rules are written in: the explicit
// valence of one atom, a search along bonds of alternating type for an atom
// of given element and charge, and the unique matches of a small ring pattern
// around a marked atom.

#include <cstdint>
#include <optional>
#include <vector>

#include "inchi/adapter_graph.hpp"

namespace brevantis::inchi {

// Stands for the atom under test while a ring pattern is enumerated.
inline constexpr uint32_t kMarker = 50;
// No rule needs more than one match; the enumeration stops here.
inline constexpr size_t kMaxPatternMatches = 1000;

struct AlternatingPath {
  uint32_t target = 0;
  // From the target-side bond to the root-side bond.
  std::vector<uint32_t> bonds;
};

// A depth-first search from `start`: the first bond has type `first`, the
// following ones alternate single and double, and the bond into the target
// (an atom of `element` and `charge`) has type `last`; with `last` triple,
// one triple bond may end an alternating run of any length. At most
// `max_bonds` bonds; each atom is entered once, and the recursion is as deep
// as `max_bonds` (at most 9 in the rules).
std::optional<AlternatingPath> find_alternating_path(const AdapterGraph& g, uint32_t start, uint32_t element,
                                                     int32_t charge, uint8_t first, uint8_t last,
                                                     uint32_t max_bonds);

// One atom of a ring pattern, chosen from the neighbours of its anchor.
struct PatternAtom {
  uint8_t slot = 0;    // position in the match tuple
  uint8_t anchor = 0;  // slot of the atom it is joined to
  uint32_t element = 0;
  std::optional<uint8_t> bond;  // required type of the bond to the anchor; any when empty
  std::vector<uint8_t> differ;  // slots it must differ from
};

// A ring around a marked atom: the marked atom's slot, the other atoms in
// nesting order, and the ring-closure bond looked up from `closure_from`.
struct RingPattern {
  uint8_t size = 0;
  uint8_t marked = 0;
  std::vector<PatternAtom> atoms;
  uint8_t closure_from = 0;
  uint8_t closure_to = 0;
  uint8_t closure_bond = 0;
};

// Every atom of atomic number `kMarker` anchors candidates, in index order;
// matches are unique by atom set and kept in discovery order, at most
// `kMaxPatternMatches`. Each match lists its atoms by slot.
std::vector<std::vector<uint32_t>> marked_pattern_matches(const AdapterGraph& g, const RingPattern& pattern);

}  // namespace brevantis::inchi
