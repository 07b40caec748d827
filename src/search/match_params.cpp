/*
 * Writes the search options as one debug record of alternating field names and values. Both entry
 * points end in the same field list, so their output can differ only in the three callback fields.
 */
#include "diagnostics/debug.hpp"
#include "search/match_types.hpp"

namespace brevantis::search {

// The empty set leaves all three flags false, so here a check shows as set only through the
// record's own pointer.
void debug_fmt(DebugWriter& w, const SubstructMatchParams& p) { debug_match_params(w, p, {}); }

void debug_match_params(DebugWriter& w, const SubstructMatchParams& p, MatchChecksSet checks) {
  // Keep each name directly before its value. A check prints true if either source has it:
  // checks.atom true with a null extra_atom_check still gives true.
  debug_record(w, "SubstructMatchParams", "max_matches", p.max_matches, "uniquify", p.uniquify,
               "use_chirality", p.use_chirality, "use_enhanced_stereo", p.use_enhanced_stereo,
               "specified_stereo_query_matches_unspecified", p.specified_stereo_query_matches_unspecified,
               "use_query_query_matches", p.use_query_query_matches, "recursion_possible",
               p.recursion_possible, "max_recursive_matches", p.max_recursive_matches, "num_threads",
               p.num_threads, "aromatic_matches_conjugated", p.aromatic_matches_conjugated,
               "aromatic_matches_single_or_double", p.aromatic_matches_single_or_double, "atom_properties",
               p.atom_properties, "bond_properties", p.bond_properties, "extra_atom_check",
               checks.atom || p.extra_atom_check != nullptr, "extra_atom_check_overrides_default_check",
               p.extra_atom_check_overrides_default_check, "extra_bond_check",
               checks.bond || p.extra_bond_check != nullptr, "extra_bond_check_overrides_default_check",
               p.extra_bond_check_overrides_default_check, "use_generic_matchers", p.use_generic_matchers,
               "extra_final_check", checks.final_match || p.extra_final_check != nullptr);
}

}  // namespace brevantis::search
