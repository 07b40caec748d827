/*
 * Decides whether one chain or one atom passes a selection. Both functions only read their
 * arguments, and the atom test stops at the first part that fails.
 */
#include "bio/relationships.hpp"

#include <cmath>

namespace brevantis::bio {

std::optional<bool> chain_filter_matches(const CidList& chains, const BioChainRow& chain,
                                         BioCoordinateFormat format) {
  std::string name;
  if (chain.source.auth_chain_id) {
    name = chain.source.auth_chain_id->as_str();
    // PDB names are trimmed so that column padding can't spoil the comparison.
    if (format == BioCoordinateFormat::Pdb) name = trim_source_field(name);
  } else if (chain.source.label_asym_id) {
    name = *chain.source.label_asym_id;
  } else {
    return std::nullopt;
  }
  // Tested after the identifier, so a chain without one gives none even here.
  if (chains.all) return true;
  // The inequality flips the answer for a negated list.
  return name_in_list(name, chains.text) != chains.negate;
}

bool atom_filter_matches(const BioAtomFilter& filter, const BioAtomRecordView& atom) {
  if (!filter.names.all && name_in_list(atom.name, filter.names.text) == filter.names.negate) return false;
  // The range test must come first, as it guards the index.
  if (filter.elements && (atom.element >= 120 || !(*filter.elements)[atom.element])) return false;
  if (!filter.altlocs.all) {
    const char altloc = static_cast<char>(atom.altloc);
    // No altloc is matched as an empty name, not as a NUL character.
    const std::string_view text = atom.altloc == 0 ? std::string_view{} : std::string_view(&altloc, 1);
    if (name_in_list(text, filter.altlocs.text) == filter.altlocs.negate) return false;
  }
  if (!filter.flags.empty()) {
    const bool inverted = filter.flags.front() == '!';
    const std::string_view rest = std::string_view(filter.flags).substr(inverted ? 1 : 0);
    const bool present = rest.find(atom.flag) != std::string_view::npos;
    // With "!ab", flag 'a' is rejected and 'c' passes.
    if (present == inverted) return false;
  }
  for (const CidCondition& c : filter.conditions) {
    // A property other than 'b' or 'q' compares as 0.
    const double v = c.property == 'b' ? atom.b_iso : c.property == 'q' ? atom.occupancy : 0.0;
    const bool holds = c.comparison < 0 ? v < c.value : c.comparison == 0 ? v == c.value : v > c.value;
    if (!holds) return false;
  }
  return true;
}

}  // namespace brevantis::bio
