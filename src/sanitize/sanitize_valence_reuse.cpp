/*
 * Holds the non-template side of valence reuse: thin entry points that pass empty visitors to the
 * shared sweeps, and the hydrogen checks made against recorded keys. A comparison first fills the
 * row of unchanged flags, and the table of known valences is then built from that row, either in
 * two passes or in one joint sweep. Entries of -1 mark atoms whose valences still have to be
 * computed.
 */
#include "sanitize/sanitize_valence_reuse.hpp"

#include <algorithm>

#include "sanitize/known_valences.hpp"

namespace brevantis::sanitize {

bool ValenceInputs::recheck_hydrogens(const model::TopologyBlock& topology,
                                      FlagRow& flags) const {
  return reuse_detail::recheck_hydrogens(topology, atoms_, kHydrogenShift, flags);
}

bool AromaticInputs::recheck_hydrogens(const model::TopologyBlock& topology,
                                       FlagRow& flags) const {
  return reuse_detail::recheck_hydrogens(topology, atoms_, kHydrogenShift, flags);
}

size_t AromaticInputs::forget_rehydrogenated(const model::TopologyBlock& topology,
                                             valence::ValenceCache& table) const {
  const auto& atoms = topology.atoms();
  // The shortest row bounds the loop, so a table or record of another size is never read past its
  // end.
  const size_t n = std::min({atoms.size(), static_cast<size_t>(atoms_.size()), table.explicit_valence.size(),
                             table.implicit_hydrogens.size()});
  size_t forgotten = 0;
  for (size_t i = 0; i < n; ++i) {
    // The key holds the count in its high byte: 0x0201 >> 8 gives 2, and the aromatic flag in the
    // low byte plays no part.
    if (atoms[i].properties.explicit_hydrogens == static_cast<uint8_t>(atoms_[i] >> kHydrogenShift)) continue;
    // An entry already at -1 is skipped so that the result counts only newly forgotten atoms.
    if (table.explicit_valence[i] < 0) continue;
    table.explicit_valence[i] = -1;
    table.implicit_hydrogens[i] = -1;
    ++forgotten;
  }
  return forgotten;
}

size_t known_valences(const model::TopologyBlock& topology, const valence::ValenceCache& recorded,
                      const FlagRow& unchanged, bool exact, valence::ValenceCache& out, bool by_bond_sweep) {
  return known_detail::known_valences_visiting(
      topology, recorded, unchanged, exact, out, [](size_t, bool) {}, by_bond_sweep);
}

size_t compare_and_know_valences(const AromaticInputs& inputs, const model::TopologyBlock& topology,
                                 const valence::ValenceCache& recorded, bool exact, FlagRow& unchanged,
                                 bool& all_unchanged, valence::ValenceCache& out) {
  auto no_bond = [](size_t, const model::Bond&) {};
  if (!known_detail::sweeps_compare(inputs, topology, recorded)) {
    // This must run before known_valences, which reads the flags it writes.
    all_unchanged = inputs.unchanged_atoms(topology, unchanged, [](size_t, const model::Atom&) {}, no_bond);
    return known_valences(topology, recorded, unchanged, exact, out, true);
  }
  return known_detail::compare_and_know_valences_visiting(inputs, topology, recorded, exact, unchanged, all_unchanged, out,
                                            no_bond, [](size_t, bool) {});
}

size_t compare_unflagged_and_know_valences(const AromaticInputs& inputs, const model::TopologyBlock& topology,
                                           const valence::ValenceCache& recorded, bool exact,
                                           FlagRow& unchanged, bool& all_unchanged,
                                           valence::ValenceCache& out) {
  // The fallback compares against the record in full, so it does not rely on the record being
  // unflagged.
  if (!known_detail::sweeps_compare(inputs, topology, recorded))
    return compare_and_know_valences(inputs, topology, recorded, exact, unchanged, all_unchanged, out);
  // The record itself is not passed on; `inputs` served only the test above.
  return known_detail::compare_unflagged_and_know_valences_visiting(
      topology, recorded, exact, unchanged, all_unchanged, out, [](size_t, const model::Bond&) {},
      [](size_t, bool) {});
}

}  // namespace brevantis::sanitize
