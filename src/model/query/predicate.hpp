#pragma once

// A predicate tree over a leaf type: leaves combined by And, Or, Xor and Not.
// Trees come from query text and may be nested arbitrarily deep, so copying,
// comparing, destroying, printing and evaluating them walk an explicit stack.
//
// A tree is one leaf record: a combining node is one more alternative of the
// leaf's variant (`PredicateCombination`), so that a tree that is a single
// leaf (most query atoms and bonds) is only as wide as its leaf and needs no
// tag of its own. A leaf type L has a member `leaf`, a variant whose
// alternatives include PredicateCombination<L>; only the tree ever stores one.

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
#include "diagnostics/fatal.hpp"

namespace brevantis::model::query {

enum class PredicateOp : uint8_t { Predicate = 0, And, Or, Xor, Not };
constexpr std::string_view enum_name(PredicateOp op) {
  constexpr std::string_view names[] = {"Predicate", "And", "Or", "Xor", "Not"};
  return names[static_cast<uint8_t>(op)];
}

template <class L>
class Predicate;
template <class L>
struct PredicateNode;

// The combining node of a tree, behind one pointer: an operator and its
// children. An empty one (a tree moved from) reads as an And without
// children. Copies are deep; each child copies its own subtree without
// recursing.
template <class L>
class PredicateCombination {
 public:
  PredicateCombination() = default;
  PredicateCombination(PredicateOp op, std::vector<Predicate<L>> children);
  PredicateCombination(const PredicateCombination& other);
  PredicateCombination(PredicateCombination&&) noexcept = default;
  PredicateCombination& operator=(const PredicateCombination& other);
  PredicateCombination& operator=(PredicateCombination&&) noexcept = default;
  ~PredicateCombination();

  PredicateOp op() const;
  // Null for an empty node.
  std::vector<Predicate<L>>* children() const;

  friend bool operator==(const PredicateCombination& a, const PredicateCombination& b) {
    return a.op() == b.op() &&
           (a.children() == nullptr || b.children() == nullptr ? a.children() == b.children()
                                                               : *a.children() == *b.children());
  }

 private:
  std::unique_ptr<PredicateNode<L>> node_;
};

template <class T>
inline constexpr bool is_predicate_combination = false;
template <class L>
inline constexpr bool is_predicate_combination<PredicateCombination<L>> = true;

// Calls `f` with the alternative a leaf's variant holds. Leaves handed out by
// a tree never hold a combining node, so `f` is not asked to handle one.
template <class F, class V>
decltype(auto) visit_leaf(F&& f, const V& leaf) {
  using Result = decltype(f(std::get<0>(leaf)));
  return std::visit(
      [&](const auto& alternative) -> Result {
        if constexpr (is_predicate_combination<std::decay_t<decltype(alternative)>>) {
          fatal("a predicate leaf holds a combining node");
        } else {
          return f(alternative);
        }
      },
      leaf);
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
    const Combination* node = combination();
    return node == nullptr ? PredicateOp::Predicate : node->op();
  }
  // The leaf, or nullptr for a combining node.
  const L* leaf_value() const { return combination() == nullptr ? &node_ : nullptr; }
  // The children of And, Or and Xor; the single child of Not; empty for a leaf.
  std::span<const Predicate> children() const {
    const Children* kids = children_of(node_);
    return kids == nullptr ? std::span<const Predicate>() : std::span<const Predicate>(*kids);
  }
  // The same, for rewriting leaves in place (the shape stays as it is).
  L* mutable_leaf() { return combination() == nullptr ? &node_ : nullptr; }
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
  using Combination = PredicateCombination<L>;

  const Combination* combination() const { return std::get_if<Combination>(&node_.leaf); }
  static Children* children_of(const L& node) {
    const auto* box = std::get_if<Combination>(&node.leaf);
    return box == nullptr ? nullptr : box->children();
  }

  // An empty And that owns nothing yet: the slot a copy fills.
  struct Blank {};
  explicit Predicate(Blank) : node_(Combination()) {}
  explicit Predicate(L value) : node_(std::move(value)) {}
  Predicate(PredicateOp op, Children children) : node_(Combination(op, std::move(children))) {}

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
        dst->node_ = *l;
        continue;
      }
      auto kids = src->children();
      Children out;
      out.reserve(kids.size());
      for (size_t i = 0; i < kids.size(); ++i) out.push_back(Predicate(Blank{}));
      dst->node_ = L(Combination(src->op(), std::move(out)));
      // The children are not moved again, so the pointers stay valid.
      auto made = dst->mutable_children();
      for (size_t i = 0; i < kids.size(); ++i) stack.emplace_back(&kids[i], &made[i]);
    }
  }

  L node_;
};

template <class L>
struct PredicateNode {
  PredicateOp op;
  std::vector<Predicate<L>> children;
};

template <class L>
PredicateCombination<L>::PredicateCombination(PredicateOp op, std::vector<Predicate<L>> children)
    : node_(std::make_unique<PredicateNode<L>>(PredicateNode<L>{op, std::move(children)})) {}
template <class L>
PredicateCombination<L>::PredicateCombination(const PredicateCombination& other)
    : node_(other.node_ ? std::make_unique<PredicateNode<L>>(*other.node_) : nullptr) {}
template <class L>
PredicateCombination<L>& PredicateCombination<L>::operator=(const PredicateCombination& other) {
  if (this != &other) node_ = other.node_ ? std::make_unique<PredicateNode<L>>(*other.node_) : nullptr;
  return *this;
}
template <class L>
PredicateCombination<L>::~PredicateCombination() = default;
template <class L>
PredicateOp PredicateCombination<L>::op() const {
  return node_ == nullptr ? PredicateOp::And : node_->op;
}
template <class L>
std::vector<Predicate<L>>* PredicateCombination<L>::children() const {
  return node_ == nullptr ? nullptr : &node_->children;
}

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
