/*
 * Tests a target bond against a query's bond predicate tree, compares two bond trees, and searches
 * atom and bond trees for features that matching cannot evaluate. Matching reads the bond's record
 * and, for ring leaves, the target's ring data, whose absence is returned as an error. The support
 * check uses an explicit stack of atom and bond nodes, because a recursive atom leaf can carry a
 * whole query graph with both kinds of trees. It needs no target, only the query.
 */
#include <type_traits>
#include <variant>

#include "diagnostics/try.hpp"
#include "model/properties/property_string.hpp"
#include "search/query_behavior.hpp"
#include "search/tree_walk.hpp"

namespace brevantis::search::query_behavior {
namespace {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondPredicate;
using model::query::BondQuery;
using B = BondPredicate;

template <class T, class... U>
constexpr bool is_one_of = (std::is_same_v<T, U> || ...);

std::expected<bool, MatchError> bond_leaf_holds(const BondPredicate& predicate, const model::Bond& bond,
                                                size_t index, const PreparedTarget& facts) {
  const rings::RingInfo* info = facts.rings;
  // Called only by leaves that read ring data, so order, stereo or property tests work on a target
  // without rings. It must come before any use of `info`, which may be null.
  auto need_rings = [&](const char* getter) -> std::expected<void, MatchError> {
    if (info == nullptr || !info->initialized)
      return std::unexpected(context_error(MatchContextError::RingPrecondition{getter, std::nullopt, index}));
    return {};
  };
  return model::query::visit_leaf(
      [&](const auto& leaf) -> std::expected<bool, MatchError> {
        using T = std::decay_t<decltype(leaf)>;
        if constexpr (std::is_same_v<T, B::Any>) {
          return true;
        } else if constexpr (std::is_same_v<T, B::Order>) {
          return bond.order == leaf.order;
        } else if constexpr (std::is_same_v<T, B::OrderIn>) {
          return std::find(leaf.orders.begin(), leaf.orders.end(), bond.order) != leaf.orders.end();
        } else if constexpr (std::is_same_v<T, B::IsAromatic>) {
          return bond.is_aromatic == leaf.value;
        } else if constexpr (std::is_same_v<T, B::IsInRing>) {
          BV_TRY(need_rings("numBondRings"));
          // The leaf's value is compared with the membership, so a value of false selects bonds
          // outside rings.
          return (info->num_bond_rings(index) > 0) == leaf.value;
        } else if constexpr (std::is_same_v<T, B::Direction>) {
          return bond.direction == leaf.direction;
        } else if constexpr (std::is_same_v<T, B::Stereo>) {
          return bond.stereo == leaf.stereo;
        } else if constexpr (std::is_same_v<T, B::HasStereo>) {
          return bond.stereo != model::BondStereo::None;
        } else if constexpr (std::is_same_v<T, B::IsConjugated>) {
          return bond.is_conjugated;
        } else if constexpr (std::is_same_v<T, B::NumRingBonds>) {
          BV_TRY(need_rings("numBondRings"));
          // The count is widened to a signed type so that a negative leaf count compares as
          // negative and matches nothing.
          return static_cast<int64_t>(info->num_bond_rings(index)) == leaf.count;
        } else if constexpr (std::is_same_v<T, B::InRingOfSize>) {
          BV_TRY(need_rings("isBondInRingOfSize"));
          // Negative sizes are refused before the cast to size_t could make them huge. Size 0
          // holds for every bond, as it does for atoms, but only once the ring data is known to
          // exist.
          if (leaf.size < 0) return false;
          if (leaf.size == 0) return true;
          return info->is_bond_in_ring_of_size(index, static_cast<size_t>(leaf.size));
        } else if constexpr (std::is_same_v<T, B::MinRingSize>) {
          BV_TRY(need_rings("minBondRingSize"));
          return static_cast<int64_t>(info->min_bond_ring_size(index)) == leaf.size;
        } else if constexpr (std::is_same_v<T, B::NumRingBondsGreaterEqual>) {
          BV_TRY(need_rings("numBondRings"));
          return info->num_bond_rings(index) >= leaf.count;
        } else if constexpr (std::is_same_v<T, B::NumRingBondsLessEqual>) {
          BV_TRY(need_rings("numBondRings"));
          return info->num_bond_rings(index) <= leaf.count;
        } else if constexpr (is_one_of<T, B::MolFileQueryCode, B::UnsupportedFeature>) {
          return false;
        } else if constexpr (std::is_same_v<T, B::HasProperty>) {
          return bond.properties.contains(*leaf.name);
        } else if constexpr (std::is_same_v<T, B::PropertyValue>) {
          const model::properties::PropertyValue* v = bond.properties.get(leaf.name());
          return v != nullptr && model::properties::property_string::property_value_text(*v) == leaf.value();
        } else {
          static_assert(sizeof(T) == 0, "every bond leaf is evaluated");
        }
      },
      predicate.leaf);
}

// Builds the error that stops the support walk, naming both the feature and the match function it
// concerns.
std::expected<void, MatchError> unsupported(std::string_view feature, const char* function) {
  return std::unexpected(MatchError::Unsupported{std::string(feature), function});
}

}  // namespace

// The bond index must be valid for the topology, as it is used unchecked both for the record and
// for ring lookups.
std::expected<bool, MatchError> bond_predicate_matches(const BondQuery& tree, size_t bond,
                                                       const PreparedTarget& facts) {
  const model::Bond& row = facts.target.topology->bonds()[bond];
  return detail::evaluate_tree(tree,
                               [&](const BondPredicate& p) { return bond_leaf_holds(p, row, bond, facts); });
}

bool bond_predicates_compatible(const BondQuery& query, const BondQuery& target) {
  return detail::trees_compatible(query, target,
                                  [](const BondPredicate& q, const BondPredicate& t, bool parity) {
                                    // Leaves of different types never agree, under either parity.
                                    // Types missing from the list below never agree either, even
                                    // when identical.
                                    if (q.leaf.index() != t.leaf.index()) return false;
                                    const bool comparable = std::visit(
                                        [](const auto& leaf) {
                                          using T = std::decay_t<decltype(leaf)>;
                                          return is_one_of<T, B::Order, B::IsInRing, B::Direction,
                                                           B::NumRingBonds, B::InRingOfSize, B::MinRingSize>;
                                        },
                                        q.leaf);
                                    // Without parity the payloads must be equal, with it they must
                                    // differ: two MinRingSize leaves of 5 and 6 agree only when
                                    // parity is true.
                                    return comparable && (q == t) != parity;
                                  });
}

// One walk serves both trees: a recursive leaf's graph brings atom and bond
// trees of its own, visited depth first in atom order, then bond order.
namespace {
using Node = std::variant<const AtomQuery*, const BondQuery*>;

// Children go on in reverse because the stack returns the last one first, so they are visited from
// first to last. The loop tests the unsigned index before lowering it, so an empty list ends at
// once without wrapping.
void push_children(std::vector<Node>& stack, const AtomQuery* n) {
  auto kids = n->children();
  for (size_t i = kids.size(); i-- > 0;) stack.push_back(&kids[i]);
}
void push_children(std::vector<Node>& stack, const BondQuery* n) {
  auto kids = n->children();
  for (size_t i = kids.size(); i-- > 0;) stack.push_back(&kids[i]);
}

// Bonds are pushed before atoms so that atoms come off first. Two atoms and one bond are pushed as
// bond 0, atom 1, atom 0 and visited as atom 0, atom 1, bond 0. Predicates whose origin is not
// Explicit are left out.
void push_graph(std::vector<Node>& stack, const model::query::QueryGraph& graph) {
  using model::query::PredicateOrigin;
  for (size_t i = graph.bonds.size(); i-- > 0;)
    if (graph.bonds[i].predicate_origin == PredicateOrigin::Explicit)
      stack.push_back(&graph.bonds[i].predicate);
  for (size_t i = graph.atoms.size(); i-- > 0;)
    if (graph.atoms[i].predicate_origin == PredicateOrigin::Explicit)
      stack.push_back(&graph.atoms[i].predicate);
}

// Returns the first unsupported leaf in visiting order, so the push order of the helpers decides
// which feature is reported when there are several. The stack holds plain pointers into the query,
// which must stay unchanged during the walk.
std::expected<void, MatchError> walk_supported(Node root) {
  std::vector<Node> stack{root};
  while (!stack.empty()) {
    Node node = stack.back();
    stack.pop_back();
    if (const AtomQuery* const* a = std::get_if<const AtomQuery*>(&node)) {
      const AtomPredicate* leaf = (*a)->leaf_value();
      if (leaf == nullptr) {
        push_children(stack, *a);
      } else if (auto* u = std::get_if<AtomPredicate::UnsupportedFeature>(&leaf->leaf)) {
        return unsupported(u->value, "QueryAtom::Match");
      } else if (auto* r = std::get_if<AtomPredicate::RecursiveSmarts>(&leaf->leaf)) {
        // The nested graph goes onto the same stack, so recursive leaves inside it are handled by
        // this loop at any depth. A leaf without a graph adds nothing.
        if (r->value->query_graph) push_graph(stack, *r->value->query_graph);
      }
    } else {
      const BondQuery* b = std::get<const BondQuery*>(node);
      const BondPredicate* leaf = b->leaf_value();
      if (leaf == nullptr) {
        push_children(stack, b);
      } else if (auto* u = std::get_if<BondPredicate::UnsupportedFeature>(&leaf->leaf)) {
        return unsupported(u->feature, "QueryBond::Match");
      }
    }
  }
  return {};
}

}  // namespace

// Stops at the first recursive leaf and does not look inside it. Only a yes or no is needed, so
// children are pushed in plain order.
bool has_recursive_leaf(const AtomQuery& tree) {
  std::vector<const AtomQuery*> stack{&tree};
  while (!stack.empty()) {
    const AtomQuery* node = stack.back();
    stack.pop_back();
    if (const AtomPredicate* leaf = node->leaf_value()) {
      if (std::holds_alternative<AtomPredicate::RecursiveSmarts>(leaf->leaf)) return true;
      continue;
    }
    for (const AtomQuery& c : node->children()) stack.push_back(&c);
  }
  return false;
}

std::expected<void, MatchError> check_atom_predicate_supported(const AtomQuery& tree) {
  return walk_supported(Node(&tree));
}
std::expected<void, MatchError> check_bond_predicate_supported(const BondQuery& tree) {
  return walk_supported(Node(&tree));
}

}  // namespace brevantis::search::query_behavior
