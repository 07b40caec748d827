#pragma once

// Joining and negating predicate trees as query text builds them: a join
// makes one two-child node (nothing is flattened), and the constants true
// (`Any`) and false (Not(`Any`)) are folded away instead of being stored.

#include <utility>

#include "model/query/atom_predicate.hpp"
#include "model/query/bond_predicate.hpp"
#include "model/query/predicate.hpp"

namespace brevantis::model::query {

enum class JoinOp : uint8_t { And, Or };

namespace detail {
template <class L>
bool is_any_leaf(const Predicate<L>& tree) {
  const L* leaf = tree.leaf_value();
  return leaf != nullptr && std::holds_alternative<typename L::Any>(leaf->leaf);
}
// 1 for true, 0 for false, -1 for a tree that is not constant.
template <class L>
int constant_value(const Predicate<L>& tree) {
  if (is_any_leaf(tree)) return 1;
  if (tree.op() == PredicateOp::Not && is_any_leaf(tree.children()[0])) return 0;
  return -1;
}

template <class L>
void combine(Predicate<L>& left, Predicate<L> right, JoinOp op) {
  const int lc = constant_value(left);
  const int rc = constant_value(right);
  if (lc >= 0 && rc >= 0) {
    if (op == JoinOp::Or && lc == 0 && rc == 1) left = Predicate<L>::leaf(L(typename L::Any{}));
    if (op == JoinOp::And && lc == 1 && rc == 0) left = std::move(right);
    return;
  }
  if (lc >= 0 || rc >= 0) {
    const int c = lc >= 0 ? lc : rc;
    Predicate<L>& other = lc >= 0 ? right : left;
    Predicate<L> x = std::move(other);
    // And with true and Or with false give the other tree; otherwise the constant wins.
    const bool gives_other = (op == JoinOp::And) == (c == 1);
    if (gives_other) {
      left = std::move(x);
    } else if (lc < 0) {
      left = std::move(right);
    }
    return;
  }
  typename Predicate<L>::Children kids;
  kids.reserve(2);
  kids.push_back(std::move(left));
  kids.push_back(std::move(right));
  left = op == JoinOp::And ? Predicate<L>::and_(std::move(kids)) : Predicate<L>::or_(std::move(kids));
}

template <class L>
void set_negation(Predicate<L>& tree, bool negated) {
  const bool is_not = tree.op() == PredicateOp::Not;
  if (negated && !is_not) {
    tree = Predicate<L>::not_(std::move(tree));
  } else if (!negated && is_not) {
    Predicate<L> child = tree.children()[0];
    tree = std::move(child);
  }
}
}  // namespace detail

// Replaces `left` by `left op right`.
inline void combine_atom_predicates(AtomQuery& left, AtomQuery right, JoinOp op) {
  detail::combine(left, std::move(right), op);
}
inline void combine_bond_predicates(BondQuery& left, BondQuery right, JoinOp op) {
  detail::combine(left, std::move(right), op);
}

// Wraps the tree in Not (negated) or strips a root Not (not negated); a tree
// already in the asked form is left as it is.
inline void set_atom_negation(AtomQuery& tree, bool negated) { detail::set_negation(tree, negated); }
inline void set_bond_negation(BondQuery& tree, bool negated) { detail::set_negation(tree, negated); }
// Negates the tree: strips a root Not, or adds one.
inline void toggle_atom_negation(AtomQuery& tree) { set_atom_negation(tree, tree.op() != PredicateOp::Not); }
inline void toggle_bond_negation(BondQuery& tree) { set_bond_negation(tree, tree.op() != PredicateOp::Not); }

}  // namespace brevantis::model::query
