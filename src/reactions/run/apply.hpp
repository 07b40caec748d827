#pragma once

// Applying a reaction of one reactant template and one product template to
// a molecule in place: the molecule is matched once and edited along the
// match instead of being rebuilt from the product template.

#include <expected>

#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "reactions/reaction.hpp"
#include "reactions/run/run_errors.hpp"
#include "reactions/run/run_params.hpp"

namespace brevantis::reactions::run {

struct ReactionApplyParams {
  // Also remove unmatched atoms that hang, through unmatched atoms, only on
  // removed atoms, and fragments the match does not touch.
  bool remove_unmatched_atoms = true;
};

// The molecule's new blocks; unchanged copies when the template does not match.
struct AppliedReaction {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
  bool changed = false;
};

// Initializes the reaction first when it needs it. Any failure leaves the
// molecule's blocks as they were.
std::expected<AppliedReaction, ReactionApplyError> apply_reaction(Reaction& reaction, const ReactantView& molecule,
                                                                  const model::MoleculeProperties& properties,
                                                                  const ReactionApplyParams& params);

}  // namespace brevantis::reactions::run
