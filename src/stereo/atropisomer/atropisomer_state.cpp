/*
 * Takes a topology apart into its rows, writes the recorded perception results into them and puts
 * the topology together again. A local lambda does all the writing, so that an early error return
 * inside it still passes through the rebuild.
 */
#include "stereo/atropisomer/atropisomer_state.hpp"

#include <algorithm>
#include <string>

#include "model/properties/property_errors.hpp"
#include "stereo/rebuild_topology.hpp"

namespace brevantis::stereo::atropisomer {

std::expected<void, AtropisomerError> apply_state_updates(model::TopologyBlock& topology,
                                                          const AtropisomerStateUpdates& updates) {
  // A list that is present but empty does not end the call here; an absent one does, if nothing
  // else was recorded.
  if (updates.valence_facts.empty() && !updates.conjugation && !updates.hybridization &&
      updates.bond_stereo.empty()) {
    return {};
  }
  // Both counts are taken before the move below, which empties the topology until the rebuild.
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  model::TopologyBlock::Parts parts = std::move(topology).into_parts();
  auto apply = [&]() -> std::expected<void, AtropisomerError> {
    for (const auto& [atom, facts] : updates.valence_facts) {
      if (atom.value >= n) {
        return std::unexpected(
            AtropisomerError::SourcePrecondition{"valence fact atom " + std::to_string(atom.value) +
                                                 " is out of range for " + std::to_string(n) + " atoms"});
      }
      parts.atoms[atom.value].properties.source_valence_facts = facts;
    }
    if (updates.conjugation) {
      // A list of another length is cut to the shared part: 5 flags for 3 bonds write 3, and 2
      // flags for 3 bonds leave the last bond as it was.
      const size_t count = std::min(m, updates.conjugation->size());
      for (size_t i = 0; i < count; ++i) parts.bonds[i].is_conjugated = (*updates.conjugation)[i];
    }
    if (updates.hybridization) {
      const size_t count = std::min(n, updates.hybridization->size());
      for (size_t i = 0; i < count; ++i)
        parts.atoms[i].properties.hybridization = (*updates.hybridization)[i];
    }
    for (const auto& [stereo, bond] : updates.bond_stereo) {
      if (bond.value >= m) return std::unexpected(AtropisomerError::AssignmentBondOutOfRange{bond, m});
      model::Bond& b = parts.bonds[bond.value];
      // Through the bond's setter, so that Cis and Trans keep their check.
      auto set = b.set_stereo(stereo, b.stereo_atoms);
      if (!set) return std::unexpected(AtropisomerError::BondUpdate{bond, std::move(set).error()});
    }
    return {};
  };
  // The result is held until the rebuild is done; returning it directly would leave the caller
  // with a moved-from topology.
  auto applied = apply();
  // Put back with whatever was applied, failure or not.
  topology = stereo::detail::rebuild_topology(std::move(parts));
  return applied;
}

}  // namespace brevantis::stereo::atropisomer
