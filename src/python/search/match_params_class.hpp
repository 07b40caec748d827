#pragma once

// The Python class of the substructure match options, for every binding
// file that takes or returns one.

#include <array>

#include "python/binding/binding.hpp"
#include "search/match_types.hpp"

namespace brevantis::py {

namespace search {
// The match options as Python holds them: the native record and the three
// Python filters, which a search turns into native checks of its own copy.
struct MatchParams : ::brevantis::search::SubstructMatchParams {
  Ref final_match;
  Ref atom_match;
  Ref bond_match;
  std::array<Ref*, 3> python_refs() { return {&final_match, &atom_match, &bond_match}; }
};

// The text shows a Python filter as a set check, like a native one.
inline void debug_fmt(DebugWriter& w, const MatchParams& p) {
  ::brevantis::search::debug_match_params(
      w, p,
      {static_cast<bool>(p.atom_match), static_cast<bool>(p.bond_match), static_cast<bool>(p.final_match)});
}
}  // namespace search

BV_PY_CLASS(search::MatchParams, "SubstructMatchParams", WithDict);

}  // namespace brevantis::py
