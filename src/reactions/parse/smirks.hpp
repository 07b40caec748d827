#pragma once

// Reading reaction text: reactant components, ">", agents, ">", product
// components, then an optional title (dropped) and an optional extension
// block spread over all templates.

#include <expected>
#include <string_view>
#include <vector>

#include "reactions/params.hpp"
#include "reactions/reaction.hpp"
#include "reactions/reaction_errors.hpp"

namespace brevantis::reactions::parse {

// Components are read as SMARTS, or as SMILES when `use_smiles` is set.
std::expected<Reaction, ReactionParseError> reaction_from_smirks(std::string_view text,
                                                                 const ReactionParseParams& params,
                                                                 bool use_smiles);

// The components of one side: a "." outside parentheses ends one; a
// component written whole inside "(...)" is one template with several
// fragments, given without its parentheses.
std::expected<std::vector<std::string_view>, ReactionParseError> split_components(std::string_view side);

}  // namespace brevantis::reactions::parse
