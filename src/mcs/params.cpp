/*
 * Turns the matching options into named-field records for debug output, and a search result into
 * one line of text.
 */
#include "mcs/params.hpp"

#include "diagnostics/debug.hpp"

namespace brevantis::mcs {
void debug_fmt(DebugWriter& w, const McsAtomCompareParameters& p) {
  // Each literal names the value that follows it; nothing ties the two together, so a renamed or
  // added field must be changed here by hand.
  debug_record(w, "McsAtomCompareParameters", "match_valences", p.match_valences, "match_chiral_tag",
               p.match_chiral_tag, "match_formal_charge", p.match_formal_charge, "ring_matches_ring_only",
               p.ring_matches_ring_only, "complete_rings_only", p.complete_rings_only, "match_isotope",
               p.match_isotope, "max_distance", p.max_distance);
}

void debug_fmt(DebugWriter& w, const McsBondCompareParameters& p) {
  debug_record(w, "McsBondCompareParameters", "ring_matches_ring_only", p.ring_matches_ring_only,
               "complete_rings_only", p.complete_rings_only, "match_fused_rings", p.match_fused_rings,
               "match_fused_rings_strict", p.match_fused_rings_strict, "match_stereo", p.match_stereo);
}

void debug_fmt(DebugWriter& w, const McsParameters& p) {
  debug_record(w, "McsParameters", "store_all", p.store_all, "maximize_bonds", p.maximize_bonds, "threshold",
               p.threshold, "timeout", p.timeout, "verbose", p.verbose, "atom_compare_parameters",
               p.atom_compare_parameters, "bond_compare_parameters", p.bond_compare_parameters,
               "atom_comparator", p.atom_comparator, "bond_comparator", p.bond_comparator, "initial_seed",
               p.initial_seed);
}

std::string text_form(const McsResult& r) {
  // Six atoms and six bonds from a finished search read "McsResult(atom_count=6, bond_count=6,
  // completed=true)". The flag is spelled out as a word, and the first `std::to_string` makes the
  // chain a string concatenation rather than pointer arithmetic.
  return "McsResult(atom_count=" + std::to_string(r.atom_count) +
         ", bond_count=" + std::to_string(r.bond_count) + ", completed=" + (r.completed ? "true" : "false") +
         ")";
}

}  // namespace brevantis::mcs
