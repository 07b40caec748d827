#pragma once

// Applying a reaction of one reactant template and one product template to
// a molecule in place: the molecule is matched once and edited along the
// match instead of being rebuilt from the product template.

#include <expected>
#include <optional>

#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "model/topology/mapping.hpp"
#include "reactions/params.hpp"
#include "reactions/reaction.hpp"
#include "reactions/run/run_errors.hpp"
#include "reactions/run/run_params.hpp"

namespace brevantis::reactions::run {

// `remove_unmatched_atoms` also removes unmatched atoms that hang, through
// unmatched atoms, only on removed atoms, and fragments the match does not
// touch.
using reactions::ReactionApplyParams;

// The molecule's new blocks; unchanged copies when the template does not match.
struct AppliedReaction {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  // Old rows to new of the edit; none when the template did not match.
  std::optional<model::topology::TopologyMapping> mapping;
  bool changed = false;
};

// Initializes the reaction first when it needs it. Any failure leaves the
// molecule's blocks as they were.
std::expected<AppliedReaction, ReactionApplyError> apply_reaction(Reaction& reaction, const ReactantView& molecule,
                                                                  const model::properties::MoleculeProperties& properties,
                                                                  const ReactionApplyParams& params);

}  // namespace brevantis::reactions::run
