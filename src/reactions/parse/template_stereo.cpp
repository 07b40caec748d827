/*
 * Decides for product template atoms how a reaction treats their chirality and stores the answer
 * as an inversion flag. Each product atom is paired with the reactant atom of the same map number,
 * and the flag follows from which of the two carries a chiral mark. When both do, the marks are
 * compared and the result is flipped if the neighbour orders, written as lists of map numbers,
 * differ by an odd number of exchanges. The two list helpers make those orders comparable when one
 * neighbour is unmapped or absent. Flags that are already present are left alone.
 */
#include "reactions/parse/template_stereo.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/codes.hpp"
#include "reactions/atom_map.hpp"
#include "stereo/stereo_order.hpp"

namespace brevantis::reactions::parse {

using model::ChiralTag;
using model::query::QueryAtom;
using model::query::QueryGraph;

namespace {

// Other counts as no mark, the same as Unspecified.
bool is_specified(ChiralTag tag) { return tag != ChiralTag::Unspecified && tag != ChiralTag::Other; }

// The flag may sit in the typed field or in the named property; either one keeps
// prepare_product_stereo from setting its own.
bool has_inversion_flag(const QueryAtom& atom) {
  return atom.properties.rare().mol_inversion_flag.has_value() ||
         atom.properties.props.contains("molInversionFlag");
}

std::expected<std::optional<int32_t>, ReactionParseError> map_of(const QueryAtom& atom, ReactionRole role,
                                                                 size_t template_index, size_t index) {
  auto map = template_atom_map(atom.properties, role, template_index, index);
  if (!map) return std::unexpected(ReactionParseError::TemplateProperty{std::move(map).error()});
  return *map;
}

// Holds indices, not pointers. Which template list the first one refers to depends on where the
// value is used.
struct AtomRef {
  size_t template_index;
  size_t atom;
};

// Neighbour orders of a product atom and its reactant atom: an odd number of
// exchanges between them turns "same mark" into "opposite handedness".
std::expected<bool, ReactionParseError> neighbor_orders_odd(const QueryGraph& reactant, const AtomRef& r,
                                                            const QueryGraph& product, const AtomRef& p) {
  const size_t r_degree = reactant.adjacency[r.atom].size();
  const size_t p_degree = product.adjacency[p.atom].size();
  // False also stands for "cannot be compared": here and at the later early exits the caller keeps
  // the plain comparison of the marks.
  if (r_degree < 3 || p_degree < 3) return false;
  if (r_degree > INT32_MAX || p_degree > INT32_MAX)
    return std::unexpected(ReactionParseError::StereoDegreeArithmetic{r_degree, p_degree});
  const int32_t difference = static_cast<int32_t>(r_degree) - static_cast<int32_t>(p_degree);
  // A single placeholder can make up for one neighbour present on one side only, but not for two.
  if (difference > 1 || difference < -1) return false;

  auto r_list =
      BV_TRY(neighbor_map_list(reactant, r.atom, product, p.atom, ReactionRole::Reactant, r.template_index));
  auto p_list =
      BV_TRY(neighbor_map_list(product, p.atom, reactant, r.atom, ReactionRole::Product, p.template_index));
  // With two or more unknown neighbours on a side, nothing tells which is which, so no order can
  // be derived.
  if (r_list.unmapped > 1 || p_list.unmapped > 1) return false;
  // The second call compares against the list the first has just filled, so both end up with
  // matching entries. A -1 that remains on both sides is matched as one common unknown neighbour.
  if (!fill_missing_neighbors(r_list.maps, r_list.unmapped > 0, p_list.maps)) return false;
  if (!fill_missing_neighbors(p_list.maps, p_list.unmapped > 0, r_list.maps)) return false;

  // -1 wraps to the largest size_t on both sides alike, which keeps it a
  // value of its own for the exchange count.
  const auto as_values = [](const std::vector<int32_t>& maps) {
    std::vector<size_t> out;
    out.reserve(maps.size());
    for (const int32_t m : maps) out.push_back(static_cast<size_t>(int64_t{m}));
    return out;
  };
  const std::vector<size_t> reference = as_values(r_list.maps);
  const std::vector<size_t> probe = as_values(p_list.maps);
  auto swaps = stereo::stereo_order::permutation_swap_count(reference, probe);
  if (!swaps)
    return std::unexpected(
        ReactionParseError::StereoOrder{p.template_index, AtomId(p.atom), std::move(swaps).error()});
  // For example, reactant neighbours 1, 2, 3 and product neighbours 1, 3, 2, 4 start as [1, 2, 3,
  // -1] and [1, 3, 2, 4]. The 4 fills the hole, one exchange of 2 and 3 remains, and the result is
  // true.
  return (*swaps % 2) == 1;
}

}  // namespace

// Lists the map numbers of an atom's neighbours in adjacency order, with -1 for each one that has
// no usable number. The counterpart serves only for its degree; its map numbers are not read.
std::expected<NeighborMapList, ReactionParseError> neighbor_map_list(const QueryGraph& graph, size_t atom,
                                                                     const QueryGraph& counterpart,
                                                                     size_t counterpart_atom,
                                                                     ReactionRole role,
                                                                     size_t template_index) {
  if (atom >= graph.atoms.size() || atom >= graph.adjacency.size())
    return std::unexpected(
        ReactionParseError::TemplateAtomBounds{role, template_index, GivenAtomId(atom), graph.atoms.size()});
  const ReactionRole other_role =
      role == ReactionRole::Reactant ? ReactionRole::Product : ReactionRole::Reactant;
  if (counterpart_atom >= counterpart.adjacency.size()) {
    return std::unexpected(ReactionParseError::TemplateAtomBounds{
        other_role, template_index, GivenAtomId(counterpart_atom), counterpart.atoms.size()});
  }
  NeighborMapList out;
  for (const auto& [neighbor, bond] : graph.adjacency[atom]) {
    (void)bond;
    if (neighbor >= graph.atoms.size())
      return std::unexpected(ReactionParseError::TemplateAtomBounds{
          role, template_index, GivenAtomId(neighbor), graph.atoms.size()});
    const auto map = BV_TRY(map_of(graph.atoms[neighbor], role, template_index, neighbor));
    // Zero and negative numbers count as unmapped, which keeps -1 free as the placeholder.
    if (map && *map > 0) {
      out.maps.push_back(*map);
    } else {
      out.maps.push_back(-1);
      ++out.unmapped;
    }
  }
  // Adds one placeholder however large the gap is. That is enough for neighbor_orders_odd, which
  // has already turned away degrees that differ by more than one.
  if (graph.adjacency[atom].size() < counterpart.adjacency[counterpart_atom].size()) {
    out.maps.push_back(-1);
    ++out.unmapped;
  }
  return out;
}

// Puts each value of `other` that `list` lacks into the first -1 of `list`. With [1, -1, 3] and
// [1, 2, 3] the list becomes [1, 2, 3] and the result is true. With [1, 2, 4] as `other`, the 2
// takes the only hole, the 4 finds none and the result is false, but the list stays changed.
bool fill_missing_neighbors(std::vector<int32_t>& list, bool placeholders_allowed,
                            const std::vector<int32_t>& other) {
  bool complete = true;
  for (const int32_t value : other) {
    if (value < 0 || std::find(list.begin(), list.end(), value) != list.end()) continue;
    const auto hole = std::find(list.begin(), list.end(), -1);
    if (placeholders_allowed && hole != list.end()) {
      *hole = value;
    } else {
      complete = false;
    }
  }
  return complete;
}

// Indexes the reactant atoms by map number first, then visits the product atoms and looks up their
// partners. An error in the second pass can leave flags on the atoms already visited.
std::expected<void, ReactionParseError> prepare_product_stereo(Reaction& reaction) {
  // A later reactant atom with the same number replaces the earlier one.
  std::map<int32_t, AtomRef> reactant_atoms;
  for (size_t t = 0; t < reaction.reactant_templates.size(); ++t) {
    const QueryGraph& graph = reaction.reactant_templates[t];
    for (size_t a = 0; a < graph.atoms.size(); ++a) {
      const auto map = BV_TRY(map_of(graph.atoms[a], ReactionRole::Reactant, t, a));
      if (map) reactant_atoms[*map] = AtomRef{t, a};
    }
  }

  for (size_t t = 0; t < reaction.product_templates.size(); ++t) {
    QueryGraph& product = reaction.product_templates[t];
    // neighbor_orders_odd indexes the adjacency by atom without a check of its own, so the sizes
    // have to agree beforehand.
    if (product.adjacency.size() != product.atoms.size()) {
      return std::unexpected(ReactionParseError::TemplateAtomBounds{
          ReactionRole::Product, t, GivenAtomId(product.adjacency.size()), product.atoms.size()});
    }
    for (size_t a = 0; a < product.atoms.size(); ++a) {
      QueryAtom& atom = product.atoms[a];
      if (has_inversion_flag(atom)) continue;
      const auto map = BV_TRY(map_of(atom, ReactionRole::Product, t, a));
      const auto found = map ? reactant_atoms.find(*map) : reactant_atoms.end();
      if (found == reactant_atoms.end()) {
        // An atom without a reactant partner gets this flag whether or not it carries a chiral
        // tag.
        atom.properties.rare_for_edit().mol_inversion_flag = kSetTemplateChirality;
        continue;
      }
      const AtomRef r = found->second;
      const QueryGraph& reactant = reaction.reactant_templates[r.template_index];
      // Guards the reactant side of the same unchecked adjacency access.
      if (r.atom >= reactant.adjacency.size()) {
        return std::unexpected(ReactionParseError::TemplateAtomBounds{
            ReactionRole::Reactant, r.template_index, GivenAtomId(r.atom), reactant.atoms.size()});
      }
      const bool product_marked = is_specified(atom.properties.chiral_tag);
      const bool reactant_marked = is_specified(reactant.atoms[r.atom].properties.chiral_tag);
      if (product_marked && reactant_marked) {
        int32_t flag = atom.properties.chiral_tag == reactant.atoms[r.atom].properties.chiral_tag
                           ? kRetainChirality
                           : kInvertChirality;
        if (BV_TRY(neighbor_orders_odd(reactant, r, product, AtomRef{t, a}))) {
          if (flag != kInvertChirality && flag != kRetainChirality)
            return std::unexpected(ReactionParseError::StereoInversionFlag{t, AtomId(a), flag});
          // Equal marks with neighbours in the order 1, 2, 3 on one side and 1, 3, 2 on the other
          // are one exchange apart, so retain becomes invert.
          flag = flag == kInvertChirality ? kRetainChirality : kInvertChirality;
        }
        atom.properties.rare_for_edit().mol_inversion_flag = flag;
      } else if (product_marked) {
        atom.properties.rare_for_edit().mol_inversion_flag = kSetTemplateChirality;
      } else if (reactant_marked) {
        // When neither atom is marked, no branch applies and the flag stays unset.
        atom.properties.rare_for_edit().mol_inversion_flag = kRemoveChirality;
      }
    }
  }
  return {};
}

}  // namespace brevantis::reactions::parse
