#pragma once

// Sequence rules and the machinery that ranks the ligands of a digraph
// node with them: a rule's one-level comparison of two edges, extended to
// whole branches sphere by sphere, the stable insertion sort of a node's
// edges, tie groups, and the ordered rule list that itself acts as a rule.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "cip/digraph.hpp"

namespace brevantis::cip {

// Both countdowns of deep comparison steps, and how deeply comparisons are
// nested right now.
struct IterationBudget {
  bool first_limited = false;
  int32_t first_remaining = 0;
  int32_t second_remaining = 0;
  bool second_limited = false;
  int32_t nesting = 0;

  std::expected<void, CipLabelerError> step();
};

// Deep comparisons nest when tied siblings are sorted inside a comparison;
// chains of such ties can be as long as the molecule, so the nesting is
// bounded to keep the native stack safe, and a comparison that would go
// deeper counts as an exhausted budget.
inline constexpr int32_t kMaxComparisonNesting = 1000;

struct Priority {
  bool unique = true;
  bool pseudo_asymmetric = false;
};

class CipSequenceRule;
// The rules that order the edges met during a deep comparison; empty means
// the rule alone orders them.
using RuleSorter = std::span<const CipSequenceRule* const>;

using Comparison = std::expected<int32_t, CipLabelerError>;

class CipSequenceRule {
 public:
  virtual ~CipSequenceRule() = default;

  // The rule's one-level comparison of the end nodes of edges a and b.
  virtual Comparison compare_with_sorter(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget, uint32_t a,
                                         uint32_t b) const = 0;
  Comparison compare(CipDigraph& graph, IterationBudget& budget, uint32_t a, uint32_t b) const {
    return compare_with_sorter({}, graph, budget, a, b);
  }
  virtual Comparison get_comparison_with_sorter(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget,
                                                uint32_t a, uint32_t b, bool deep) const;
  // The comparison of the two whole branches, sphere by sphere.
  virtual Comparison recursive_compare_with_sorter(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget,
                                                   uint32_t a, uint32_t b) const;
  Comparison recursive_compare(CipDigraph& graph, IterationBudget& budget, uint32_t a, uint32_t b) const {
    return recursive_compare_with_sorter({}, graph, budget, a, b);
  }
  // Sorts the edges of `node` by this rule alone, parent edge first.
  virtual std::expected<Priority, CipLabelerError> prioritize(CipDigraph& graph, IterationBudget& budget,
                                                              uint32_t node, std::vector<uint32_t>& edges,
                                                              bool deep) const;
  std::expected<Priority, CipLabelerError> prioritize_deep_with_sorter(RuleSorter sorter, CipDigraph& graph,
                                                                       IterationBudget& budget, uint32_t node,
                                                                       std::vector<uint32_t>& edges) const;
};

// Edges from the node's parent first, then the first rule of the sorter
// that tells the two apart (each asked with the sorter's prefix ending with
// it).
Comparison compare_substituents(RuleSorter sort, CipDigraph& graph, IterationBudget& budget, uint32_t node,
                                uint32_t a, uint32_t b, bool deep);
std::expected<Priority, CipLabelerError> sort_prioritize(RuleSorter sort, CipDigraph& graph, IterationBudget& budget,
                                                         uint32_t node, std::vector<uint32_t>& edges, bool deep);
// Runs of a sorted list that compare equal.
std::expected<std::vector<std::vector<uint32_t>>, CipLabelerError> get_groups(RuleSorter sort, CipDigraph& graph,
                                                                             IterationBudget& budget,
                                                                             std::span<const uint32_t> sorted);

// The ordered rule list; as a rule, the first member that tells two whole
// branches apart decides.
class CipRuleList final : public CipSequenceRule {
 public:
  explicit CipRuleList(std::vector<std::unique_ptr<CipSequenceRule>> members);

  size_t size() const { return members_.size(); }

  Comparison compare_with_sorter(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget, uint32_t a,
                                 uint32_t b) const override;
  Comparison get_comparison_with_sorter(RuleSorter sorter, CipDigraph& graph, IterationBudget& budget, uint32_t a,
                                        uint32_t b, bool deep) const override;
  std::expected<Priority, CipLabelerError> prioritize(CipDigraph& graph, IterationBudget& budget, uint32_t node,
                                                      std::vector<uint32_t>& edges, bool deep) const override;

 private:
  std::vector<std::unique_ptr<CipSequenceRule>> members_;
  std::vector<const CipSequenceRule*> order_;
};

// [Rule1a, Rule1b, Rule2]
CipRuleList constitutional_rules();
// [Rule1a, Rule1b, Rule2, Rule3, Rule4a, Rule4b, Rule4c, Rule5New, Rule6]
CipRuleList full_rules();

// The like/unlike class of a descriptor: R for R, z, M; S for S, e, P.
Descriptor reference_class(Descriptor d);

using PairList = std::vector<Descriptor>;
// Like pairs before unlike ones, position by position after the reference.
Comparison compare_pair_lists(const PairList& x, const PairList& y);

}  // namespace brevantis::cip
