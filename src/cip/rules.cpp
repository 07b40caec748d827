/*
 * Ranks the edges of a digraph node by asking an ordered series of rules, where a positive result
 * puts the first edge ahead and zero passes the question on. Sorting goes through insertion_sort,
 * which calls compare_substituents for each pair; that asks each rule in turn, and a deep question
 * goes to recursive_compare_with_sorter, which sorts and compares further nodes and so re-enters
 * the same path. Each rule receives the prefix of the series that ends with itself, and the
 * like/unlike rules search for themselves in that prefix. Results of magnitude 2 travel unchanged
 * up to the sort, which reports them as pseudo-asymmetric. The graph and the iteration budget are
 * shared by all nested calls.
 */
#include "cip/rules.hpp"

#include <algorithm>
#include <cmath>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "threads/interrupt.hpp"

namespace brevantis::cip {
namespace {

int32_t sign(int64_t x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// Orders edges from highest to lowest, with edges that do not begin at the node in front. An
// element moves left past strictly lower neighbours and stops at the first equal or higher one, so
// ties keep their input order. If a comparison fails, the error is returned and the edges stay in
// their partly sorted order.
template <class Compare>
std::expected<Priority, CipLabelerError> insertion_sort(const CipDigraph& graph, uint32_t node,
                                                        std::vector<uint32_t>& edges, Compare&& compare) {
  bool unique = true;
  int32_t pseudo = 0;
  for (size_t i = 1; i < edges.size(); ++i) {
    for (size_t j = i; j > 0; --j) {
      const uint32_t x = edges[j - 1];
      const uint32_t y = edges[j];
      const bool x_down = graph.edge(x).begin == node;
      const bool y_down = graph.edge(y).begin == node;
      // Direction is settled before compare is called, so an edge leading up to the parent is not
      // put to the rules against a child edge.
      if (x_down && !y_down) {
        std::swap(edges[j - 1], edges[j]);
        continue;
      }
      if (!x_down && y_down) break;
      const int32_t c = BV_TRY(compare(x, y));
      // A result of 2 or -2 ranks like 1 or -1 but is also counted here. The flag needs exactly
      // one such comparison in the whole sort: with none, or with two, pseudo_asymmetric is false.
      if (c < -1 || c > 1) ++pseudo;
      if (c < 0) {
        std::swap(edges[j - 1], edges[j]);
        continue;
      }
      // A tie is seen when the moving element comes to rest beside its equal, and a single one is
      // enough to make the whole order not unique.
      if (c == 0) unique = false;
      break;
    }
  }
  return Priority{unique, pseudo == 1};
}

// Counts one level of comparison nesting while it lives.
class Nesting {
 public:
  explicit Nesting(IterationBudget& budget) : budget_(budget) { ++budget_.nesting; }
  // Decrementing in the destructor keeps the count balanced when an error leaves the comparison
  // early.
  ~Nesting() { --budget_.nesting; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  IterationBudget& budget_;
};

const Node& end_node(const CipDigraph& graph, uint32_t edge) { return graph.node(graph.edge(edge).end); }

// A node with a visit table that is not yet expanded counts as non-terminal, because its children
// are still unknown. Once expanded, a node below the root with a single edge has just the edge to
// its parent.
bool is_terminal(const Node& node) {
  return !node.has_visit_table() || (node.has(node_flags::EXPANDED) && node.edges.size() == 1);
}


// Appends the node's non-terminal children to a breadth-first queue, in
// the order `sort` ranks the node's edges.
std::expected<void, CipLabelerError> queue_sorted_children(RuleSorter sort, CipDigraph& graph,
                                                           IterationBudget& budget, uint32_t node,
                                                           std::vector<uint32_t>& queue) {
  // The edges are held in a local vector, so the sort below reorders this copy.
  auto edges = BV_TRY(graph.node_edges(node));
  BV_TRY(sort_prioritize(sort, graph, budget, node, edges, true));
  for (uint32_t e : edges) {
    // The parent edge is in the list too; following it would put the node itself back in the
    // queue.
    if (graph.edge(e).begin != node) continue;
    const uint32_t child = graph.edge(e).end;
    if (!is_terminal(graph.node(child))) queue.push_back(child);
  }
  return {};
}

class Rule1a final : public CipSequenceRule {
 public:
  Comparison compare_with_sorter(RuleSorter, CipDigraph& graph, IterationBudget&, uint32_t a,
                                 uint32_t b) const override {
    const auto& x = end_node(graph, a).atomic_number;
    const auto& y = end_node(graph, b).atomic_number;
    // Compares two fractions without division by cross-multiplying, which needs positive
    // denominators. For 13/2 against 6/1 it computes 13*1 - 6*2 = 1, so x ranks higher. Widening
    // to 64 bits comes before the multiplication so the products do not overflow 32 bits.
    return sign(int64_t{x.numerator} * y.denominator - int64_t{y.numerator} * x.denominator);
  }
};

class Rule1b final : public CipSequenceRule {
 public:
  Comparison compare_with_sorter(RuleSorter, CipDigraph& graph, IterationBudget&, uint32_t a,
                                 uint32_t b) const override {
    const Node& x = end_node(graph, a);
    const Node& y = end_node(graph, b);
    const bool xr = x.has(node_flags::RING_CLOSURE_DUPLICATE);
    const bool yr = y.has(node_flags::RING_CLOSURE_DUPLICATE);
    // Between two ring closure duplicates the smaller distance wins: distances 2 and 5 give 5 - 2
    // = 3, hence 1 for x. A duplicate of this kind also outranks a node that is not one.
    if (xr && yr) return sign(int64_t{y.distance} - x.distance);
    if (xr) return 1;
    if (yr) return -1;
    return 0;
  }
};

class Rule2 final : public CipSequenceRule {
 public:
  Comparison compare_with_sorter(RuleSorter, CipDigraph& graph, IterationBudget&, uint32_t a,
                                 uint32_t b) const override {
    const Node& x = end_node(graph, a);
    const Node& y = end_node(graph, b);
    const auto& view = graph.view();
    // Tells whether a node stands for an atom of element 0. Nodes without an atom are not dummies.
    // It is run on both nodes before anything else, so its index check also covers the unguarded
    // atom access in the isotope loop below.
    auto dummy = [&](const Node& n) -> std::expected<bool, CipLabelerError> {
      if (n.atom == kNoAtom) return false;
      BV_TRY(view.check_atom(static_cast<size_t>(n.atom)));
      return view.topology().atoms()[static_cast<size_t>(n.atom)].element == 0;
    };
    const bool xd = BV_TRY(dummy(x));
    const bool yd = BV_TRY(dummy(y));
    // A dummy atom ranks below everything else, and two dummies tie without their masses being
    // looked at.
    if (xd != yd) return xd ? -1 : 1;
    if (xd) return 0;
    uint16_t word = 0;
    // Collects whether either node carries an explicit isotope; the combined value matters just as
    // zero or non-zero. Without one the rule ties even if the masses differ. With isotope 13 on
    // one side and none on the other, word is 13 and both masses are compared. Duplicate nodes do
    // not contribute.
    for (const Node* n : {&x, &y}) {
      if (n->atom == kNoAtom || n->has(node_flags::DUPLICATE_MASK)) continue;
      word |= view.topology().atoms()[static_cast<size_t>(n->atom)].properties.rare().isotope.value_or(0);
    }
    if (word == 0) return 0;
    // NaN is neither greater nor smaller than any number, so it would otherwise pass as a tie.
    if (std::isnan(x.mass) || std::isnan(y.mass)) fatal("CIP atomic masses are finite");
    return x.mass > y.mass ? 1 : x.mass < y.mass ? -1 : 0;
  }
};

class Rule3 final : public CipSequenceRule {
 public:
  Comparison compare_with_sorter(RuleSorter, CipDigraph& graph, IterationBudget&, uint32_t a,
                                 uint32_t b) const override {
    auto rank = [](Descriptor d) { return d == Descriptor::Z ? 2 : d == Descriptor::E ? 1 : 0; };
    return sign(rank(end_node(graph, a).aux) - rank(end_node(graph, b).aux));
  }
};

// Ranks labels in three tiers, 2 over 1 over 0, where 0 takes whatever is not listed, including
// None. The three geometry labels are an error and not a low rank, so a comparison that meets one
// stops.
std::expected<int32_t, CipLabelerError> rule4a_rank(Descriptor d) {
  switch (d) {
    case Descriptor::R:
    case Descriptor::S:
    case Descriptor::e:
    case Descriptor::z:
    case Descriptor::M:
    case Descriptor::P:
      return 2;
    case Descriptor::r:
    case Descriptor::s:
    case Descriptor::E:
    case Descriptor::Z:
    case Descriptor::m:
    case Descriptor::p:
      return 1;
    case Descriptor::SP_4:
    case Descriptor::TBPY_5:
    case Descriptor::OC_6:
      return std::unexpected(CipLabelerError::InvalidStereoDescriptor{});
    default:
      return 0;
  }
}

// The label of an edge's bond; edges without a bond rank as unlabelled.
Descriptor bond_label(const Edge& e) { return e.bond < 0 ? Descriptor::None : e.aux; }

class Rule4a final : public CipSequenceRule {
 public:
  Comparison compare_with_sorter(RuleSorter, CipDigraph& graph, IterationBudget&, uint32_t a,
                                 uint32_t b) const override {
    const int32_t ea = BV_TRY(rule4a_rank(bond_label(graph.edge(a))));
    const int32_t eb = BV_TRY(rule4a_rank(bond_label(graph.edge(b))));
    // The bond label takes precedence over the end node's label. With equal bond tiers, an end
    // node labelled R against one labelled s gives 2 - 1 = 1.
    if (ea != eb) return sign(ea - eb);
    const int32_t na = BV_TRY(rule4a_rank(end_node(graph, a).aux));
    const int32_t nb = BV_TRY(rule4a_rank(end_node(graph, b).aux));
    return sign(na - nb);
  }
};

class Rule4c final : public CipSequenceRule {
 public:
  Comparison compare_with_sorter(RuleSorter, CipDigraph& graph, IterationBudget&, uint32_t a,
                                 uint32_t b) const override {
    // Labels outside these four rank 0, so they tie with each other and with unlabelled ends. As
    // in Rule4a, the edge's bond is asked before its end node.
    auto rank = [](Descriptor d) {
      return (d == Descriptor::r || d == Descriptor::m) ? 2 : (d == Descriptor::s || d == Descriptor::p) ? 1 : 0;
    };
    const int32_t c = sign(rank(bond_label(graph.edge(a))) - rank(bond_label(graph.edge(b))));
    if (c != 0) return c;
    return sign(rank(end_node(graph, a).aux) - rank(end_node(graph, b).aux));
  }
};

class Rule6 final : public CipSequenceRule {
 public:
  Comparison compare_with_sorter(RuleSorter, CipDigraph& graph, IterationBudget&, uint32_t a,
                                 uint32_t b) const override {
    const auto reference = graph.rule6_reference();
    // Without a reference atom the rule has no opinion and ties everything.
    if (!reference) return 0;
    const bool x = end_node(graph, a).atom_index() == reference;
    const bool y = end_node(graph, b).atom_index() == reference;
    // The magnitude 2 makes insertion_sort count the decision as pseudo-asymmetric. If both ends
    // or neither stand for the reference atom, the result is a tie.
    if (x && !y) return 2;
    if (y && !x) return -2;
    return 0;
  }
};

// A sort over the rules of a sorter that precede a like/unlike rule, then a
// copy of that rule holding a reference descriptor.
struct ReferencedSort {
  // Owns the copied rule that the last entry of rules points to, so the two must live together.
  // Moving the struct keeps that pointer valid, because the rule itself stays where it is on the
  // heap. The span from sorter() is usable just as long as this object lives.
  std::unique_ptr<CipSequenceRule> instance;
  std::vector<const CipSequenceRule*> rules;
  RuleSorter sorter() const { return rules; }
};

// Rule4b and Rule5New: like descriptor pairs, or R-like descriptors, first.
class LikeRule : public CipSequenceRule {
 public:
  explicit LikeRule(Descriptor reference) : reference_(reference) {}

 protected:
  virtual std::unique_ptr<CipSequenceRule> copy_with(Descriptor reference) const = 0;
  virtual CipLabelerError not_in_rule_set() const = 0;

  // Away from the current root: the end nodes' labels against the
  // reference.
  int32_t compare_labels(const CipDigraph& graph, uint32_t a, uint32_t b) const {
    if (reference_ == Descriptor::None) return 0;
    const Descriptor x = end_node(graph, a).aux;
    const Descriptor y = end_node(graph, b).aux;
    if (x == Descriptor::None || x == Descriptor::ns || y == Descriptor::None || y == Descriptor::ns) return 0;
    const Descriptor ref = reference_class(reference_);
    // With reference R, a label M is of class R and counts as like, so M against S gives 1. Labels
    // of class None, such as r, count as unlike here, whereas None and ns have already tied above.
    const bool x_like = reference_class(x) == ref;
    const bool y_like = reference_class(y) == ref;
    if (x_like && !y_like) return 1;
    if (!x_like && y_like) return -1;
    return 0;
  }

  std::expected<ReferencedSort, CipLabelerError> sorter_with_reference(RuleSorter sorter,
                                                                       Descriptor reference) const {
    ReferencedSort sort;
    if (!sorter.empty()) {
      // The search is by address, so a sorter passed in must contain this very instance, which
      // holds when callers pass the prefix ending with the rule. An empty sorter skips this and
      // yields a sort by the copy alone.
      auto it = std::find(sorter.begin(), sorter.end(), this);
      if (it == sorter.end()) return std::unexpected(not_in_rule_set());
      sort.rules.assign(sorter.begin(), it);
    }
    sort.instance = copy_with(reference);
    sort.rules.push_back(sort.instance.get());
    return sort;
  }

  // The reference followed by the classes of the ligand's labelled nodes,
  // breadth first, each sphere ordered by the referenced sort.
  std::expected<void, CipLabelerError> fill_pairs(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget,
                                                  uint32_t node, PairList& list) const {
    // The caller must have put the reference in front, because it selects the class that orders
    // the walk.
    if (list.empty()) return std::unexpected(CipLabelerError::EmptyPairListReference{});
    const auto sort = BV_TRY(sorter_with_reference(sorter, reference_class(list.front())));
    std::vector<uint32_t> queue{node};
    // The queue grows during the loop, so it is walked by index and the node is copied out; a
    // reference or iterator could dangle after a push.
    for (size_t k = 0; k < queue.size(); ++k) {
      const uint32_t n = queue[k];
      switch (graph.node(n).aux) {
        case Descriptor::R:
        case Descriptor::S:
        case Descriptor::e:
        case Descriptor::z:
        case Descriptor::M:
        case Descriptor::P:
          list.push_back(reference_class(graph.node(n).aux));
          break;
        // Nodes with other labels add nothing to the list but their children are still visited, so
        // list length equals one plus the number of labels of class R or S.
        default:
          break;
      }
      BV_TRY(queue_sorted_children(sort.sorter(), graph, budget, n, queue));
    }
    return {};
  }

  Descriptor reference_;
};

// Compares two branches by how their labels pair with a reference taken from each branch itself.
// At the current root it finds the reference of each branch, then either walks both branches in
// step (one reference) or builds and compares full lists (two references). Edges elsewhere get the
// plain label comparison, which also keeps the nested sorts below the root from starting this
// whole procedure again.
class Rule4b final : public LikeRule {
 public:
  using LikeRule::LikeRule;

  Comparison compare_with_sorter(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget, uint32_t a,
                                 uint32_t b) const override {
    const uint32_t root = graph.current_root();
    if (graph.edge(a).begin != root || graph.edge(b).begin != root) return compare_labels(graph, a, b);
    const uint32_t node_a = graph.edge(a).end;
    const uint32_t node_b = graph.edge(b).end;
    auto la = new_pair_lists(BV_TRY(reference_descriptors(sorter, graph, budget, node_a)));
    auto lb = new_pair_lists(BV_TRY(reference_descriptors(sorter, graph, budget, node_b)));
    // A label found in one branch and none in the other means the branches are not equivalent,
    // which is reported as an error and not ranked. Two branches without labels tie.
    if (la.empty() != lb.empty()) {
      return std::unexpected(CipLabelerError::SubstituentsShouldBeTopologicallyEquivalent{});
    }
    if (la.empty()) return 0;
    if (la.size() == 1) {
      if (la[0].empty() || lb[0].empty()) return std::unexpected(CipLabelerError::EmptyPairListReference{});
      return compare_pairs(sorter, graph, budget, node_a, node_b, reference_class(la[0][0]),
                           reference_class(lb[0][0]));
    }
    for (auto& list : la) BV_TRY(fill_pairs(sorter, graph, budget, node_a, list));
    for (auto& list : lb) BV_TRY(fill_pairs(sorter, graph, budget, node_b, list));
    // Each set is put in best-first order before the sets are matched by index, so the best list
    // of one branch meets the best list of the other.
    BV_TRY(sort_pair_lists(la));
    BV_TRY(sort_pair_lists(lb));
    for (size_t i = 0; i < std::min(la.size(), lb.size()); ++i) {
      const int32_t c = BV_TRY(compare_pair_lists(la[i], lb[i]));
      if (c != 0) return c;
    }
    return 0;
  }

 private:
  std::unique_ptr<CipSequenceRule> copy_with(Descriptor reference) const override {
    return std::make_unique<Rule4b>(reference);
  }
  CipLabelerError not_in_rule_set() const override { return CipLabelerError::Rule4bInstanceNotInRuleSet{}; }

  static std::vector<PairList> new_pair_lists(const std::vector<Descriptor>& codes) {
    std::vector<PairList> lists;
    for (Descriptor d : codes) {
      const Descriptor c = reference_class(d);
      lists.push_back(c == Descriptor::R || c == Descriptor::S ? PairList{c} : PairList{});
    }
    return lists;
  }

  static std::expected<void, CipLabelerError> sort_pair_lists(std::vector<PairList>& lists) {
    // The comparator below cannot pass an error on to the caller, and differing lengths are the
    // one error compare_pair_lists returns. Checking the lengths first therefore guarantees it a
    // value.
    for (const auto& list : lists) {
      if (list.size() != lists.front().size()) {
        return std::unexpected(CipLabelerError::DescriptorListLengthMismatch{});
      }
    }
    std::stable_sort(lists.begin(), lists.end(), [](const PairList& x, const PairList& y) {
      auto c = compare_pair_lists(x, y);
      if (!c) fatal("descriptor lengths were validated before sorting");
      return *c > 0;
    });
    return {};
  }

  // Searches the branch sphere by sphere, keeping nodes that rank equal in one group and groups in
  // rank order. The first group holding any label of class R or S decides by majority: R, M, S
  // counts 2 to 1 and yields R, while R, S yields both as references. An empty result means the
  // branch has no such label.
  std::expected<std::vector<Descriptor>, CipLabelerError> reference_descriptors(RuleSorter sorter,
                                                                                CipDigraph& graph,
                                                                                IterationBudget& budget,
                                                                                uint32_t node) const {
    std::vector<const CipSequenceRule*> own;
    RuleSorter cut;
    if (sorter.empty()) {
      // cut is a view into own, so own has to stay alive for the whole search.
      own.push_back(this);
      cut = own;
    } else {
      auto it = std::find(sorter.begin(), sorter.end(), this);
      if (it == sorter.end()) return std::unexpected(not_in_rule_set());
      cut = sorter.first(static_cast<size_t>(it - sorter.begin()) + 1);
    }
    std::vector<std::vector<uint32_t>> level{{node}};
    while (!level.empty()) {
      for (const auto& group : level) {
        int32_t right = 0;
        int32_t left = 0;
        for (uint32_t n : group) {
          const Descriptor d = graph.node(n).aux;
          if (d == Descriptor::R || d == Descriptor::z || d == Descriptor::M) ++right;
          if (d == Descriptor::S || d == Descriptor::e || d == Descriptor::P) ++left;
        }
        if (right + left > 0) {
          if (right > left) return std::vector<Descriptor>{Descriptor::R};
          if (left > right) return std::vector<Descriptor>{Descriptor::S};
          return std::vector<Descriptor>{Descriptor::R, Descriptor::S};
        }
      }
      std::vector<std::vector<uint32_t>> next;
      for (const auto& group : level) {
        // Nodes of one group rank equal, so their child groups are merged by rank: two nodes with
        // child groups of sizes 2 and 1 give merged groups of 4 and 2. This needs the same number
        // of groups from each node, and a mismatch is an error.
        std::vector<std::vector<uint32_t>> merged;
        bool first = true;
        for (uint32_t n : group) {
          // Expansion has to come before the edge list is read, or the children would be missing
          // from it.
          BV_TRY(graph.expand(n));
          std::vector<uint32_t> out;
          for (uint32_t e : graph.node(n).edges) {
            if (graph.edge(e).begin == n && !is_terminal(end_node(graph, e))) out.push_back(e);
          }
          BV_TRY(sort_prioritize(cut, graph, budget, n, out, true));
          auto groups = BV_TRY(get_groups(cut, graph, budget, out));
          if (first) {
            merged.resize(groups.size());
            first = false;
          } else if (groups.size() != merged.size()) {
            return std::unexpected(CipLabelerError::SomethingUnexpected{});
          }
          for (size_t k = 0; k < groups.size(); ++k) {
            for (uint32_t e : groups[k]) merged[k].push_back(graph.edge(e).end);
          }
        }
        for (auto& g : merged) {
          if (!g.empty()) next.push_back(std::move(g));
        }
      }
      level = std::move(next);
    }
    return std::vector<Descriptor>{};
  }

  // Walks both branches in step, each ordered by its own reference, and stops at the first
  // position where one label is like and the other is not. The references may differ: with R for a
  // and S for b, an R met beside an S is like on both sides. Unlabelled nodes count as unlike.
  Comparison compare_pairs(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget, uint32_t node_a,
                           uint32_t node_b, Descriptor ref_a, Descriptor ref_b) const {
    const auto sort_a = BV_TRY(sorter_with_reference(sorter, ref_a));
    const auto sort_b = BV_TRY(sorter_with_reference(sorter, ref_b));
    std::vector<uint32_t> qa{node_a};
    std::vector<uint32_t> qb{node_b};
    for (size_t k = 0; k < qa.size() && k < qb.size(); ++k) {
      const bool a_like = reference_class(graph.node(qa[k]).aux) == ref_a;
      const bool b_like = reference_class(graph.node(qb[k]).aux) == ref_b;
      if (a_like && !b_like) return 1;
      if (!a_like && b_like) return -1;
      BV_TRY(queue_sorted_children(sort_a.sorter(), graph, budget, qa[k], qa));
      BV_TRY(queue_sorted_children(sort_b.sorter(), graph, budget, qb[k], qb));
    }
    return 0;
  }
};

// Compares two branches at the current root twice, with R and with S as the reference, and uses
// the agreement of the two answers to tell an ordinary decision from a pseudo-asymmetric one.
// Below the root it falls back to the label comparison, as Rule4b does.
class Rule5New final : public LikeRule {
 public:
  using LikeRule::LikeRule;

  Comparison compare_with_sorter(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget, uint32_t a,
                                 uint32_t b) const override {
    const uint32_t root = graph.current_root();
    if (graph.edge(a).begin != root || graph.edge(b).begin != root) return compare_labels(graph, a, b);
    PairList ra{Descriptor::R};
    PairList sa{Descriptor::S};
    PairList rb{Descriptor::R};
    PairList sb{Descriptor::S};
    BV_TRY(fill_pairs(sorter, graph, budget, graph.edge(a).end, ra));
    BV_TRY(fill_pairs(sorter, graph, budget, graph.edge(a).end, sa));
    BV_TRY(fill_pairs(sorter, graph, budget, graph.edge(b).end, rb));
    BV_TRY(fill_pairs(sorter, graph, budget, graph.edge(b).end, sb));
    const int32_t cr = BV_TRY(compare_pair_lists(ra, rb));
    const int32_t cs = BV_TRY(compare_pair_lists(sa, sb));
    // The R lists decide the direction and the S lists the magnitude. If a holds a single S and b
    // a single R, {R,S} against {R,R} gives cr = -1 and {S,S} against {S,R} gives cs = 1, so the
    // result is -2. If the R lists tie, the result is 0 whatever cs is.
    if (cr < 0) return cs < 0 ? -1 : -2;
    if (cr > 0) return cs > 0 ? 1 : 2;
    return 0;
  }

 private:
  std::unique_ptr<CipSequenceRule> copy_with(Descriptor reference) const override {
    return std::make_unique<Rule5New>(reference);
  }
  CipLabelerError not_in_rule_set() const override { return CipLabelerError::Rule5NewInstanceNotInRuleSet{}; }
};

}  // namespace

std::expected<void, CipLabelerError> IterationBudget::step() {
  // Both limits are tested before either counter moves, so a refused step changes nothing. A
  // limited counter of 2 admits two steps and refuses the third. The test is for exactly zero, so
  // a limited counter must not start negative.
  if ((first_limited && first_remaining == 0) || (second_limited && second_remaining == 0)) {
    return std::unexpected(CipLabelerError::MaxIterationsExceeded{});
  }
  if (first_limited) --first_remaining;
  if (second_limited) --second_remaining;
  return {};
}

Descriptor reference_class(Descriptor d) {
  switch (d) {
    case Descriptor::R:
    case Descriptor::z:
    case Descriptor::M:
      return Descriptor::R;
    case Descriptor::S:
    case Descriptor::e:
    case Descriptor::P:
      return Descriptor::S;
    default:
      return Descriptor::None;
  }
}

Comparison compare_pair_lists(const PairList& x, const PairList& y) {
  if (x.size() != y.size()) return std::unexpected(CipLabelerError::DescriptorListLengthMismatch{});
  // Position 0 holds the reference and is skipped. Likeness is judged within each list: {R,R,S}
  // against {S,R,S} gives 1 at position 1, since R matches the first reference but not the second.
  // Two empty lists tie.
  for (size_t i = 1; i < x.size(); ++i) {
    const bool x_like = x[i] == x[0];
    const bool y_like = y[i] == y[0];
    if (x_like && !y_like) return 1;
    if (!x_like && y_like) return -1;
  }
  return 0;
}

Comparison CipSequenceRule::get_comparison_with_sorter(RuleSorter sorter, CipDigraph& graph,
                                                       IterationBudget& budget, uint32_t a, uint32_t b,
                                                       bool deep) const {
  return deep ? recursive_compare_with_sorter(sorter, graph, budget, a, b)
              : compare_with_sorter(sorter, graph, budget, a, b);
}

std::expected<Priority, CipLabelerError> CipSequenceRule::prioritize(CipDigraph& graph, IterationBudget& budget,
                                                                     uint32_t node, std::vector<uint32_t>& edges,
                                                                     bool deep) const {
  return insertion_sort(graph, node, edges, [&](uint32_t x, uint32_t y) {
    return deep ? recursive_compare(graph, budget, x, y) : compare(graph, budget, x, y);
  });
}

std::expected<Priority, CipLabelerError> CipSequenceRule::prioritize_deep_with_sorter(
    RuleSorter sorter, CipDigraph& graph, IterationBudget& budget, uint32_t node,
    std::vector<uint32_t>& edges) const {
  if (sorter.empty()) return prioritize(graph, budget, node, edges, true);
  return sort_prioritize(sorter, graph, budget, node, edges, true);
}

// Walks two branches in parallel, breadth first, and returns the first difference with its
// magnitude intact. Each call costs one budget step and one nesting level; the level is held until
// return because the deep sorts inside may call back here.
Comparison CipSequenceRule::recursive_compare_with_sorter(RuleSorter sorter, CipDigraph& graph,
                                                          IterationBudget& budget, uint32_t a, uint32_t b) const {
  BV_TRY(budget.step());
  if (threads::interrupt::requested()) return std::unexpected(CipLabelerError::ControlCCaught{});
  if (budget.nesting >= kMaxComparisonNesting) return std::unexpected(CipLabelerError::MaxIterationsExceeded{});
  // Created after the limit check, so a refused comparison leaves the nesting count as it was.
  Nesting nesting(budget);

  int32_t c = BV_TRY(compare_with_sorter(sorter, graph, budget, a, b));
  if (c != 0) return c;
  auto sort = [&](uint32_t node, std::vector<uint32_t>& edges, bool deep) {
    return sorter.empty() ? prioritize(graph, budget, node, edges, deep)
                          : sort_prioritize(sorter, graph, budget, node, edges, deep);
  };
  // The queues receive edges in pairs, so the same position in both holds counterparts that have
  // tied so far.
  std::vector<uint32_t> qa{a};
  std::vector<uint32_t> qb{b};
  for (size_t pos = 0; pos < qa.size() && pos < qb.size(); ++pos) {
    const uint32_t node_a = graph.edge(qa[pos]).end;
    const uint32_t node_b = graph.edge(qb[pos]).end;
    auto la = BV_TRY(graph.node_edges(node_a));
    auto lb = BV_TRY(graph.node_edges(node_b));
    // A shallow sort comes first, so a difference within this sphere is found before the costlier
    // deep sorts, which look into the branches beyond it.
    BV_TRY(sort(node_a, la, false));
    BV_TRY(sort(node_b, lb, false));
    const size_t common = std::min(la.size(), lb.size());
    // Reads la and lb by reference, so the second run sees the order left by the deep sorts. The
    // first run must not queue, since that order is still provisional.
    auto pairwise = [&](bool queue) -> Comparison {
      for (size_t i = 0; i < common; ++i) {
        // An edge ending at the node itself is the one to its parent. It is skipped, but it has to
        // stand at the same index on both sides, or the remaining edges would be paired wrongly.
        if (graph.edge(la[i]).end == node_a) {
          if (graph.edge(lb[i]).end != node_b) return std::unexpected(CipLabelerError::UnexpectedUpEdgeOrdering{});
          continue;
        }
        const int32_t d = BV_TRY(compare_with_sorter(sorter, graph, budget, la[i], lb[i]));
        if (d != 0) return d;
        if (queue) {
          qa.push_back(la[i]);
          qb.push_back(lb[i]);
        }
      }
      return 0;
    };
    c = BV_TRY(pairwise(false));
    if (c != 0) return c;
    // The count matters after the shared positions have tied: 4 edges against 3 gives 1. Past this
    // line both lists have equal length, so common covers them fully.
    if (la.size() != lb.size()) return la.size() > lb.size() ? 1 : -1;
    // Siblings that tie at one level may differ further out; the deep sort orders them by their
    // whole branches, so the right counterparts are paired and queued.
    BV_TRY(prioritize_deep_with_sorter(sorter, graph, budget, node_a, la));
    BV_TRY(prioritize_deep_with_sorter(sorter, graph, budget, node_b, lb));
    c = BV_TRY(pairwise(true));
    if (c != 0) return c;
  }
  return 0;
}

Comparison compare_substituents(RuleSorter sort, CipDigraph& graph, IterationBudget& budget, uint32_t node,
                                uint32_t a, uint32_t b, bool deep) {
  const bool a_down = graph.edge(a).begin == node;
  const bool b_down = graph.edge(b).begin == node;
  // insertion_sort has already settled mixed directions, so this matters for callers that compare
  // edges directly.
  if (!a_down && b_down) return 1;
  if (a_down && !b_down) return -1;
  for (size_t i = 0; i < sort.size(); ++i) {
    // The prefix includes the rule itself, which the like/unlike rules depend on to find their own
    // position, and excludes later rules, which must not influence the order while an earlier one
    // is being applied.
    const int32_t c = BV_TRY(sort[i]->get_comparison_with_sorter(sort.first(i + 1), graph, budget, a, b, deep));
    if (c != 0) return c;
  }
  return 0;
}

std::expected<Priority, CipLabelerError> sort_prioritize(RuleSorter sort, CipDigraph& graph, IterationBudget& budget,
                                                         uint32_t node, std::vector<uint32_t>& edges, bool deep) {
  return insertion_sort(graph, node, edges, [&](uint32_t x, uint32_t y) {
    return compare_substituents(sort, graph, budget, node, x, y, deep);
  });
}

// Compares just neighbours, so the input must already be sorted by the same rules. If a ties with
// b and c with d but b differs from c, the result is {a,b}, {c,d}. The edges are expected to begin
// at the node being ranked, as that node is taken from the edge itself. Empty input gives no
// groups.
std::expected<std::vector<std::vector<uint32_t>>, CipLabelerError> get_groups(RuleSorter sort, CipDigraph& graph,
                                                                             IterationBudget& budget,
                                                                             std::span<const uint32_t> sorted) {
  std::vector<std::vector<uint32_t>> groups;
  if (sorted.empty()) return groups;
  groups.push_back({sorted[0]});
  for (size_t i = 1; i < sorted.size(); ++i) {
    const uint32_t x = sorted[i - 1];
    const int32_t d =
        BV_TRY(compare_substituents(sort, graph, budget, graph.edge(x).begin, x, sorted[i], true));
    if (d != 0) groups.emplace_back();
    groups.back().push_back(sorted[i]);
  }
  return groups;
}

CipRuleList::CipRuleList(std::vector<std::unique_ptr<CipSequenceRule>> members) : members_(std::move(members)) {
  // order_ holds plain pointers to the rules owned by members_, in the same order, so the two must
  // not be changed separately.
  for (const auto& m : members_) order_.push_back(m.get());
}

Comparison CipRuleList::compare_with_sorter(RuleSorter, CipDigraph& graph, IterationBudget& budget, uint32_t a,
                                            uint32_t b) const {
  const RuleSorter all = order_;
  for (size_t i = 0; i < order_.size(); ++i) {
    // Each rule is carried through the whole branches before the next is asked, so a far-off
    // difference under an early rule beats a near one under a later rule. The incoming sorter is
    // ignored in favour of the list's own prefixes.
    const int32_t c = BV_TRY(order_[i]->recursive_compare_with_sorter(all.first(i + 1), graph, budget, a, b));
    if (c != 0) return c;
  }
  return 0;
}

Comparison CipRuleList::get_comparison_with_sorter(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget,
                                                   uint32_t a, uint32_t b, bool) const {
  // The deep flag has no effect, because the list's comparison already covers whole branches; the
  // base version would wrap another branch walk around it.
  return compare_with_sorter(sorter, graph, budget, a, b);
}

std::expected<Priority, CipLabelerError> CipRuleList::prioritize(CipDigraph& graph, IterationBudget& budget,
                                                                 uint32_t node, std::vector<uint32_t>& edges,
                                                                 bool deep) const {
  // The span needs an address to point at, so the pointer is kept in a local that outlives the
  // call.
  const CipSequenceRule* self = this;
  return sort_prioritize(RuleSorter(&self, 1), graph, budget, node, edges, deep);
}

namespace {
template <class... Rules>
CipRuleList make_list() {
  std::vector<std::unique_ptr<CipSequenceRule>> members;
  (members.push_back(std::make_unique<Rules>()), ...);
  return CipRuleList(std::move(members));
}
}  // namespace

CipRuleList constitutional_rules() { return make_list<Rule1a, Rule1b, Rule2>(); }

// The order of insertion is the order of precedence. Rule4b and Rule5New need a constructor
// argument, which make_list does not supply; None makes them tie away from the current root until
// a referenced copy takes their place.
CipRuleList full_rules() {
  std::vector<std::unique_ptr<CipSequenceRule>> members;
  members.push_back(std::make_unique<Rule1a>());
  members.push_back(std::make_unique<Rule1b>());
  members.push_back(std::make_unique<Rule2>());
  members.push_back(std::make_unique<Rule3>());
  members.push_back(std::make_unique<Rule4a>());
  members.push_back(std::make_unique<Rule4b>(Descriptor::None));
  members.push_back(std::make_unique<Rule4c>());
  members.push_back(std::make_unique<Rule5New>(Descriptor::None));
  members.push_back(std::make_unique<Rule6>());
  return CipRuleList(std::move(members));
}

}  // namespace brevantis::cip
