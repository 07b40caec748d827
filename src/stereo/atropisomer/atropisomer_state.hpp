#pragma once

// The commit of what atropisomer perception decided: valence facts,
// conjugation, hybridization and bond stereo written back into a topology.

#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "model/atom.hpp"
#include "model/codes.hpp"
#include "model/topology.hpp"

namespace brevantis::stereo::atropisomer {

// Changes recorded by atropisomer perception, written back in field order.
struct AtropisomerStateUpdates {
  std::vector<std::pair<AtomId, model::SourceAtomValenceFacts>> valence_facts;
  std::optional<std::vector<bool>> conjugation;                    // one flag per bond
  std::optional<std::vector<model::Hybridization>> hybridization;  // one code per atom
  std::vector<std::pair<model::BondStereo, BondId>> bond_stereo;

  bool operator==(const AtropisomerStateUpdates&) const = default;
};

// Writes the updates into the topology: valence facts, conjugation flags and
// hybridizations (each for the indices both the topology and the list have),
// then the bond stereo values in order, keeping each bond's stereo atoms. A
// Cis or Trans value on a bond without exactly two stereo atoms fails; what
// was applied before the failing entry stays applied.
std::expected<void, AtropisomerError> apply_state_updates(model::TopologyBlock& topology,
                                                          const AtropisomerStateUpdates& updates);

}  // namespace brevantis::stereo::atropisomer
