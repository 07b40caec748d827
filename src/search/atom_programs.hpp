#pragma once

// The explicit atom predicates of one query as branch programs, compiled
// with the query's screen so that a search runs them in place of walking
// the trees (see predicate_program.hpp).

#include <cstdint>
#include <span>
#include <vector>

#include "model/query/query_graph.hpp"
#include "search/predicate_program.hpp"

namespace brevantis::search {

using AtomStep = PredicateStep<model::query::AtomPredicate>;

class AtomPrograms {
 public:
  AtomPrograms() = default;
  // The steps point into the leaves of the query they were compiled from,
  // which a copy of the query does not share: a copy holds no programs and
  // its searches walk the trees.
  AtomPrograms(const AtomPrograms&) {}
  AtomPrograms& operator=(const AtomPrograms& other) {
    if (this != &other) {
      steps_.clear();
      entries_.clear();
    }
    return *this;
  }
  AtomPrograms(AtomPrograms&&) noexcept = default;
  AtomPrograms& operator=(AtomPrograms&&) noexcept = default;

  // One entry per atom of `query`; atoms whose record decides their test,
  // atoms `skip` marks (nonzero) and trees that keep the walk get
  // `kWalksTree`. An empty `skip` skips none.
  static AtomPrograms of(const model::query::QueryGraph& query, std::span<const uint8_t> skip = {});
  bool empty() const { return steps_.empty(); }

  // The entry of query atom `q`'s program, or `kWalksTree` (also for a
  // query other than the one compiled, told by its atom count).
  int32_t entry(size_t q, size_t query_atoms) const {
    return entries_.size() == query_atoms ? entries_[q] : kWalksTree;
  }
  std::span<const AtomStep> steps() const { return steps_; }

 private:
  std::vector<AtomStep> steps_;
  std::vector<int32_t> entries_;
};

}  // namespace brevantis::search
