/*
 * Decides whether an atom can be a tetrahedral stereocentre, from its counted bonds, hydrogens,
 * element and, for some nitrogens, its rings. A screen by bond count runs first; atoms that pass
 * it go through the full test, which reads the valence cache and reports missing data as an error
 * rather than as "no". Ring perception is the costly step, so it is put off to the last nitrogen
 * check and its result can be shared between calls through `HeldNitrogenRings`. The remaining
 * helpers refresh one atom's valence facts, mark neighbouring bonds and tabulate degrees for the
 * clean-up passes.
 */
#include <cstdint>
#include <expected>
#include <span>

#include "aromaticity/conjugation.hpp"
#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "rings/ring_families.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo_internal.hpp"
#include "stereo/stereo_errors.hpp"
#include "valence/valence.hpp"

namespace brevantis::stereo::legacy_stereo {

namespace {

using elements::kArsenic;
using elements::kHydrogen;
using elements::kNitrogen;
using elements::kPhosphorus;
using elements::kSelenium;
using elements::kSulfur;

// A missing isotope and an isotope of 0 both count as unlabelled.
bool is_unlabelled_hydrogen(const model::Atom& atom) {
  return atom.element == kHydrogen && atom.properties.rare().isotope.value_or(0) == 0;
}

// Whether a nitrogen is held by a three-membered ring or a bridgehead,
// judged on symmetrized rings.
std::expected<bool, StereoError> is_held_nitrogen(const model::TopologyBlock& topology,
                                                  const rings::RingInfo& rings, size_t atom,
                                                  HeldNitrogenRings* held) {
  const rings::RingInfo* symmetrized = &rings;
  // Must outlive the branch below: `symmetrized` may point into it until the return.
  HeldNitrogenRings local;
  if (!rings.initialized || rings.find_type != rings::RingFindType::SymmetrizedSssr) {
    // With a caller's slot the perceived rings survive for the next atom; with none they are found
    // again on each call that needs them.
    HeldNitrogenRings& slot = held != nullptr ? *held : local;
    // Rings handed in by the caller win over perceiving them.
    if (slot.given != nullptr) {
      symmetrized = slot.given;
    } else {
      if (!slot.perceived) {
        slot.perceived =
            BV_TRY_MAP(rings::ring_info_with_families(topology, false),
                       [](rings::RingFindingError e) { return StereoError::RingFinding{std::move(e)}; });
      }
      symmetrized = &*slot.perceived;
    }
  }
  return symmetrized->is_atom_in_ring_of_size(atom, 3) ||
         rings::is_bridgehead_atom(topology, atom, *symmetrized);
}

}  // namespace

std::expected<bool, StereoError> is_chirality_possible(const model::TopologyBlock& topology,
                                                       const valence::ValenceCache& valences,
                                                       const rings::RingInfo& rings, size_t atom_index,
                                                       HeldNitrogenRings* held) {
  if (detail::is_no_centre_by_bond_count(topology, valences, atom_index)) return false;
  return detail::is_chirality_possible_past_screen(topology, valences, rings, atom_index, held);
}

namespace detail {

// `atom_index` must be in range, as it indexes the atoms directly.
std::expected<bool, StereoError> is_chirality_possible_past_screen(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    size_t atom_index, HeldNitrogenRings* held) {
  const model::Atom& atom = topology.atoms()[atom_index];
  const AtomId id = atom.id;
  const auto hydrogen_error = [](valence::ValenceError e) { return StereoError::Valence{std::move(e)}; };
  const std::span<const model::AdjacencyEntry> row = topology.adjacency().neighbors(atom_index);
  // Only the hydrogen count must still be known.
  if (detail::has_too_few_bonds_for_centre(topology, atom_index)) {
    // The count itself is discarded, but a failure to get it is still returned, so such an atom
    // gives an error and not false.
    BV_TRY_MAP(detail::hydrogen_count(atom, valences.implicit_hydrogens), hydrogen_error);
    return false;
  }
  uint32_t counted = 0;
  for (const model::AdjacencyEntry& entry : row) {
    const model::Bond& bond = topology.bond(entry.bond);
    if (bond.begin != id && bond.end != id) {
      return std::unexpected(
          StereoError::StereoOrder{stereo::StereoOrderError::BondNotIncident{entry.bond, id}});
    }
    if (detail::is_counted_bond(bond, id)) ++counted;
  }
  const uint32_t hydrogens = BV_TRY_MAP(detail::hydrogen_count(atom, valences.implicit_hydrogens), hydrogen_error);

  // Three counted bonds with no hydrogen (3) or one (4) pass, as do two with two hydrogens (4);
  // five counted bonds fail.
  if (counted + hydrogens != 3 && counted + hydrogens != 4) return false;
  if (counted <= 2) return atom.element == kPhosphorus || atom.element == kArsenic;
  // The total is at most 4, so there is no hydrogen left to consider.
  if (counted == 4) return true;
  // From here `counted` is 3 and `hydrogens` is 0 or 1.
  if (hydrogens == 1) {
    // An unlabelled hydrogen neighbour makes two hydrogens on the centre; a
    // labelled one ([2H]) is distinguishable.
    for (const model::AdjacencyEntry& entry : topology.adjacency().neighbors(atom_index)) {
      if (is_unlabelled_hydrogen(topology.atom(entry.neighbor))) return false;
    }
    return true;
  }
  // Three counted bonds and no hydrogen: the element decides.
  switch (atom.element) {
    case kNitrogen: {
      // Amine nitrogen inverts quickly unless held by a small ring or a
      // bridgehead.
      if (atom.properties.hybridization != model::Hybridization::Sp3) return false;
      // Tested before the rings, so that only sp3 nitrogens without a conjugated bond can trigger
      // ring perception.
      if (aromaticity::conjugation::has_conjugated_bond(topology, atom_index)) return false;
      return is_held_nitrogen(topology, rings, atom_index, held);
    }
    case kPhosphorus:
    case kArsenic:
      return true;
    case kSulfur:
    case kSelenium: {
      // Only sulfur and selenium need the explicit valence, so a missing entry is no error for
      // other elements.
      const auto valence = detail::usable_entry(valences.explicit_valence, atom_index);
      if (!valence) {
        return std::unexpected(
            StereoError::Valence{valence::ValenceError::ExplicitValenceCacheNotInitialized{id}});
      }
      // A sulfoxide has 1 + 1 + 2 = 4; a sulfonium has three single bonds and charge +1. Three
      // single bonds on a neutral atom give false.
      return *valence == 4 || (*valence == 3 && atom.properties.formal_charge == 1);
    }
    default:
      return false;
  }
}

}  // namespace detail

// Returns the explicit valence first, then the implicit hydrogens. The index is checked before the
// topology is opened for editing.
std::expected<std::pair<int32_t, int32_t>, valence::ValenceError> recompute_atom_valences(
    model::TopologyBlock& topology, size_t atom) {
  if (atom >= topology.atom_count()) {
    return std::unexpected(valence::ValenceError::AtomOutOfRange{AtomId(atom), topology.atom_count()});
  }
  return detail::edit_topology(
      topology, [&](detail::RowEdit& parts, const model::Adjacency& adjacency) {
        // Worked on as a copy, since the calculation also reads the atom rows, then stored back.
        model::SourceAtomValenceFacts facts = parts.atoms[atom].properties.source_valence_facts;
        // Lenient: the clean-up lowers a hydrogen count, it does not judge the
        // molecule's valences again.
        auto result = valence::calc_atom_valences(
            valence::TopologyRef(parts.atoms, parts.bonds, adjacency), atom, facts, false);
        parts.atoms[atom].properties.source_valence_facts = facts;
        return result;
      });
}

// Only adds marks, so calls can accumulate in one vector. `skip` keeps whatever mark it had, and
// bonds past the end of `marked` are ignored.
void mark_other_bonds(const model::TopologyBlock& topology, AtomId atom, BondId skip,
                      std::vector<bool>& marked) {
  for (const model::AdjacencyEntry& entry : topology.adjacency().neighbors(atom)) {
    if (entry.bond != skip && entry.bond.value < marked.size()) marked[entry.bond.value] = true;
  }
}

// Indexed by atom and counting every neighbour. `clear_unconfirmed_marks` reads a degree of 1 at
// the end of a double bond as having no substituent there.
std::vector<size_t> atom_degrees(const model::TopologyBlock& topology) {
  std::vector<size_t> degrees(topology.atom_count());
  for (size_t i = 0; i < degrees.size(); ++i) degrees[i] = topology.adjacency().neighbors(i).size();
  return degrees;
}

}  // namespace brevantis::stereo::legacy_stereo
