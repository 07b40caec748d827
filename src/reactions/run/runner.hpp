#pragma once

// Running a reaction on an ordered list of reactants: one product set per
// combination of reactant-template matches.

#include <expected>
#include <span>
#include <vector>

#include "reactions/reaction.hpp"
#include "reactions/run/product_build.hpp"
#include "reactions/run/run_errors.hpp"
#include "reactions/run/run_params.hpp"

namespace brevantis::reactions::run {

// Initializes the reaction first when it needs it (so the reaction is
// borrowed to be changed); product sets come in combination order, the
// last reactant template varying fastest.
std::expected<std::vector<ProductSet>, ReactionRunError> run_reactants(Reaction& reaction,
                                                                       std::span<const ReactantView> reactants,
                                                                       const ReactionRunParams& params);

std::vector<ReactionCoordinateSelection> default_coordinate_selections(size_t count);

}  // namespace brevantis::reactions::run
