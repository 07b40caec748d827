#pragma once

// Tree helpers shared by the atom and bond predicate code of the matcher.

#include <cstddef>
#include <expected>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/query/predicate.hpp"

namespace brevantis::search::query_behavior::detail {

// The depth to which `evaluate_tree` decides a tree by recursion.
inline constexpr int kShallowTreeDepth = 8;

// Evaluates with the combinator rules of `model::query::evaluate` (children
// in order, And stopping at the first failure, Or at the first success, Xor
// at the second success, Not negating its child), and so reports what it
// reports, errors included. Trees are shallow in practice (a SMARTS atom is
// a few levels of And and Or), so they are decided by recursion, which needs
// no stack of its own; below `kShallowTreeDepth` levels a subtree is handed
// to the general walk, so that nesting costs heap, not call stack.
template <class L, class F>
auto evaluate_tree(const model::query::Predicate<L>& tree, F&& leaf_holds, int depth = 0)
    -> decltype(leaf_holds(std::declval<const L&>())) {
  using model::query::PredicateOp;
  if (const L* leaf = tree.leaf_value()) return leaf_holds(*leaf);
  if (depth >= kShallowTreeDepth) return model::query::evaluate(tree, leaf_holds);
  const PredicateOp op = tree.op();
  size_t hits = 0;
  for (const auto& child : tree.children()) {
    auto r = evaluate_tree(child, leaf_holds, depth + 1);
    if (!r) return r;
    switch (op) {
      case PredicateOp::And:
        if (!*r) return false;
        break;
      case PredicateOp::Or:
        if (*r) return true;
        break;
      case PredicateOp::Xor:
        if (*r && ++hits == 2) return false;
        break;
      case PredicateOp::Not:
        return !*r;
      case PredicateOp::Predicate:
        break;
    }
  }
  return op == PredicateOp::And || (op == PredicateOp::Xor && hits == 1);
}

// Query-against-query compatibility of two trees: `Not` nodes stripped from
// the top of each side count towards a parity that only a meeting of two
// leaves reads; `leaf_compatible(q, t, parity)` decides that meeting. The
// walk keeps its own stack of pairs under comparison.
template <class L, class F>
class TreeCompatibility {
  using P = model::query::Predicate<L>;

 public:
  explicit TreeCompatibility(F& leaf_compatible) : leaf_compatible_(leaf_compatible) {}

  bool run(const P& query, const P& target) {
    if (auto r = start(&query, &target)) return *r;
    bool child = false;
    bool have_child = false;
    while (true) {
      Frame& f = stack_.back();
      bool result = false;
      const bool decided_by_child = have_child && child != f.all;
      have_child = false;
      if (decided_by_child) {
        result = child;
      } else {
        const Step step = advance(f);
        if (step.kind == StepKind::Pushed) continue;
        if (step.kind == StepKind::Decided) {
          child = step.value;
          have_child = true;
          continue;
        }
        result = f.all;
      }
      stack_.pop_back();
      if (stack_.empty()) return result;
      child = result;
      have_child = true;
    }
  }

 private:
  enum class Walk { QueryKids, QueryKidsAnyTargetKid, TargetKids, Pairs };
  struct Frame {
    Walk walk;
    bool all;  // every child must hold; otherwise some child must
    const P* q;
    const P* t;
    size_t i = 0;
    size_t j = 0;
  };
  enum class StepKind { Pushed, Decided, Exhausted };
  struct Step {
    StepKind kind;
    bool value = false;
  };

  // Decides a pair at once, or pushes its frame and returns nothing.
  std::optional<bool> start(const P* q, const P* t) {
    using model::query::PredicateOp;
    bool parity = false;
    while (q->op() == PredicateOp::Not) {
      q = &q->children()[0];
      parity = !parity;
    }
    while (t->op() == PredicateOp::Not) {
      t = &t->children()[0];
      parity = !parity;
    }
    const L* ql = q->leaf_value();
    const L* tl = t->leaf_value();
    using Any = typename L::Any;
    if ((ql != nullptr && std::holds_alternative<Any>(ql->leaf)) ||
        (tl != nullptr && std::holds_alternative<Any>(tl->leaf)))
      return true;
    if (q->op() == PredicateOp::And) {
      stack_.push_back(
          {t->op() == PredicateOp::And ? Walk::QueryKidsAnyTargetKid : Walk::QueryKids, true, q, t});
      return std::nullopt;
    }
    if (q->op() == PredicateOp::Or) {
      stack_.push_back({t->op() == PredicateOp::Or ? Walk::Pairs : Walk::QueryKids, false, q, t});
      return std::nullopt;
    }
    if (t->op() == PredicateOp::And || t->op() == PredicateOp::Or) {
      stack_.push_back({Walk::TargetKids, t->op() == PredicateOp::And, q, t});
      return std::nullopt;
    }
    if (ql == nullptr || tl == nullptr) return false;  // an Xor on either side
    return leaf_compatible_(*ql, *tl, parity);
  }

  Step started(const P* q, const P* t) {
    const std::optional<bool> r = start(q, t);
    return r ? Step{StepKind::Decided, *r} : Step{StepKind::Pushed};
  }

  // Takes the next pair of the frame on top. The frame may be moved by a
  // push, so it is not used after.
  Step advance(Frame& f) {
    auto qk = f.q->children();
    auto tk = f.t->children();
    switch (f.walk) {
      case Walk::QueryKids:
        if (f.i >= qk.size()) return {StepKind::Exhausted};
        return started(&qk[f.i++], f.t);
      case Walk::QueryKidsAnyTargetKid:
        if (f.i >= qk.size()) return {StepKind::Exhausted};
        stack_.push_back({Walk::TargetKids, false, &qk[f.i++], f.t});
        return {StepKind::Pushed};
      case Walk::TargetKids:
        if (f.j >= tk.size()) return {StepKind::Exhausted};
        return started(f.q, &tk[f.j++]);
      case Walk::Pairs:
        break;
    }
    if (f.i >= qk.size() || tk.empty()) return {StepKind::Exhausted};
    const size_t i = f.i;
    const size_t j = f.j++;
    if (f.j == tk.size()) {
      f.j = 0;
      ++f.i;
    }
    return started(&qk[i], &tk[j]);
  }

  std::vector<Frame> stack_;
  F& leaf_compatible_;
};

template <class L, class F>
bool trees_compatible(const model::query::Predicate<L>& query, const model::query::Predicate<L>& target,
                      F&& leaf_compatible) {
  return TreeCompatibility<L, std::remove_reference_t<F>>(leaf_compatible).run(query, target);
}

}  // namespace brevantis::search::query_behavior::detail
