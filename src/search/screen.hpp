#pragma once

// A quick test that rejects most targets before the atom-by-atom search: a
// target cannot hold the query when it has fewer atoms of some element (or
// of some element and aromaticity) than the query requires, or fewer atoms
// of at least a given degree than the query has.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/query/query_graph.hpp"
#include "model/topology.hpp"

namespace brevantis::search::screen {

inline constexpr size_t kElements = 128;
// Degrees 1..kDegrees are counted; larger ones count as kDegrees.
inline constexpr size_t kDegrees = 4;

struct TargetScreen {
  uint32_t atom_count = 0;
  uint32_t bond_count = 0;
  std::array<uint16_t, kElements> element_atoms{};
  std::array<uint16_t, kElements> aromatic_atoms{};
  // Atoms of degree at least d + 1.
  std::array<uint32_t, kDegrees> degree_at_least{};
  // When indexed: the atoms of counted elements by kind (an element's
  // aromatic atoms, then its aliphatic ones), ascending within a kind, so
  // that a search takes the candidates for a query atom with an element
  // requirement from their kind instead of testing every atom.
  std::vector<uint32_t> atoms_by_kind;
  // Per kind present, ascending: the kind and where its atoms start; a
  // last entry marks the end. Empty when not indexed.
  struct KindStart {
    uint32_t kind = 0;
    uint32_t start = 0;
  };
  std::vector<KindStart> kind_starts;

  // The counts alone.
  static TargetScreen of(const model::TopologyBlock& topology);
  // The counts and the atoms by kind, for a screen kept for many searches.
  static TargetScreen indexed(const model::TopologyBlock& topology);

  // Sets `out` to the target atoms of `element` that are aromatic (1),
  // aliphatic (0) or either (-1; the aromatic ones first); false when the
  // screen is not indexed or does not count the element.
  bool atoms_of(int16_t element, int8_t aromatic, std::span<const uint32_t>& out) const;
};

struct QueryScreen {
  uint32_t atom_count = 0;
  uint32_t bond_count = 0;
  // Atoms that must be of an element, whatever their aromaticity; and of an
  // element and one aromaticity.
  std::array<uint16_t, kElements> element_atoms{};
  std::array<uint16_t, kElements> aromatic_atoms{};
  std::array<uint16_t, kElements> aliphatic_atoms{};
  std::array<uint32_t, kDegrees> degree_at_least{};
  // The elements with a requirement, each once.
  std::vector<uint8_t> elements;
  // Atoms whose predicate names no element alone but allows only some (an
  // Or or a list of elements): per distinct set of elements, ascending, the
  // number of query atoms that need a target atom of one of them.
  struct ElementChoice {
    std::vector<uint8_t> elements;
    uint32_t atoms = 0;
  };
  std::vector<ElementChoice> element_choices;
  // Per query atom: the element its predicate requires (-1: none), and the
  // aromaticity (-1: either). The search of a compiled query rejects other
  // target atoms before evaluating the predicate.
  std::vector<int16_t> atom_elements;
  std::vector<int8_t> atom_aromatic;
  // Per query atom: 1 when its predicate is that one element leaf and
  // nothing more, so that passing the element test above is the whole
  // predicate.
  std::vector<uint8_t> atom_element_only;
  // Per query bond: the target bond orders (bit per order) its predicate
  // accepts when the predicate is an order leaf, a list of orders, or an Or
  // of those, so that the test is one bit; 0 when the predicate says more.
  std::vector<uint32_t> bond_orders;
  // The screens of the graphs of recursive leaves an atom's predicate
  // requires (the whole predicate, or a child of its top-level And): when
  // such leaves are searched, a target lacking what one graph needs makes
  // that leaf, and so the atom, fail everywhere.
  std::vector<QueryScreen> recursive;
  // When an atom's predicate is an Or of recursive leaves and nothing more:
  // the screens of their graphs, one per leaf in order (the atom holds only
  // where one of them occurs).
  std::vector<QueryScreen> alternatives;

  // What every match of the query needs of its target. Only what holds
  // under every option is required: query atoms whose predicate names its
  // element at the top (alone or through And nodes), and every atom's
  // degree, which the search never lets exceed its target atom's.
  static QueryScreen of(const model::query::QueryGraph& query);

 private:
  // Only one level of recursive graphs is screened, so that their nesting
  // depth costs nothing here.
  static QueryScreen of(const model::query::QueryGraph& query, bool with_recursive);
};

// The leaves a tree requires to hold: the tree itself when it is a leaf,
// else the leaves reached through And nodes alone (nested ones too), in
// order.
std::vector<const model::query::AtomPredicate*> required_leaves(const model::query::AtomQuery& tree);

// False only when no match can exist. `recursive_leaves_searched`: the
// recursive leaves are decided by searching their graphs in the target
// (rather than by sets of atoms handed over with the query).
bool could_match(const QueryScreen& query, const TargetScreen& target, bool recursive_leaves_searched = true);

}  // namespace brevantis::search::screen
