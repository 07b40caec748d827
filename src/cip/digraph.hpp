#pragma once

// The hierarchical digraph the labeller ranks ligands on: a tree unfolded
// from one stereo focus atom, one node per path from the root, closed by
// duplicate nodes at ring closures and multiple bonds and by nodes for
// hydrogens that are only counted on their atom. Nodes are created lazily,
// only as far as the rules ask.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "cip/cip_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::cip {

// The one-byte descriptor code; `aux` of nodes and edges holds one.
enum class Descriptor : uint8_t {
  None = 0,
  Unknown,
  ns,
  R,
  S,
  r,
  s,
  e,
  z,
  E,
  Z,
  M,
  P,
  m,
  p,
  SP_4,
  TBPY_5,
  OC_6,
};
std::string_view as_str(Descriptor d);

struct AtomicNumberFraction {
  int32_t numerator = 0;
  int32_t denominator = 1;
};

namespace node_flags {
inline constexpr uint8_t EXPANDED = 1;
inline constexpr uint8_t RING_CLOSURE_DUPLICATE = 2;
inline constexpr uint8_t MULTIPLE_BOND_DUPLICATE = 4;
inline constexpr uint8_t IMPLICIT_HYDROGEN = 8;
inline constexpr uint8_t DUPLICATE_MASK = 6;
inline constexpr uint8_t NON_ATOM_MASK = 14;
}  // namespace node_flags

inline constexpr uint32_t kNoNode = UINT32_MAX;
inline constexpr int32_t kNoAtom = -1;
inline constexpr size_t kMaxDigraphNodes = 100000;

// What every digraph of one labelling run reads. The molecule-wide tables
// (kekulized bond orders, implicit hydrogens, rings, fractional atomic
// numbers) are computed on first use and kept for the run.
class CipMoleculeView {
 public:
  CipMoleculeView(const model::TopologyBlock& topology, std::optional<std::vector<int32_t>> implicit_hydrogens,
                  const rings::RingInfo* ring_info);

  const model::TopologyBlock& topology() const { return *topology_; }
  size_t atom_count() const { return topology_->atom_count(); }
  size_t bond_count() const { return topology_->bond_count(); }

  std::expected<void, CipLabelerError> check_atom(size_t atom) const;
  std::expected<void, CipLabelerError> check_bond(size_t bond) const;

  std::expected<int32_t, CipLabelerError> total_hydrogen_count(size_t atom) const;
  std::expected<int32_t, CipLabelerError> bond_order(size_t bond) const;
  std::expected<bool, CipLabelerError> bond_in_ring(size_t bond) const;
  std::expected<AtomicNumberFraction, CipLabelerError> fractional_atomic_number(size_t atom) const;

  // The visit table of the node being expanded: per atom its distance on
  // the node's path, 0 off it. One table serves every digraph of the run:
  // it is filled from the node's parent chain and cleared after each
  // expansion.
  std::vector<int32_t>& visit_scratch() const { return visit_; }

 private:
  std::expected<void, CipLabelerError> fill_fractions() const;

  const model::TopologyBlock* topology_;
  std::optional<std::vector<int32_t>> implicit_override_;
  const rings::RingInfo* ring_override_;
  mutable std::optional<std::vector<model::BondOrder>> kekulized_orders_;
  mutable std::optional<std::vector<int32_t>> implicit_hydrogens_;
  mutable std::optional<rings::RingInfo> rings_;
  mutable std::optional<std::vector<AtomicNumberFraction>> fractions_;
  mutable std::vector<int32_t> visit_;
};

struct Node {
  int32_t atom = kNoAtom;  // kNoAtom only for implicit hydrogens
  // Edges at either end, in creation order; the edge from the parent first.
  std::vector<uint32_t> edges;
  // The node this one was unfolded from. Its chain to the root is the path
  // whose atoms a per-node visit table would list; walking it instead of
  // copying a table per node keeps memory linear in the node count.
  uint32_t parent = kNoNode;
  AtomicNumberFraction atomic_number;
  double mass = 0.0;
  int32_t distance = 0;
  Descriptor aux = Descriptor::None;
  uint8_t flags = 0;

  bool has(uint8_t mask) const { return (flags & mask) != 0; }
  // Duplicates and hydrogen nodes carry no path of their own.
  bool has_visit_table() const { return !has(node_flags::NON_ATOM_MASK); }
  std::optional<uint32_t> atom_index() const {
    return atom == kNoAtom ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(atom));
  }
};

struct Edge {
  int64_t bond = -1;  // -1 for implicit-hydrogen edges
  uint32_t begin = 0;
  uint32_t end = 0;
  Descriptor aux = Descriptor::None;
};

class CipDigraph {
 public:
  static std::expected<CipDigraph, CipLabelerError> new_(const CipMoleculeView& view, size_t root_atom,
                                                         bool duplicate_root_bonds);

  std::expected<void, CipLabelerError> expand(uint32_t node);
  // A copy of the node's edge list, after expanding the node.
  std::expected<std::vector<uint32_t>, CipLabelerError> node_edges(uint32_t node);
  std::expected<void, CipLabelerError> change_root(uint32_t node);
  std::expected<void, CipLabelerError> set_rule6_reference(std::optional<uint32_t> atom);

  const CipMoleculeView& view() const { return *view_; }
  const Node& node(uint32_t i) const { return nodes_[i]; }
  Node& node_mut(uint32_t i) { return nodes_[i]; }
  const Edge& edge(uint32_t i) const { return edges_[i]; }
  size_t node_count() const { return nodes_.size(); }
  size_t edge_count() const { return edges_.size(); }
  uint32_t root() const { return 0; }
  uint32_t current_root() const { return current_root_; }
  std::optional<uint32_t> rule6_reference() const { return rule6_reference_; }

 private:
  explicit CipDigraph(const CipMoleculeView& view) : view_(&view) {}
  std::expected<uint32_t, CipLabelerError> add_node(Node node);
  void add_edge(uint32_t begin, int64_t bond, uint32_t end);
  std::expected<Node, CipLabelerError> real_node(uint32_t parent, size_t atom, int32_t distance);
  std::expected<Node, CipLabelerError> terminal_child(uint32_t parent, size_t atom, uint8_t flags);
  std::expected<void, CipLabelerError> add_terminal(uint32_t parent, size_t bond, size_t atom, uint8_t flags);

  const CipMoleculeView* view_;
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
  uint32_t current_root_ = 0;
  std::optional<uint32_t> rule6_reference_;
  bool duplicate_root_bonds_ = false;
};

}  // namespace brevantis::cip
