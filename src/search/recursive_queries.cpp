/*
 * Finds the recursive leaves of predicate trees and decides at which target atoms their graphs can
 * be rooted. A leaf's own graph may hold further recursive leaves, so leaves are listed innermost
 * first and dropped when their key repeats. From there the eager path searches the whole target
 * for each leaf and stores the roots in a table, while the lazy path only registers leaves and
 * decides a leaf and atom pair when first asked, remembering the answer. Registration can happen
 * per search or once in a registry that searches borrow; either way it must precede the first
 * question, since an unregistered leaf answers false.
 */
#include <algorithm>
#include <cstdio>
#include <variant>

#include "diagnostics/try.hpp"
#include "model/properties/property_numeric.hpp"
#include "search/matcher.hpp"
#include "search/query_behavior.hpp"
#include "search/recursive_leaves.hpp"
#include "search/recursive_roots.hpp"

namespace brevantis::search::matcher {
namespace {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::PredicateOrigin;
using model::query::RecursiveStructureQuery;

// The recursive leaves of a tree and, before each, those nested in its
// graph: a post-order walk on an explicit stack, so that nesting depth
// costs heap, not call stack.
std::vector<const RecursiveStructureQuery*> recursive_leaves_nested_first(const AtomQuery& root) {
  // Just one of the two pointers is set: a tree still to expand, or a leaf waiting for its graph
  // to be finished.
  struct Item {
    const AtomQuery* tree = nullptr;
    const RecursiveStructureQuery* finished = nullptr;  // emit once its graph is done
  };
  std::vector<const RecursiveStructureQuery*> out;
  std::vector<Item> stack{{&root, nullptr}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (item.finished != nullptr) {
      out.push_back(item.finished);
      continue;
    }
    const AtomQuery* node = item.tree;
    if (const AtomPredicate* leaf = node->leaf_value()) {
      const auto* r = std::get_if<AtomPredicate::RecursiveSmarts>(&leaf->leaf);
      if (r == nullptr) continue;
      // The marker goes below the graph's atom trees on the stack, so it is popped after them. If
      // leaf A's graph contains leaf B, A's marker is pushed first, B's tree lands above it, and
      // the output is B, A.
      stack.push_back({nullptr, &*r->value});
      if (r->value->query_graph) {
        const auto& atoms = r->value->query_graph->atoms;
        // Pushing in reverse makes atom 0 pop first, which keeps the output in atom order. Atoms
        // whose predicate is not explicit contribute no leaves.
        for (size_t i = atoms.size(); i-- > 0;)
          if (atoms[i].predicate_origin == PredicateOrigin::Explicit)
            stack.push_back({&atoms[i].predicate, nullptr});
      }
      continue;
    }
    auto kids = node->children();
    for (size_t i = kids.size(); i-- > 0;) stack.push_back({&kids[i], nullptr});
  }
  return out;
}

// Without the property the root is atom 0. A negative value becomes SIZE_MAX, which fails any
// later bounds check, and a value that does not convert to an integer is an error rather than a
// missing root.
std::expected<size_t, MatchError> root_position(const model::query::QueryGraph& graph, bool& has_property) {
  const model::properties::PropertyValue* stored = graph.props.get("_queryRootAtom");
  has_property = stored != nullptr;
  if (!has_property) return 0;
  auto value = model::properties::property_numeric::as_i32(*stored);
  if (!value) return std::unexpected(MatchError::PropertyInteger{"_queryRootAtom", std::move(value).error()});
  return *value < 0 ? SIZE_MAX : static_cast<size_t>(*value);
}

// The root position of a leaf's graph, or SIZE_MAX when no atom can be a
// root; `warns` tells whether the graph names a root that is not there.
std::expected<size_t, MatchError> usable_root(const RecursiveStructureQuery& leaf, bool& warns) {
  warns = false;
  if (!leaf.query_graph || leaf.query_graph->atoms.empty()) return SIZE_MAX;
  bool has_property = false;
  const size_t root = BV_TRY(root_position(*leaf.query_graph, has_property));
  if (root < leaf.query_graph->atoms.size()) return root;
  // Reached only when the root is out of range, as with property value 3 on a graph of 3 atoms. A
  // missing or empty graph has returned earlier without a warning.
  warns = has_property;
  return SIZE_MAX;
}

const RecursiveStructureQuery* recursive_leaf_of(const AtomQuery& tree) {
  const AtomPredicate* leaf = tree.leaf_value();
  if (leaf == nullptr) return nullptr;
  const auto* r = std::get_if<AtomPredicate::RecursiveSmarts>(&leaf->leaf);
  return r == nullptr ? nullptr : &*r->value;
}

// What a root search is asked: one mapping per candidate root is all a root
// needs, and no cap of the outer search applies.
SubstructMatchParams root_search_params(const SubstructMatchParams& params) {
  SubstructMatchParams derived = params;
  derived.uniquify = false;
  derived.max_matches = 1;
  return derived;
}

}  // namespace

void report_unusable_root() { std::fputs("no match found for queryRootAtom\n", stderr); }

std::expected<void, MatchError> register_recursive_leaves(const AtomQuery& tree, std::vector<RecursiveLeaf>& leaves) {
  for (const RecursiveStructureQuery* leaf : recursive_leaves_nested_first(tree)) {
    const RecursiveMatchTable::Key key = RecursiveMatchTable::key_of(*leaf);
    // The first registration of a key wins and later ones add nothing, so a leaf's position never
    // shifts. The lazy answers are indexed by that position.
    if (std::any_of(leaves.begin(), leaves.end(), [&](const RecursiveLeaf& e) { return e.key == key; })) continue;
    bool warns = false;
    const size_t root = BV_TRY(usable_root(*leaf, warns));
    // The graph pointer is borrowed from the leaf, so the entry is valid only while the query tree
    // lives. UINT32_MAX stands for no usable root.
    leaves.push_back(RecursiveLeaf{key, leaf->query_graph.get(),
                                   root == SIZE_MAX ? UINT32_MAX : static_cast<uint32_t>(root), warns});
  }
  return {};
}

bool lone_recursive_leaves(const model::query::QueryGraph& query, const screen::QueryScreen& screen,
                           std::vector<LoneLeaf>& out) {
  out.clear();
  if (query.atoms.size() != 1) return false;
  const auto& atom = query.atoms[0];
  if (atom.predicate_origin != PredicateOrigin::Explicit) return false;
  if (const RecursiveStructureQuery* leaf = recursive_leaf_of(atom.predicate)) {
    // A single leaf takes its screen from `recursive`, while an Or takes them from `alternatives`,
    // matched to its children by index. The size checks guard that indexing; on a mismatch the
    // query is not treated as lone.
    if (screen.recursive.size() != 1) return false;
    out.push_back(LoneLeaf{RecursiveMatchTable::key_of(*leaf), &screen.recursive[0]});
    return true;
  }
  const auto children = atom.predicate.children();
  if (atom.predicate.op() != model::query::PredicateOp::Or || screen.alternatives.size() != children.size())
    return false;
  for (size_t i = 0; i < children.size(); ++i) {
    const RecursiveStructureQuery* leaf = recursive_leaf_of(children[i]);
    if (leaf == nullptr) {
      // One child of another kind spoils the shortcut, so leaves already collected are discarded.
      out.clear();
      return false;
    }
    out.push_back(LoneLeaf{RecursiveMatchTable::key_of(*leaf), &screen.alternatives[i]});
  }
  return true;
}

RecursiveLeafRegistry RecursiveLeafRegistry::of(const model::query::QueryGraph& query,
                                                const screen::QueryScreen& screen) {
  RecursiveLeafRegistry out;
  out.atoms_ = query.atoms.data();
  for (const auto& atom : query.atoms) {
    if (atom.predicate_origin != PredicateOrigin::Explicit) continue;
    // Stops at the first failing atom but keeps the leaves registered before it, so a search using
    // the registry can report the same warnings and then the same error as one registering for
    // itself.
    if (auto r = register_recursive_leaves(atom.predicate, out.leaves); !r) {
      out.failure = std::move(r).error();
      break;
    }
  }
  out.lone = lone_recursive_leaves(query, screen, out.lone_leaves);
  return out;
}

LazyRecursiveRoots::LazyRecursiveRoots(const PreparedTarget& facts, const SubstructMatchParams& params,
                                       const RecursiveMatchTable& table)
    : facts_(facts), derived_(root_search_params(params)), table_(table) {}

std::expected<void, MatchError> LazyRecursiveRoots::add_leaves(const AtomQuery& tree) {
  const size_t before = own_.size();
  auto registered = register_recursive_leaves(tree, own_);
  // Starting at the old size reports only leaves this call added. It runs before the result is
  // returned, so leaves registered ahead of a failure still warn.
  for (size_t i = before; i < own_.size(); ++i)
    if (own_[i].warns) report_unusable_root();
  return registered;
}

std::expected<void, MatchError> LazyRecursiveRoots::use_registry(const RecursiveLeafRegistry& kept) {
  // Only the address is kept, so the registry must outlive its use here. From now on lookups read
  // the registry's leaves and ignore those from `add_leaves`.
  kept_ = &kept;
  for (const RecursiveLeaf& leaf : kept.leaves)
    if (leaf.warns) report_unusable_root();
  if (kept.failure) return std::unexpected(*kept.failure);
  return {};
}

std::span<const RecursiveLeaf> LazyRecursiveRoots::leaves() const {
  return kept_ != nullptr ? std::span<const RecursiveLeaf>(kept_->leaves) : std::span<const RecursiveLeaf>(own_);
}

const RecursiveLeaf* LazyRecursiveRoots::find(RecursiveMatchTable::Key key, size_t& position) const {
  const auto all = leaves();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].key == key) {
      position = i;
      return &all[i];
    }
  return nullptr;
}

std::expected<bool, MatchError> LazyRecursiveRoots::has_any_root(RecursiveMatchTable::Key key,
                                                                 const screen::QueryScreen* prefilter) const {
  size_t position = 0;
  const RecursiveLeaf* entry = find(key, position);
  // Covers an unregistered key, a leaf without a graph, and a root of UINT32_MAX.
  if (entry == nullptr || entry->graph == nullptr || entry->root >= entry->graph->atoms.size()) return false;
  MatchSink sink;
  sink.count_only = true;
  // The root is not pinned: any match of the graph places its root atom somewhere, so one match
  // settles the question. Nothing is cached.
  BV_TRY(run_match_search(facts_, *entry->graph, derived_, &table_, nullptr, sink, std::nullopt, prefilter));
  return sink.count > 0;
}

std::expected<bool, MatchError> LazyRecursiveRoots::holds(RecursiveMatchTable::Key key, uint32_t atom,
                                                          bool& registered) const {
  size_t position = 0;
  const RecursiveLeaf* entry = find(key, position);
  // Lets the caller tell a leaf that does not hold from one that was never registered; both return
  // false.
  registered = entry != nullptr;
  if (entry == nullptr || entry->graph == nullptr || entry->root >= entry->graph->atoms.size()) return false;
  const size_t nt = facts_.target.atom_count();
  if (atom >= nt) return false;
  // Leaves registered after the first answer get their rows appended.
  const size_t needed = leaves().size() * nt;
  // Each leaf owns a row of `nt` answers, so with 10 target atoms, leaf 2 at atom 3 is entry 23.
  // Growing adds rows at the end and keeps earlier answers in place. It must precede taking the
  // reference below, because a resize can move the buffer.
  if (answers_.size() < needed) answers_.resize(needed, kUnknown);
  uint8_t& answer = answers_[position * nt + atom];
  if (answer == kUnknown) {
    // An error returns before the entry is written, so it stays unknown and is searched again on
    // the next request.
    const bool root = BV_TRY(root_occurs_at(facts_, *entry->graph, derived_, &table_, entry->root, atom));
    answer = root ? kRoot : kNotRoot;
  }
  return answer == kRoot;
}

std::expected<void, MatchError> init_recursive_queries(const PreparedTarget& facts, const AtomQuery& tree,
                                                       const SubstructMatchParams& params,
                                                       RecursiveMatchTable& table) {
  const std::vector<const RecursiveStructureQuery*> leaves = recursive_leaves_nested_first(tree);
  if (leaves.empty()) return {};
  const SubstructMatchParams derived = root_search_params(params);
  // Nested leaves come first, so their roots are already in the table when the search for an
  // enclosing leaf reads it.
  for (const RecursiveStructureQuery* leaf : leaves) {
    const RecursiveMatchTable::Key key = RecursiveMatchTable::key_of(*leaf);
    if (table.contains(key)) continue;
    std::vector<uint32_t> roots;
    bool warns = false;
    const size_t root = BV_TRY(usable_root(*leaf, warns));
    if (warns) report_unusable_root();
    if (root != SIZE_MAX)
      roots = BV_TRY(find_roots(facts, *leaf->query_graph, derived, &table, static_cast<uint32_t>(root)));
    // A leaf without a usable root is stored with an empty list, which marks it as decided and
    // makes later calls skip it.
    table.insert(key, std::move(roots));
  }
  return {};
}

}  // namespace brevantis::search::matcher
