#pragma once

// What product building does with the chirality of each product template
// atom, decided once when a reaction is read: the inversion flag compares
// the chiral marks of an atom and of the reactant atom with its map number,
// corrected by the parity of their neighbour orders.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "model/query/query_graph.hpp"
#include "reactions/reaction.hpp"
#include "reactions/reaction_errors.hpp"

namespace brevantis::reactions::parse {

// Values of a product atom's inversion flag; 0 and no flag change nothing.
inline constexpr int32_t kInvertChirality = 1;
inline constexpr int32_t kRetainChirality = 2;
inline constexpr int32_t kRemoveChirality = 3;
inline constexpr int32_t kSetTemplateChirality = 4;

struct NeighborMapList {
  // Per neighbour in adjacency order: its positive map number, else -1.
  std::vector<int32_t> maps;
  size_t unmapped = 0;
};

// The list of `atom` of `graph` relative to `counterpart_atom` of
// `counterpart`: one more -1 is appended when the atom has fewer neighbours
// than its counterpart. `role` and `template_index` name `graph` in errors.
std::expected<NeighborMapList, ReactionParseError> neighbor_map_list(
    const model::query::QueryGraph& graph, size_t atom, const model::query::QueryGraph& counterpart,
    size_t counterpart_atom, ReactionRole role, size_t template_index);

// Whether every non-negative entry of `other` occurs in `list`. A missing
// entry takes the first -1 of `list` when placeholders are allowed.
bool fill_missing_neighbors(std::vector<int32_t>& list, bool placeholders_allowed,
                            const std::vector<int32_t>& other);

// Sets the inversion flags of the product templates; an atom that already
// has a flag keeps it.
std::expected<void, ReactionParseError> prepare_product_stereo(Reaction& reaction);

}  // namespace brevantis::reactions::parse
