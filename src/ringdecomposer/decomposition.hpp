#pragma once

// The records a ring decomposition is made of. Node indices inside a
// component are local to it; `original_nodes` and `original_edges` lead back
// to the input graph.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "containers/flat_rows.hpp"
#include "diagnostics/debug.hpp"
#include "ringdecomposer/bit_vector.hpp"
#include "ringdecomposer/family_rows.hpp"
#include "ringdecomposer/id_list.hpp"
#include "ringdecomposer/ring_graph.hpp"

namespace brevantis::ringdecomposer {

// Dense n × n table of optional indices (shortest-path predecessors or
// distances). Entries are stored in 32 bits: a component whose tables hold
// n² entries never has 2^32 nodes.
class OptionalIndexTable {
 public:
  OptionalIndexTable() = default;
  // All entries absent. Throws std::bad_alloc when n × n cannot be stored.
  explicit OptionalIndexTable(size_t n);

  size_t size() const { return n_; }
  std::optional<size_t> get(size_t row, size_t col) const {
    const uint32_t c = cells_[row * n_ + col];
    if (c == kAbsent) return std::nullopt;
    return c;
  }
  bool has(size_t row, size_t col) const { return cells_[row * n_ + col] != kAbsent; }
  // The entry, which the caller knows to be present.
  size_t at(size_t row, size_t col) const { return cells_[row * n_ + col]; }
  void set(size_t row, size_t col, size_t value) { cells_[row * n_ + col] = static_cast<uint32_t>(value); }
  void clear(size_t row, size_t col) { cells_[row * n_ + col] = kAbsent; }
  // Raw cells of one row (kAbsent where absent), for the searches' inner loops.
  uint32_t* row_cells(size_t row) { return cells_.data() + row * n_; }
  const uint32_t* row_cells(size_t row) const { return cells_.data() + row * n_; }

  bool operator==(const OptionalIndexTable&) const = default;

  static constexpr uint32_t kAbsent = UINT32_MAX;

 private:
  size_t n_ = 0;
  std::vector<uint32_t> cells_;
};

// Square table of booleans. A table made with `BoolTable(n)` holds one byte
// per entry. One made with `all_false` or `with_true_entries` holds only its
// true entries, as a sorted list, until a row is written through
// `row_cells`: the relation tables of a ring system hold the square of its
// families of one weight each (thousands of six-rings in a long ladder),
// nearly all of their entries false.
class BoolTable {
 public:
  BoolTable() = default;
  // All entries false. Throws std::bad_alloc when n × n cannot be stored.
  explicit BoolTable(size_t n);
  // All entries false, holding only the entries later set true.
  static BoolTable all_false(size_t n);
  // The entries (row, column) listed true, every other false, held as the
  // list; entries may repeat and come in any order.
  static BoolTable with_true_entries(size_t n, std::span<const std::pair<uint32_t, uint32_t>> entries);

  size_t size() const { return n_; }
  bool get(size_t row, size_t col) const {
    if (!dense_) return std::ranges::binary_search(true_entries_, key(row, col));
    return cells_[row * n_ + col] != 0;
  }
  void set(size_t row, size_t col, bool value);
  // Raw cells of one row (0 or 1), for the searches' inner loops; the const
  // form only of a table made with `BoolTable(n)` or written through the
  // other.
  uint8_t* row_cells(size_t row) {
    if (!dense_) take_cells();
    return cells_.data() + row * n_;
  }
  const uint8_t* row_cells(size_t row) const { return cells_.data() + row * n_; }

  // Equal sizes and entries, however the entries are held.
  bool operator==(const BoolTable& other) const;

 private:
  uint64_t key(size_t row, size_t col) const { return uint64_t{row} * n_ + col; }
  void take_cells();

  size_t n_ = 0;
  bool dense_ = true;
  std::vector<uint8_t> cells_;          // when dense
  std::vector<uint64_t> true_entries_;  // otherwise: row × n + column, ascending
};

// The shortest-path DAGs of a component, one per root: list (r, v) holds the
// predecessors of v on the recorded shortest paths from r. Lookups outside the
// bound n give an empty list.
//
// Only the nodes of Vr list anything, so each root keeps the lists of a few
// runs of nodes, a run going from a node that lists something to the last
// such node before a gap of more than kRunGap nodes that list nothing: a
// table of every (root, node) pair would hold n² offsets, nearly all of
// empty lists on a large ring system, and one window from a root's first
// listing node to its last would span most of the system where its atoms
// are numbered far apart (a ring system written along one side and back).
class DirectedPaths {
 public:
  DirectedPaths() = default;
  // Starts an empty table of bound n; fill it root by root, roots in order:
  // `start_list` and `append` for each node that lists something (nodes
  // ascending), then `close_root`.
  explicit DirectedPaths(size_t n);
  // The same, with room taken at once for `lists` lists holding `entries`
  // entries in all (the one-argument form takes 4 n of each: most roots
  // list a few nodes and most lists hold one or two entries) in `runs` runs
  // (one a root unless given: a root's listing nodes mostly lie together).
  DirectedPaths(size_t n, size_t lists, size_t entries);
  DirectedPaths(size_t n, size_t lists, size_t entries, size_t runs);

  size_t bound() const { return n_; }
  std::span<const uint32_t> list(size_t root, size_t v) const {
    // Roots before the first listing one and after the last have no bounds.
    if (root < first_root_) return {};
    const size_t bound = root - first_root_;
    if (bound + 1 >= root_runs_.size()) return {};
    const Run* const first = runs_.data() + root_runs_[bound];
    const Run* const last = runs_.data() + root_runs_[bound + 1];
    // The last run of the root starting at or before v.
    const Run* run = last;
    while (run != first && (run - 1)->first_node > v) --run;
    if (run == first) return {};
    --run;
    // Below the run's end the difference wraps past its width.
    const size_t k = v - run->first_node;
    if (k >= (run + 1)->first_slot - run->first_slot) return {};
    return lists_[run->first_slot + k];
  }

  // Starts the list of node v of the root being filled.
  void start_list(size_t v) {
    if (root_open_) {
      lists_.close_row();
      ++next_node_;
    }
    if (!root_open_ || v - next_node_ > kRunGap) {
      runs_.push_back({static_cast<uint32_t>(v), slot_count()});
      root_open_ = true;
      next_node_ = v;
    }
    for (; next_node_ < v; ++next_node_) lists_.close_row();
  }
  void append(size_t predecessor) { lists_.push_value(static_cast<uint32_t>(predecessor)); }
  // Ends the root being filled, whose other lists are empty.
  void close_root() {
    if (root_open_) lists_.close_row();
    root_open_ = false;
    const size_t root = closed_roots_++;
    if (runs_.size() != root_runs_.back()) bound_runs_of(root);
    // The last run ends where the lists end.
    if (closed_roots_ == n_) runs_.push_back({0, slot_count()});
  }

  // The lists the runs hold, empty ones inside them included, for the
  // footprint benchmark.
  size_t held_lists() const { return lists_.size(); }

  // Equal bounds and lists, however the runs lie.
  bool operator==(const DirectedPaths& other) const;

 private:
  // Empty lists a run holds rather than start another: a run costs as much
  // as two of them.
  static constexpr size_t kRunGap = 2;

  // The lists so far, which must fit the runs' 32-bit places.
  uint32_t slot_count() const {
    if (lists_.size() >= UINT32_MAX) throw std::bad_alloc();
    return static_cast<uint32_t>(lists_.size());
  }

  // A run's first node and the place of its list among all; the run ends
  // where the next one starts.
  struct Run {
    uint32_t first_node = 0;
    uint32_t first_slot = 0;
  };

  // Notes where the runs of `root`, which has some, end; roots passed over
  // since the last listing one get empty bounds first.
  void bound_runs_of(size_t root) {
    if (root_runs_.size() == 1) {
      first_root_ = root;
    } else {
      while (first_root_ + root_runs_.size() - 1 < root) root_runs_.push_back(root_runs_.back());
    }
    root_runs_.push_back(static_cast<uint32_t>(runs_.size()));
  }

  size_t n_ = 0;
  // The runs of every root, roots in order, and one more where the last
  // run ends. Only the roots from the first to the last that lists
  // something have bounds: root r's runs are [root_runs_[r - first_root_],
  // root_runs_[r - first_root_ + 1]). A component searched from one root
  // alone (a long cycle) then keeps two bounds, not one per node.
  std::vector<Run> runs_;
  std::vector<uint32_t> root_runs_;
  size_t first_root_ = 0;
  size_t closed_roots_ = 0;
  // The lists of every run, in order; 32 bits suffice, as for the index
  // tables.
  containers::FlatRows<uint32_t> lists_;
  bool root_open_ = false;
  size_t next_node_ = 0;  // the node of the list being filled
};

// Where a family's prototype lies in its component's pool: the places of
// the runs of words that hold its set entries, then their words, back to
// back. Over at most 64 edges the one word is kept here itself, so that a
// small component's families need no pool storage.
struct PrototypeSlot {
  // The bits over at most 64 edges; over more, the place of the run places
  // and words: the pool's block in the high half, the index in it in the
  // low.
  uint64_t held = 0;
  uint32_t runs = 0;
};

// The prototypes of a component's cycle families, all over its edges, kept
// in blocks of words. A large ring system has a family for nearly every run
// of consecutive rings: words of their own would be one allocation per
// family, and one growing array would copy itself (holding twice its size)
// as it grows.
class PrototypePool {
 public:
  PrototypePool() = default;
  explicit PrototypePool(size_t edge_count) : edge_count_(edge_count) {}

  size_t edge_count() const { return edge_count_; }
  // A prototype of no true entry holding the given runs of words (ascending
  // and apart; ignored over at most 64 edges); fill it through `held_word`
  // or `set`.
  PrototypeSlot add(std::span<const RunPlace> places) {
    if (edge_count_ <= 64) return {};
    return add_held(places);
  }
  // The same for the runs [first, first + count) and [second, second +
  // second_count).
  PrototypeSlot add(size_t first, size_t count, size_t second = 0, size_t second_count = 0) {
    const RunPlace places[] = {run_place(first, count), run_place(second, second_count)};
    return add(std::span(places, second_count == 0 ? 1 : 2));
  }
  // A prototype of the same entries as `bits`, whose size is the edge count.
  PrototypeSlot add_copy(const BitView& bits);

  BitView view(const PrototypeSlot& slot) const {
    if (edge_count_ <= 64) return {edge_count_, {&kInlineRun, edge_count_ == 0 ? 0u : 1u}, &slot.held};
    const uint64_t* at = blocks_[slot.held >> 32].data() + (slot.held & UINT32_MAX);
    return {edge_count_, {at, slot.runs}, at + slot.runs};
  }
  // Word k of the prototype, which the caller knows to be held; the words of
  // one run follow each other.
  uint64_t* held_word(PrototypeSlot& slot, size_t k) {
    if (edge_count_ <= 64) return &slot.held;
    uint64_t* const at = blocks_[slot.held >> 32].data() + (slot.held & UINT32_MAX);
    uint64_t* words = at + slot.runs;
    for (size_t i = 0;; ++i) {
      if (k - run_first(at[i]) < run_count(at[i])) return words + (k - run_first(at[i]));
      words += run_count(at[i]);
    }
  }
  // Sets entry i, whose word the caller knows to be held.
  void set(PrototypeSlot& slot, size_t i) { *held_word(slot, i / 64) |= uint64_t{1} << (i % 64); }

  // The words (run places included) and blocks taken, for the footprint
  // benchmark.
  size_t held_words() const;
  size_t block_count() const { return blocks_.size(); }

 private:
  // Words per block: large enough that a ladder of thousands of rings takes
  // a few thousand blocks, small enough that the last one wastes little.
  static constexpr size_t kBlockWords = size_t{1} << 16;

  PrototypeSlot add_held(std::span<const RunPlace> places);

  size_t edge_count_ = 0;
  std::vector<std::vector<uint64_t>> blocks_;
};

// A family of cycles of equal length: the shortest paths from `root` to `p`
// and to `q`, closed by the edge p–q (odd family) or through `x` (even family).
struct RingCycleFamily {
  size_t weight = 0;
  size_t root = 0;
  size_t p = 0;
  size_t q = 0;
  std::optional<size_t> x;
  // The edges of the family's prototype cycle, in the pool of its
  // component's prototypes.
  PrototypeSlot prototype;
  bool relevant = false;
};

// Everything computed for a cyclic biconnected component from its local
// graph alone, in local numbering. Components of the same local graph (the
// same ring system, numbered the same way) share one. The all-roots
// shortest-path tables are not kept: they follow from the graph, and the
// few readers build them (`shortest_path_tables`).
struct ComponentCore {
  RingGraph graph;
  DirectedPaths directed_paths;
  std::vector<RingCycleFamily> cycle_families;  // ascending weight
  PrototypePool prototypes;                     // of cycle_families
  std::vector<size_t> prototype_counts;         // families per weight class
  std::vector<BoolTable> relations;             // one per weight class
  std::vector<std::vector<size_t>> urfs;        // indices into cycle_families

  // One flag per local edge: the edges of a family's prototype cycle.
  BitView prototype(const RingCycleFamily& family) const { return prototypes.view(family.prototype); }

  // Equal fields, families compared by their prototypes' entries wherever
  // their words are kept.
  bool operator==(const ComponentCore& other) const;
};

// Equal families of two pools: the same fields and prototype entries.
bool same_families(std::span<const RingCycleFamily> a, const PrototypePool& a_pool,
                   std::span<const RingCycleFamily> b, const PrototypePool& b_pool);

// One cyclic biconnected component with everything computed for it: the
// shared local results and the way back to the input graph.
struct RingComponent {
  std::shared_ptr<const ComponentCore> core;
  // In the input graph's numbering, 32 bits as for the families.
  IdList original_nodes;
  IdList original_edges;  // ascending
  // Whether the original nodes ascend with the local ones, so that a ring
  // in standard form over the local nodes is in standard form over the
  // input graph's nodes too; noted where the nodes are numbered, and left
  // out of equality, which it follows from.
  bool nodes_ascend = false;

  const RingGraph& graph() const { return core->graph; }
  const DirectedPaths& directed_paths() const { return core->directed_paths; }
  const std::vector<RingCycleFamily>& cycle_families() const { return core->cycle_families; }
  BitView prototype(const RingCycleFamily& family) const { return core->prototype(family); }
  const std::vector<size_t>& prototype_counts() const { return core->prototype_counts; }
  const std::vector<BoolTable>& relations() const { return core->relations; }
  const std::vector<std::vector<size_t>>& urfs() const { return core->urfs; }

  // Components are equal by value, whether or not they share their core.
  bool operator==(const RingComponent& other) const {
    return original_nodes == other.original_nodes && original_edges == other.original_edges &&
           (core == other.core || (core && other.core && *core == *other.core));
  }
};

struct RingDecomposition {
  RingGraph graph;
  FamilyRows urfs;
  double relevant_cycle_count = 0.0;
  std::vector<RingComponent> components;
  bool operator==(const RingDecomposition&) const = default;
};

// Debug texts: every record prints its fields in declaration order; tables
// print as nested lists, the graph with its adjacency lists and its
// endpoint-to-edge map in ascending pair order.
void debug_fmt(DebugWriter& w, const BitVector& bits);
void debug_fmt(DebugWriter& w, const RingGraph& graph);
void debug_fmt(DebugWriter& w, const RingFamily& family);
void debug_fmt(DebugWriter& w, const RingFamilyView& family);
void debug_fmt(DebugWriter& w, const FamilyRows& families);
void debug_fmt(DebugWriter& w, const RingComponent& component);
void debug_fmt(DebugWriter& w, const RingDecomposition& decomposition);

}  // namespace brevantis::ringdecomposer
