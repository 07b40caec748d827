#pragma once

// Tree helpers shared by the atom and bond predicate code of the matcher.

#include <cstddef>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "model/query/predicate.hpp"

namespace brevantis::search::query_behavior::detail {

// Evaluates with the combinator rules of `model::query::evaluate`; a leaf
// and an And or Or of leaves (the common shapes) are decided without the
// general walk's stack.
template <class L, class F>
auto evaluate_tree(const model::query::Predicate<L>& tree, F&& leaf_holds)
    -> decltype(leaf_holds(std::declval<const L&>())) {
  using model::query::PredicateOp;
  if (const L* leaf = tree.leaf_value()) return leaf_holds(*leaf);
  const PredicateOp op = tree.op();
  if (op == PredicateOp::And || op == PredicateOp::Or) {
    auto kids = tree.children();
    bool flat = true;
    for (const auto& k : kids) flat = flat && k.leaf_value() != nullptr;
    if (flat) {
      const bool decisive = op == PredicateOp::Or;
      for (const auto& k : kids) {
        auto r = leaf_holds(*k.leaf_value());
        if (!r) return r;
        if (*r == decisive) return decisive;
      }
      return !decisive;
    }
  }
  return model::query::evaluate(tree, leaf_holds);
}

// Query-against-query compatibility of two trees: `Not` nodes stripped from
// the top of each side count towards a parity that only a meeting of two
// leaves reads; `leaf_compatible(q, t, parity)` decides that meeting.
template <class L, class F>
bool trees_compatible(const model::query::Predicate<L>& query, const model::query::Predicate<L>& target,
                      F&& leaf_compatible) {
  using model::query::PredicateOp;
  using P = model::query::Predicate<L>;
  enum class Walk { QueryKids, QueryKidsAnyTargetKid, TargetKids, Pairs };
  struct Frame {
    Walk walk;
    bool all;  // every child must hold; otherwise some child must
    const P* q;
    const P* t;
    size_t i = 0;
    size_t j = 0;
  };
  std::vector<Frame> stack;
  // Decides a pair at once, or pushes its frame and returns nothing.
  auto start = [&](const P* q, const P* t) -> std::optional<bool> {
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
      if (t->op() == PredicateOp::And) {
        stack.push_back({Walk::QueryKidsAnyTargetKid, true, q, t});
      } else {
        stack.push_back({Walk::QueryKids, true, q, t});
      }
      return std::nullopt;
    }
    if (q->op() == PredicateOp::Or) {
      stack.push_back({t->op() == PredicateOp::Or ? Walk::Pairs : Walk::QueryKids, false, q, t});
      return std::nullopt;
    }
    if (t->op() == PredicateOp::And || t->op() == PredicateOp::Or) {
      stack.push_back({Walk::TargetKids, t->op() == PredicateOp::And, q, t});
      return std::nullopt;
    }
    if (ql == nullptr || tl == nullptr) return false;  // an Xor on either side
    return leaf_compatible(*ql, *tl, parity);
  };
  if (auto r = start(&query, &target)) return *r;
  bool child = false;
  bool have_child = false;
  while (true) {
    Frame& f = stack.back();
    bool done = false;
    bool result = false;
    if (have_child) {
      have_child = false;
      if (child != f.all) {
        done = true;
        result = child;
      }
    }
    if (!done) {
      auto qk = f.q->children();
      auto tk = f.t->children();
      std::optional<bool> next;
      bool pushed = false;
      bool exhausted = false;
      switch (f.walk) {
        case Walk::QueryKids:
          if (f.i < qk.size()) {
            const size_t i = f.i++;
            next = start(&qk[i], f.t);
            pushed = !next;
          } else {
            exhausted = true;
          }
          break;
        case Walk::QueryKidsAnyTargetKid:
          if (f.i < qk.size()) {
            const P* qc = &qk[f.i++];
            const P* t = f.t;
            stack.push_back({Walk::TargetKids, false, qc, t});
            pushed = true;
          } else {
            exhausted = true;
          }
          break;
        case Walk::TargetKids:
          if (f.j < tk.size()) {
            const size_t j = f.j++;
            next = start(f.q, &tk[j]);
            pushed = !next;
          } else {
            exhausted = true;
          }
          break;
        case Walk::Pairs:
          if (f.i < qk.size() && tk.empty()) {
            exhausted = true;
          } else if (f.i < qk.size()) {
            const size_t i = f.i;
            const size_t j = f.j++;
            if (f.j == tk.size()) {
              f.j = 0;
              ++f.i;
            }
            next = start(&qk[i], &tk[j]);
            pushed = !next;
          } else {
            exhausted = true;
          }
          break;
      }
      if (pushed) continue;
      if (next) {
        child = *next;
        have_child = true;
        continue;
      }
      if (exhausted) {
        done = true;
        result = f.all;
      }
    }
    if (!done) continue;
    stack.pop_back();
    if (stack.empty()) return result;
    child = result;
    have_child = true;
  }
}

}  // namespace brevantis::search::query_behavior::detail
