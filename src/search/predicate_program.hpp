#pragma once

// A predicate tree compiled to a branch program: one step per leaf, each
// naming the step to take when its leaf holds and when it fails, or the
// verdict. And, Or and Not become jumps, so evaluating the program tests the
// leaves in exactly the order, and with exactly the stops, of the
// short-circuit walk of the tree; a leaf's error ends it the same way. Xor
// (which counts its hits) and trees nested deeper than the compiler goes
// keep the tree walk.

#include <climits>
#include <cstdint>
#include <expected>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/query/predicate.hpp"

namespace brevantis::search {

inline constexpr int32_t kProgramAccept = -1;
inline constexpr int32_t kProgramReject = -2;

template <class L>
struct PredicateStep {
  const L* leaf = nullptr;
  int32_t on_true = kProgramAccept;
  int32_t on_false = kProgramReject;
};

// Steps borrow the tree's leaves: a program is valid while its tree lives
// unchanged.
namespace detail {

inline constexpr int kDepthLimit = 64;

// Emits the steps of `node` with the given continuations and returns its
// entry; false in `ok` when the tree needs the walk.
template <class L>
int32_t compile_node(const model::query::Predicate<L>& node, int32_t on_true, int32_t on_false, int depth,
                     std::vector<PredicateStep<L>>& steps, bool& ok) {
  using model::query::PredicateOp;
  if (!ok) return on_false;
  if (depth > kDepthLimit) {
    ok = false;
    return on_false;
  }
  if (const L* leaf = node.leaf_value()) {
    steps.push_back({leaf, on_true, on_false});
    return static_cast<int32_t>(steps.size() - 1);
  }
  const auto kids = node.children();
  switch (node.op()) {
    case PredicateOp::And: {
      // Each child passes on to the next; the last to the whole's success.
      int32_t entry = on_true;
      for (size_t i = kids.size(); i-- > 0;) entry = compile_node(kids[i], entry, on_false, depth + 1, steps, ok);
      return entry;
    }
    case PredicateOp::Or: {
      int32_t entry = on_false;
      for (size_t i = kids.size(); i-- > 0;) entry = compile_node(kids[i], on_true, entry, depth + 1, steps, ok);
      return entry;
    }
    case PredicateOp::Not:
      // Only its first child is read; without one it fails.
      if (kids.empty()) return on_false;
      return compile_node(kids[0], on_false, on_true, depth + 1, steps, ok);
    case PredicateOp::Xor:
    case PredicateOp::Predicate:
      break;
  }
  ok = false;
  return on_false;
}

}  // namespace detail

// The entry of a program for a tree that keeps the walk.
inline constexpr int32_t kWalksTree = INT32_MIN;

// Appends the steps of `tree` to `steps` and returns its entry: a step, a
// verdict, or `kWalksTree` (nothing appended).
template <class L>
int32_t append_program(const model::query::Predicate<L>& tree, std::vector<PredicateStep<L>>& steps) {
  const size_t before = steps.size();
  bool ok = true;
  const int32_t entry = detail::compile_node(tree, kProgramAccept, kProgramReject, 0, steps, ok);
  if (ok) return entry;
  steps.resize(before);
  return kWalksTree;
}

// Runs the program that starts at `entry` (not `kWalksTree`) with
// `leaf_holds(const L&) -> std::expected<bool, E>`.
template <class L, class F>
auto run_program(std::span<const PredicateStep<L>> steps, int32_t entry, F&& leaf_holds)
    -> decltype(leaf_holds(std::declval<const L&>())) {
  int32_t at = entry;
  while (at >= 0) {
    const PredicateStep<L>& step = steps[static_cast<size_t>(at)];
    auto r = leaf_holds(*step.leaf);
    if (!r) return r;
    at = *r ? step.on_true : step.on_false;
  }
  return at == kProgramAccept;
}

}  // namespace brevantis::search
