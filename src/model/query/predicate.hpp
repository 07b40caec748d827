#pragma once

// A predicate tree over a leaf type: leaves combined by And, Or, Xor and Not.
// Trees come from query text and may be nested arbitrarily deep, so copying,
// comparing, destroying, printing and evaluating them walk an explicit stack.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/debug.hpp"

namespace brevantis::model::query {

enum class PredicateOp : uint8_t { Predicate = 0, And, Or, Xor, Not };
constexpr std::string_view enum_name(PredicateOp op) {
  constexpr std::string_view names[] = {"Predicate", "And", "Or", "Xor", "Not"};
  return names[static_cast<uint8_t>(op)];
}

template <class L>
class Predicate {
 public:
  using Children = std::vector<Predicate>;

  static Predicate leaf(L value) { return Predicate(std::move(value)); }
  static Predicate and_(Children children) { return Predicate(PredicateOp::And, std::move(children)); }
  static Predicate or_(Children children) { return Predicate(PredicateOp::Or, std::move(children)); }
  static Predicate xor_(Children children) { return Predicate(PredicateOp::Xor, std::move(children)); }
  static Predicate not_(Predicate child) {
    Children one;
    one.push_back(std::move(child));
    return Predicate(PredicateOp::Not, std::move(one));
  }

  // A deep copy (the copy constructor does the same).
  Predicate clone() const { return *this; }

  PredicateOp op() const {
    const auto* node = std::get_if<CombinationBox>(&node_);
    if (node == nullptr) return PredicateOp::Predicate;
    // A tree moved from reads as an empty And.
    return *node == nullptr ? PredicateOp::And : (*node)->op;
  }
  // The leaf, or nullptr for a combining node.
  const L* leaf_value() const { return std::get_if<L>(&node_); }
  // The children of And, Or and Xor; the single child of Not; empty for a leaf.
  std::span<const Predicate> children() const {
    const Children* kids = children_of(node_);
    return kids == nullptr ? std::span<const Predicate>() : std::span<const Predicate>(*kids);
  }
  // The same, for rewriting leaves in place (the shape stays as it is).
  L* mutable_leaf() { return std::get_if<L>(&node_); }
  std::span<Predicate> mutable_children() {
    Children* kids = children_of(node_);
    return kids == nullptr ? std::span<Predicate>() : std::span<Predicate>(*kids);
  }

  Predicate(const Predicate& other) : Predicate(Blank{}) { copy_from(other); }
  Predicate(Predicate&& other) noexcept = default;
  Predicate& operator=(const Predicate& other) {
    if (this != &other) {
      Predicate copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Predicate& operator=(Predicate&& other) noexcept {
    if (this != &other) {
      dismantle();
      node_ = std::move(other.node_);
    }
    return *this;
  }
  ~Predicate() { dismantle(); }

  // Structural equality: same shape, equal leaves.
  friend bool operator==(const Predicate& a, const Predicate& b) {
    std::vector<std::pair<const Predicate*, const Predicate*>> stack{{&a, &b}};
    while (!stack.empty()) {
      auto [x, y] = stack.back();
      stack.pop_back();
      if (x->op() != y->op()) return false;
      if (const L* lx = x->leaf_value()) {
        if (!(*lx == *y->leaf_value())) return false;
        continue;
      }
      auto kx = x->children();
      auto ky = y->children();
      if (kx.size() != ky.size()) return false;
      for (size_t i = kx.size(); i-- > 0;) stack.emplace_back(&kx[i], &ky[i]);
    }
    return true;
  }

 private:
  // A combining node lives behind one pointer, so that a tree that is a
  // single leaf (most query atoms and bonds) is only as wide as its leaf.
  struct Combination {
    PredicateOp op;
    Children children;
  };
  using CombinationBox = std::unique_ptr<Combination>;
  using Node = std::variant<L, CombinationBox>;

  static Children* children_of(const Node& node) {
    const auto* box = std::get_if<CombinationBox>(&node);
    return box == nullptr || *box == nullptr ? nullptr : &(*box)->children;
  }

  // An empty And that owns nothing yet: the slot a copy fills.
  struct Blank {};
  explicit Predicate(Blank) : node_(std::in_place_type<CombinationBox>) {}
  explicit Predicate(L value) : node_(std::in_place_type<L>, std::move(value)) {}
  Predicate(PredicateOp op, Children children)
      : node_(std::in_place_type<CombinationBox>,
              std::make_unique<Combination>(Combination{op, std::move(children)})) {}

  // Releases the subtree without recursing: children are moved onto a local
  // stack and emptied before they are destroyed.
  void dismantle() noexcept {
    Children* kids = children_of(node_);
    if (kids == nullptr || kids->empty()) return;
    Children stack = std::move(*kids);
    kids->clear();
    while (!stack.empty()) {
      Predicate p = std::move(stack.back());
      stack.pop_back();
      if (Children* inner = children_of(p.node_)) {
        for (Predicate& c : *inner) stack.push_back(std::move(c));
        inner->clear();
      }
    }
  }

  void copy_from(const Predicate& root) {
    std::vector<std::pair<const Predicate*, Predicate*>> stack{{&root, this}};
    while (!stack.empty()) {
      auto [src, dst] = stack.back();
      stack.pop_back();
      if (const L* l = src->leaf_value()) {
        dst->node_.template emplace<L>(*l);
        continue;
      }
      auto kids = src->children();
      Children out;
      out.reserve(kids.size());
      for (size_t i = 0; i < kids.size(); ++i) out.push_back(Predicate(Blank{}));
      dst->node_.template emplace<CombinationBox>(
          std::make_unique<Combination>(Combination{src->op(), std::move(out)}));
      // The children are not moved again, so the pointers stay valid.
      auto made = dst->mutable_children();
      for (size_t i = 0; i < kids.size(); ++i) stack.emplace_back(&kids[i], &made[i]);
    }
  }

  Node node_;
};

// Evaluates a tree with `leaf_holds` (const L&) -> std::expected<bool, E>.
// And stops at the first child that fails, Or at the first that holds, Xor
// at the second that holds; an empty And holds, an empty Or or Xor does not.
// A leaf's error ends the whole evaluation with that error.
template <class L, class F>
auto evaluate(const Predicate<L>& tree, F&& leaf_holds)
    -> std::expected<bool, typename std::invoke_result_t<F&, const L&>::error_type> {
  struct Frame {
    const Predicate<L>* node;
    size_t next;
    size_t hits;
  };
  std::vector<Frame> stack{{&tree, 0, 0}};
  bool child_result = false;
  bool child_done = false;
  while (true) {
    Frame& f = stack.back();
    bool done = false;
    bool result = false;
    if (const L* leaf = f.node->leaf_value()) {
      auto r = leaf_holds(*leaf);
      if (!r.has_value()) return std::unexpected(std::move(r).error());
      done = true;
      result = *r;
    } else {
      PredicateOp op = f.node->op();
      if (child_done) {
        child_done = false;
        if (op == PredicateOp::And && !child_result) {
          done = true;
          result = false;
        } else if (op == PredicateOp::Or && child_result) {
          done = true;
          result = true;
        } else if (op == PredicateOp::Xor && child_result && ++f.hits == 2) {
          done = true;
          result = false;
        } else if (op == PredicateOp::Not) {
          done = true;
          result = !child_result;
        }
      }
      if (!done) {
        auto kids = f.node->children();
        if (f.next < kids.size()) {
          const Predicate<L>* child = &kids[f.next++];
          stack.push_back({child, 0, 0});
          continue;
        }
        done = true;
        result = op == PredicateOp::And || (op == PredicateOp::Xor && f.hits == 1);
      }
    }
    stack.pop_back();
    if (stack.empty()) return result;
    child_result = result;
    child_done = true;
  }
}

// Predicate(leaf), And([..]), Or([..]), Xor([..]), Not(child).
template <class L>
void debug_fmt(DebugWriter& w, const Predicate<L>& tree) {
  struct Frame {
    const Predicate<L>* node;
    size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](const Predicate<L>* n) {
    if (const L* leaf = n->leaf_value()) {
      debug_tuple(w, "Predicate", *leaf);
      return false;
    }
    w.begin(enum_name(n->op()), '(');
    if (n->op() != PredicateOp::Not) {
      w.item_start();
      w.begin("", '[');
    }
    stack.push_back({n, 0});
    return true;
  };
  enter(&tree);
  while (!stack.empty()) {
    Frame& f = stack.back();
    auto kids = f.node->children();
    if (f.next < kids.size()) {
      const Predicate<L>* child = &kids[f.next++];
      w.item_start();
      if (!enter(child)) w.item_end();
      continue;
    }
    bool is_not = f.node->op() == PredicateOp::Not;
    stack.pop_back();
    if (!is_not) {
      w.end(']');
      w.item_end();
    }
    w.end(')');
    if (!stack.empty()) w.item_end();  // closes this node's item in its parent
  }
}

}  // namespace brevantis::model::query
