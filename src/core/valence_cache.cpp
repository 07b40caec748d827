#include <algorithm>

#include "core/valence.hpp"
#include "support/try.hpp"

namespace brevantis::core::valence {

namespace {

// The cells are 8-bit; a (physically meaningless) valence beyond their range
// saturates rather than wrapping into a negative "not computed" marker.
int8_t to_cell(int32_t v) { return static_cast<int8_t>(std::clamp<int32_t>(v, INT8_MIN, INT8_MAX)); }

}  // namespace

std::expected<std::pair<int32_t, int32_t>, ValenceError> calc_atom_valences(
    TopologyRef t, size_t atom, model::SourceAtomValenceFacts& cells, bool strict) {
  const int32_t ev = BV_TRY(calc_explicit_valence(t, atom, strict, false));
  cells.explicit_valence = to_cell(ev);
  const int32_t h = BV_TRY(calc_implicit_valence(t, atom, ev, strict, false));
  cells.implicit_valence = to_cell(h);
  return std::pair<int32_t, int32_t>{cells.explicit_valence, cells.implicit_valence};
}

std::expected<ValenceCache, ValenceError> update_property_cache(TopologyRef t, bool strict) {
  ValenceCache cache;
  cache.explicit_valence.reserve(t.atoms.size());
  cache.implicit_hydrogens.reserve(t.atoms.size());
  model::SourceAtomValenceFacts scratch{-1, -1};
  for (size_t i = 0; i < t.atoms.size(); ++i) {
    const auto [ev, h] = BV_TRY(calc_atom_valences(t, i, scratch, strict));
    cache.explicit_valence.push_back(ev);
    cache.implicit_hydrogens.push_back(h);
  }
  return cache;
}

}  // namespace brevantis::core::valence
