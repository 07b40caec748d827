#pragma once

// The reading side of a ring decomposition that ring perception keeps: the
// conversion into the shared form, and the lazy enumeration of the relevant
// cycles of a unique ring family.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/bond.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/kept_decomposition.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::rings::rdl_state {

// The relevant-cycle count as a 32-bit count: absent unless finite, not
// negative, integral and at most 4294967295.
std::optional<uint32_t> relevant_cycle_count_u32(double count);

// Fills `kept` with what keep_decomposition keeps of the decomposition of a
// graph without cycles, of `node_count` nodes and `edge_count` edges: its
// extent, no component, family or relevant cycle. For a forest known as one
// without the graph laid out.
void keep_forest_decomposition(uint32_t node_count, uint32_t edge_count, uint32_t left_out_orders,
                               ringdecomposer::KeptDecomposition& kept);

// The decomposition to keep and share, its graph being the molecule's own
// without the bonds of `left_out_orders`; absent when its relevant-cycle
// count is not finite, not negative and integral.
std::optional<std::shared_ptr<const ringdecomposer::KeptDecomposition>> to_ring_decomposition(
    ringdecomposer::RingDecomposition decomposition, uint32_t left_out_orders);

// Moves what a record keeps of `computed` into `kept`: the components (the
// two trade their lists, so that each keeps storage for its next fill), the
// count and the graph's extent.
void keep_decomposition(ringdecomposer::RingDecomposition& computed, uint32_t left_out_orders,
                        ringdecomposer::KeptDecomposition& kept);

// The decomposition a kept one was cut from, for those that write it out
// whole: its graph rebuilt from the bonds of the molecule it was computed
// on, its unique ring families from the family lists of `info`, which it
// describes (their bonds as edges of that graph). Absent when the bonds do
// not give a graph of the kept extent or a family bond is no edge of it.
std::optional<ringdecomposer::RingDecomposition> full_decomposition(
    const ringdecomposer::KeptDecomposition& kept, const RingInfo& info, std::span<const model::Bond> bonds);
// The same without the components, for a writer that reads them from the
// kept record itself and need not copy them.
std::optional<ringdecomposer::RingDecomposition> decomposition_graph_and_families(
    const ringdecomposer::KeptDecomposition& kept, const RingInfo& info, std::span<const model::Bond> bonds);

// A kept decomposition to fill and then share. The calling thread keeps a
// few it handed out before and refills one that nothing else holds any
// more, so that its storage serves molecule after molecule.
std::shared_ptr<ringdecomposer::KeptDecomposition> reusable_decomposition();
// Lets go of the thread's own hold on a decomposition that grew unusually
// large, its components' results included, so that memory stays flat and
// the decomposition goes with its other holders.
void release_if_large(const std::shared_ptr<ringdecomposer::KeptDecomposition>& decomposition);

// The shortest paths from a start vertex back to a root in a component's
// directed-path table, depth first, predecessors in stored order. Each path
// is the list of its local edges, from the start vertex towards the root.
class ShortestPaths {
 public:
  ShortestPaths() = default;
  ShortestPaths(const ringdecomposer::RingComponent& component, size_t root, size_t start);
  // Starts over on another walk, keeping the storage.
  void restart(const ringdecomposer::RingComponent& component, size_t root, size_t start);
  // The next path, or false when all have been given.
  bool next(std::vector<size_t>& edges);

 private:
  struct Frame {
    size_t vertex;
    size_t next;
  };
  std::span<const uint32_t> predecessors(size_t vertex) const;

  const ringdecomposer::RingComponent* component_ = nullptr;
  size_t root_ = 0;
  std::vector<Frame> frames_;
  std::vector<size_t> edges_;
};

// The relevant cycles of one unique ring family of a component, each as its
// graph edge ids in increasing local edge order.
class RelevantCycles {
 public:
  RelevantCycles() = default;
  RelevantCycles(const ringdecomposer::RingComponent& component, std::span<const size_t> urf);
  // Starts over on another family, keeping the storage.
  void restart(const ringdecomposer::RingComponent& component, std::span<const size_t> urf);
  bool next(std::vector<size_t>& cycle);
  // The next cycle as its local edge ids, ascending; valid until the next
  // call.
  bool next_local(std::span<const size_t>& cycle);

 private:
  // Moves to the next cycle, whose local edges it leaves in `local_`.
  bool advance();

  const ringdecomposer::RingComponent* component_ = nullptr;
  std::span<const size_t> urf_;
  size_t family_pos_ = 0;
  bool walking_a_ = false;
  bool walking_b_ = false;
  ShortestPaths walk_a_;
  ShortestPaths walk_b_;
  std::vector<size_t> path_a_;
  std::vector<size_t> path_b_;
  std::vector<size_t> local_;
};

// Turns a ring of atoms, given from any atom in either direction, into its
// standard form: starting at its smallest atom and running towards the
// smaller of that atom's two ring neighbours.
void orient_ring(std::vector<size_t>& ring);

// A cycle given by its graph edges as an atom ring, written into `ring`:
// starting at its smallest atom and running towards the smaller of that
// atom's two ring neighbours.
void cycle_atoms(std::span<const ringdecomposer::RingEdge> edges, std::span<const size_t> cycle,
                 std::vector<size_t>& ring);

// The same for a cycle given by its local edges in a component, whose ends
// are read through the component's original nodes: the ring its input-graph
// edges give.
void component_cycle_atoms(const ringdecomposer::RingComponent& component,
                           std::span<const size_t> local_cycle, std::vector<size_t>& ring);

}  // namespace brevantis::rings::rdl_state
