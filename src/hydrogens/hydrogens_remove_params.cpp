/*
 * Turns the hydrogen removal settings and the warnings of a removal pass into debug records on a
 * `DebugWriter`. Both overloads hand `debug_record` a record name and then labels and values in
 * turn, so each label must stay next to its own field.
 */
#include "hydrogens/hydrogens_remove_params.hpp"

#include <type_traits>

namespace brevantis::hydrogens {

void debug_fmt(DebugWriter& w, const RemoveHsParams& p) {
  // The field list is written out by hand: a field added to `RemoveHsParams` compiles without a
  // change here and is then missing from the output.
  debug_record(w, "RemoveHsParams", "remove_degree_zero", p.remove_degree_zero, "remove_higher_degrees",
               p.remove_higher_degrees, "remove_only_h_neighbors", p.remove_only_h_neighbors,
               "remove_isotopes", p.remove_isotopes, "remove_and_track_isotopes", p.remove_and_track_isotopes,
               "remove_dummy_neighbors", p.remove_dummy_neighbors, "remove_defining_bond_stereo",
               p.remove_defining_bond_stereo, "remove_with_wedged_bond", p.remove_with_wedged_bond,
               "remove_with_query", p.remove_with_query, "remove_mapped", p.remove_mapped,
               "remove_in_sgroups", p.remove_in_sgroups, "show_warnings", p.show_warnings,
               "remove_nonimplicit", p.remove_nonimplicit, "update_explicit_count", p.update_explicit_count,
               "remove_hydrides", p.remove_hydrides, "remove_nontetrahedral_neighbors",
               p.remove_nontetrahedral_neighbors, "sanitize", p.sanitize);
}

// The record takes the name of the alternative held, not `HydrogenWarning`.
void debug_fmt(DebugWriter& w, const HydrogenWarning& warning) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, HydrogenWarning::ExtraTrackedIsotopes>) {
          debug_record(w, "ExtraTrackedIsotopes", "parent", v.parent, "count", v.count);
        } else if constexpr (std::is_same_v<T, HydrogenWarning::IsolatedHydrogen>) {
          debug_record(w, "IsolatedHydrogen", "hydrogen", v.hydrogen);
        } else if constexpr (std::is_same_v<T, HydrogenWarning::DummyAtomNeighbor>) {
          debug_record(w, "DummyAtomNeighbor", "hydrogen", v.hydrogen, "neighbor", v.neighbor);
        } else if constexpr (std::is_same_v<T, HydrogenWarning::NonTetrahedralStereoNeighbor>) {
          debug_record(w, "NonTetrahedralStereoNeighbor", "hydrogen", v.hydrogen, "neighbor", v.neighbor);
        } else {
          // Of the five alternatives only `WedgedBond` gets here. A new one needs its own branch
          // above, or it would be printed under this name if it too had `hydrogen` and `bond`.
          debug_record(w, "WedgedBond", "hydrogen", v.hydrogen, "bond", v.bond);
        }
      },
      warning.var);
}

}  // namespace brevantis::hydrogens
