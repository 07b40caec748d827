#pragma once

// Mapping a whole seed into a target, and the test every complete mapping
// must pass: ring fusion kept, tetrahedral centres and double-bond stereo
// reproduced, as the options ask.

#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mcs/mcs_errors.hpp"
#include "mcs/params.hpp"
#include "mcs/seed.hpp"
#include "mcs/tables.hpp"

namespace brevantis::mcs {

// (seed node position, target atom), in node order.
using MappingPairs = std::vector<std::pair<size_t, size_t>>;
// Per seed node: (other node, query bond) for each incident seed edge, in
// edge order; the lists of all nodes share one store.
class SeedAdjacency {
 public:
  SeedAdjacency() = default;
  // Every edge end must be a node of `seed`.
  explicit SeedAdjacency(const McsSeed& seed) { assign(seed); }
  // Refills the lists from `seed`'s edges, keeping the store.
  void assign(const McsSeed& seed);

  size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  std::span<const std::pair<size_t, size_t>> operator[](size_t node) const {
    return std::span(entries_).subspan(offsets_[node], offsets_[node + 1] - offsets_[node]);
  }

 private:
  std::vector<size_t> offsets_;
  std::vector<std::pair<size_t, size_t>> entries_;
};

// What whole-seed mapping searches work in, kept by a search for its many
// searches so that each does not set it up anew.
struct MappingBuffers {
  SeedAdjacency adjacency;
  std::vector<size_t> assigned, order, placed_neighbours, bonded, next;
  std::vector<uint8_t> used, placed;
};

// The order in which a mapping search places the seed's nodes. `Seed`:
// node by node as the seed holds them, so that the assignment found is the
// first in that order (the one a result's query reads). `MostConstrained`:
// the node with fewest candidate target atoms first, then always a node
// bonded to placed ones, the one with most placed neighbours and then
// fewest candidates first, so that a seed the target does not hold fails
// after few choices; whether an assignment exists does not depend on the
// order, only which one is found.
enum class PlacementOrder : uint8_t { kSeed, kMostConstrained };

// A seed node held to some target atoms: per target atom, whether allowed.
struct FixedNode {
  size_t node = 0;
  std::span<const uint8_t> allowed;
};

// The first complete assignment (nodes in the placement order, target
// atoms ascending) that the final check accepts. Without parameters every
// complete assignment is accepted. With `fixed`, only assignments that
// give its node one of the target atoms it allows; the node is then placed
// first.
std::expected<std::optional<MappingPairs>, McsError> search_seed_mapping(
    const McsSeed& seed, const McsInputView& query, const McsInputView& target, const McsMatchTables& tables,
    const SeedAdjacency& adjacency, const McsParameters* check, PlacementOrder order = PlacementOrder::kSeed,
    MappingBuffers* buffers = nullptr, const FixedNode* fixed = nullptr);

std::expected<bool, McsError> final_mapping_check(const McsSeed& seed, const McsInputView& query,
                                                  const McsInputView& target, const McsParameters& params,
                                                  const MappingPairs& pairs);

}  // namespace brevantis::mcs
