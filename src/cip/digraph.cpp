/*
 * Unfolds a molecule into a tree of paths from one atom, growing a node's children only when they
 * are asked for. CipMoleculeView answers questions about hydrogens, bond orders and rings,
 * computing each table at first need, and CipDigraph::expand() turns the answers into child nodes
 * and edges. Ring closures, multiple bonds and counted hydrogens become leaves that are marked
 * expanded from the start, which keeps the tree finite. Expansion uses a visit table shared
 * through the view, so it must be all zero between expansions. change_root() later turns edges
 * around without altering the parent links that expansion follows.
 */
#include "cip/digraph.hpp"

#include <array>
#include <deque>
#include <numeric>
#include <utility>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "elements/periodic_table.hpp"
#include "kekulize/kekulize.hpp"
#include "kekulize/kekulize_errors.hpp"
#include "model/bond_order_values.hpp"
#include "rings/ring_errors.hpp"
#include "rings/rings_sssr.hpp"
#include "valence/valence.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::cip {

std::string_view as_str(Descriptor d) {
  // Indexed by the enum's value, so the order must follow the declaration: z is 8 and E is 9.
  static constexpr std::array<std::string_view, 18> kNames{
      "NONE", "UNKNOWN", "ns", "R", "S", "r", "s", "e", "z", "E", "Z", "M", "P", "m", "p", "SP_4", "TBPY_5", "OC_6"};
  return kNames[static_cast<uint8_t>(d)];
}

// Keeps pointers to the topology and the ring info, so both must outlive the view; the hydrogen
// counts are moved in and owned.
CipMoleculeView::CipMoleculeView(const model::TopologyBlock& topology,
                                 std::optional<std::vector<int32_t>> implicit_hydrogens,
                                 const rings::RingInfo* ring_info)
    : topology_(&topology), implicit_override_(std::move(implicit_hydrogens)), ring_override_(ring_info) {}

std::expected<void, CipLabelerError> CipMoleculeView::check_atom(size_t atom) const {
  if (atom < atom_count()) return {};
  return std::unexpected(CipLabelerError::AtomIndexOutOfRange{atom, atom_count()});
}

std::expected<void, CipLabelerError> CipMoleculeView::check_bond(size_t bond) const {
  if (bond < bond_count()) return {};
  return std::unexpected(CipLabelerError::BondIndexOutOfRange{bond, bond_count()});
}

// Adds the atom's explicit hydrogens to an implicit count taken from the caller's list or, without
// one, from a valence pass run once and cached. A negative implicit count adds nothing.
std::expected<int32_t, CipLabelerError> CipMoleculeView::total_hydrogen_count(size_t atom) const {
  BV_TRY(check_atom(atom));
  int32_t implicit = 0;
  if (implicit_override_) {
    // A caller's list that is too short is an error, while an atom past the end of the computed
    // table just counts 0.
    if (atom >= implicit_override_->size()) {
      return std::unexpected(CipLabelerError::AtomIndexOutOfRange{atom, implicit_override_->size()});
    }
    implicit = (*implicit_override_)[atom];
  } else {
    if (!implicit_hydrogens_) {
      auto valences = valence::update_property_cache_strict(*topology_);
      if (!valences) return std::unexpected(CipLabelerError::Valence{std::move(valences).error()});
      implicit_hydrogens_ = std::move(valences->implicit_hydrogens);
    }
    if (atom < implicit_hydrogens_->size()) implicit = (*implicit_hydrogens_)[atom];
  }
  return static_cast<int32_t>(topology_->atoms()[atom].properties.explicit_hydrogens) + std::max(0, implicit);
}

std::expected<int32_t, CipLabelerError> CipMoleculeView::bond_order(size_t bond) const {
  BV_TRY(check_bond(bond));
  // Kekulization changes aromatic bonds only, and costs more than the rest
  // of most labellings: it waits until a digraph reaches an aromatic bond.
  const model::Bond& stored = topology_->bonds()[bond];
  const bool aromatic = stored.is_aromatic || stored.order == model::BondOrder::Aromatic;
  if (!kekulized_orders_ && aromatic) {
    std::vector<model::BondOrder> orders;
    orders.reserve(bond_count());
    // Starts from the stored orders, so that a run yielding neither an error nor a new topology
    // still leaves a full table to cache.
    for (const auto& b : topology_->bonds()) orders.push_back(b.order);
    kekulize::KekulizeParams params{.max_backtracks = 100, .mark_atoms_bonds = true, .canonical = true};
    auto attempt = kekulize::kekulize_if_possible(*topology_, params, std::nullopt, nullptr);
    if (auto* error = std::get_if<kekulize::KekulizeError>(&attempt.result)) {
      return std::unexpected(CipLabelerError::Kekulize{std::move(*error)});
    }
    if (auto* done = std::get_if<kekulize::KekulizedTopology>(&attempt.result)) {
      const auto& bonds = done->topology.bonds();
      for (size_t i = 0; i < std::min(bonds.size(), orders.size()); ++i) orders[i] = bonds[i].order;
    }
    kekulized_orders_ = std::move(orders);
  }
  using model::BondOrder;
  const BondOrder order = kekulized_orders_ ? (*kekulized_orders_)[bond] : stored.order;
  // An aromatic bond kekulization left as it was counts as single.
  if (order == BondOrder::Aromatic) return 1;
  if (const std::optional<int32_t> whole = model::whole_bond_order(order)) return *whole;
  switch (order) {
    case BondOrder::Hydrogen:
    case BondOrder::Dative:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
    case BondOrder::Zero:
      // Order 0 gives expand() an `extra` of -1, which by itself adds no duplicates; the neighbour
      // still gets its node.
      return 0;
    default:
      return std::unexpected(CipLabelerError::NonIntegerBondOrder{order});
  }
}

std::expected<bool, CipLabelerError> CipMoleculeView::bond_in_ring(size_t bond) const {
  BV_TRY(check_bond(bond));
  const rings::RingInfo* info = ring_override_;
  if (info == nullptr) {
    if (!rings_) {
      auto found = rings::ring_info_with_sssr(atom_count(), topology_->bonds(), bond_count(), topology_->adjacency());
      if (!found) return std::unexpected(CipLabelerError::RingFinding{std::move(found).error()});
      rings_ = std::move(*found);
    }
    info = &*rings_;
  }
  // A bond past the end of the table counts as outside any ring.
  if (bond >= info->bond_members.size()) return false;
  return info->bond_members[bond].size() != 0;
}

std::expected<CipDigraph, CipLabelerError> CipDigraph::new_(const CipMoleculeView& view, size_t root_atom,
                                                            bool duplicate_root_bonds) {
  BV_TRY(view.check_atom(root_atom));
  CipDigraph graph(view);
  graph.duplicate_root_bonds_ = duplicate_root_bonds;
  // The root's distance is 1, not 0, because 0 in the visit table means "not on the path". It
  // lands at index 0, which expand() takes to be the root.
  Node root = BV_TRY(graph.real_node(kNoNode, root_atom, 1));
  graph.nodes_.push_back(std::move(root));
  return graph;
}

std::expected<Node, CipLabelerError> CipDigraph::real_node(uint32_t parent, size_t atom, int32_t distance) {
  BV_TRY(view_->check_atom(atom));
  const model::Atom& record = view_->topology().atoms()[atom];
  // Must come first, since `*element` below relies on a valid atomic number.
  if (record.element > 118) {
    return std::unexpected(CipLabelerError::InvalidInternalState{"atomic number exceeds periodic table"});
  }
  Node node;
  node.atom = static_cast<int32_t>(atom);
  node.parent = parent;
  node.atomic_number = {record.element, 1};
  node.distance = distance;
  const auto isotope = record.properties.rare().isotope;
  auto element = elements::Element::from_atomic_number(record.element);
  auto mass = elements::periodic_table::atom_mass(*element, isotope);
  // An isotope the element's table does not list weighs its mass number.
  node.mass = mass ? *mass : (record.element == 0 ? 0.0 : static_cast<double>(isotope.value_or(0)));
  return node;
}

// Builds a leaf that repeats an atom. Its mass stays 0, and it is marked expanded so that expand()
// never gives it children.
std::expected<Node, CipLabelerError> CipDigraph::terminal_child(uint32_t parent, size_t atom, uint8_t flags) {
  const Node& from = nodes_[parent];
  Node node;
  node.parent = parent;
  // Takes the distance of the repeated atom on the path, not the parent's plus one: a ring closure
  // to the root gets 1, and a duplicate of a neighbour off the path gets 0.
  node.distance = view_->visit_scratch()[atom];
  node.atom = static_cast<int32_t>(atom);
  uint8_t stored = flags;
  bool fractional = false;
  if (flags & node_flags::MULTIPLE_BOND_DUPLICATE) {
    if (from.atom == kNoAtom) {
      return std::unexpected(
          CipLabelerError::InvalidInternalState{"Node::newTerminalChild bond duplicate from null atom"});
    }
    // A bond duplicate takes the fraction of the parent atom, not of the atom it repeats, whenever
    // the denominator is at least 2. It is stored in lowest terms, so 20/6 becomes 10/3.
    auto fraction = BV_TRY(view_->fractional_atomic_number(static_cast<size_t>(from.atom)));
    if (fraction.denominator >= 2) {
      const int32_t divisor = std::gcd(std::abs(fraction.numerator), fraction.denominator);
      node.atomic_number = {fraction.numerator / divisor, fraction.denominator / divisor};
      stored = node_flags::MULTIPLE_BOND_DUPLICATE;
      fractional = true;
    }
  }
  if (!fractional) {
    BV_TRY(view_->check_atom(atom));
    node.atomic_number = {view_->topology().atoms()[atom].element, 1};
  }
  node.flags = static_cast<uint8_t>(stored | node_flags::EXPANDED);
  node.edges.reserve(4);
  return node;
}

std::expected<uint32_t, CipLabelerError> CipDigraph::add_node(Node node) {
  if (nodes_.size() >= kMaxDigraphNodes) return std::unexpected(CipLabelerError::TooManyNodes{kMaxDigraphNodes});
  // This can move the node storage, so expand() goes through indices and keeps no reference to a
  // node across an add.
  nodes_.push_back(std::move(node));
  return static_cast<uint32_t>(nodes_.size() - 1);
}

void CipDigraph::add_edge(uint32_t begin, int64_t bond, uint32_t end) {
  edges_.push_back(Edge{bond, begin, end, Descriptor::None});
  const auto index = static_cast<uint32_t>(edges_.size() - 1);
  // A new child's first entry is therefore the edge from its parent, which expand() reads as
  // edges[0].
  nodes_[begin].edges.push_back(index);
  nodes_[end].edges.push_back(index);
}

std::expected<void, CipLabelerError> CipDigraph::add_terminal(uint32_t parent, size_t bond, size_t atom,
                                                              uint8_t flags) {
  Node child = BV_TRY(terminal_child(parent, atom, flags));
  const uint32_t index = BV_TRY(add_node(std::move(child)));
  add_edge(parent, static_cast<int64_t>(bond), index);
  return {};
}

std::expected<void, CipLabelerError> CipDigraph::expand(uint32_t index) {
  if (nodes_[index].has(node_flags::EXPANDED)) return {};
  // Set up front, so that no second call can add the children twice.
  nodes_[index].flags |= node_flags::EXPANDED;
  if (nodes_[index].atom == kNoAtom) {
    return std::unexpected(CipLabelerError::InvalidInternalState{"Digraph::expand on null atom node"});
  }
  const auto atom = static_cast<size_t>(nodes_[index].atom);
  BV_TRY(view_->check_atom(atom));

  std::vector<int32_t>& visit = view_->visit_scratch();
  if (visit.size() != view_->atom_count()) visit.assign(view_->atom_count(), 0);
  // Follows `parent` links rather than edges, because change_root() reverses edges but leaves the
  // path a node was unfolded along as it was.
  for (uint32_t n = index; n != kNoNode; n = nodes_[n].parent) {
    visit[static_cast<size_t>(nodes_[n].atom)] = nodes_[n].distance;
  }
  // The work sits in a lambda so that an early error return still reaches the loop below that
  // clears the visit table.
  auto expanded = [&]() -> std::expected<void, CipLabelerError> {
    std::optional<int64_t> prev;
    // The root's first edge begins at itself, so it has no previous bond. change_root() reverses
    // only edges whose two nodes it has expanded, so here a child's first edge still begins at its
    // parent.
    if (!nodes_[index].edges.empty() && edges_[nodes_[index].edges[0]].begin != index) {
      prev = edges_[nodes_[index].edges[0]].bond;
    }
    const int32_t distance = nodes_[index].distance;
    const bool at_root = index == 0;
    const bool root_child = !at_root && nodes_[index].parent == 0;
    const size_t root_atom = static_cast<size_t>(nodes_[0].atom);
    const auto& topology = view_->topology();
    const int8_t charge = topology.atoms()[atom].properties.formal_charge;

    auto bond_duplicates = [&](size_t bond, size_t neighbor, int32_t extra) -> std::expected<void, CipLabelerError> {
      int32_t count = extra;
      // On a negatively charged atom with a fractional atomic number, the bond gets exactly one
      // duplicate whatever its order, even a single bond.
      if (charge < 0) {
        auto fraction = BV_TRY(view_->fractional_atomic_number(atom));
        if (fraction.denominator >= 2) count = 1;
      }
      for (int32_t k = 0; k < count; ++k) {
        BV_TRY(add_terminal(index, bond, neighbor, node_flags::MULTIPLE_BOND_DUPLICATE));
      }
      return {};
    };

    for (const auto& entry : topology.adjacency().neighbors(atom)) {
      const size_t bond = entry.bond.value;
      BV_TRY(view_->check_bond(bond));
      const auto& record = topology.bonds()[bond];
      size_t neighbor;
      if (record.begin.value == atom) {
        neighbor = record.end.value;
      } else if (record.end.value == atom) {
        neighbor = record.begin.value;
      } else {
        return std::unexpected(CipLabelerError::BondNotIncident{bond, atom});
      }
      const int32_t extra = BV_TRY(view_->bond_order(bond)) - 1;
      const bool on_path = visit[neighbor] != 0;
      // The bond back to the parent is no ring closure. It adds only the duplicates its order
      // calls for, one for a double bond and two for a triple, and none toward the root when root
      // bonds aren't duplicated.
      if (on_path && prev && *prev == static_cast<int64_t>(bond)) {
        if (root_child && root_atom == neighbor && !duplicate_root_bonds_) continue;
        for (int32_t k = 0; k < extra; ++k) {
          BV_TRY(add_terminal(index, bond, neighbor, node_flags::MULTIPLE_BOND_DUPLICATE));
        }
      } else if (on_path) {
        // The neighbour is an ancestor reached by another bond, so the branch ends in a duplicate.
        // In a three-ring rooted at atom 0, the path 0-1-2 closes with a copy of atom 0 under atom
        // 2.
        BV_TRY(add_terminal(index, bond, neighbor, node_flags::RING_CLOSURE_DUPLICATE));
        BV_TRY(bond_duplicates(bond, neighbor, extra));
      } else {
        Node child = BV_TRY(real_node(index, neighbor, distance + 1));
        const uint32_t child_index = BV_TRY(add_node(std::move(child)));
        add_edge(index, static_cast<int64_t>(bond), child_index);
        // The root's own multiple bonds get duplicates only if the graph was created with that
        // option; deeper nodes add them regardless.
        if (!(at_root && !duplicate_root_bonds_)) BV_TRY(bond_duplicates(bond, neighbor, extra));
      }
    }
    const int32_t hydrogens = BV_TRY(view_->total_hydrogen_count(atom));
    static const double kHydrogenMass = elements::periodic_table::atomic_weight(1).value_or(1.008);
    for (int32_t k = 0; k < hydrogens; ++k) {
      Node hydrogen;
      hydrogen.parent = index;
      hydrogen.atomic_number = {1, 1};
      hydrogen.mass = kHydrogenMass;
      hydrogen.distance = distance + 1;
      hydrogen.flags = node_flags::EXPANDED | node_flags::IMPLICIT_HYDROGEN;
      const uint32_t h = BV_TRY(add_node(std::move(hydrogen)));
      // Counted hydrogens have no bond record, hence -1, and their `atom` stays kNoAtom.
      add_edge(index, -1, h);
    }
    return {};
  }();
  // Only entries on the path were written, so clearing them costs the path's length, not the atom
  // count.
  for (uint32_t n = index; n != kNoNode; n = nodes_[n].parent) visit[static_cast<size_t>(nodes_[n].atom)] = 0;
  return expanded;
}

std::expected<std::vector<uint32_t>, CipLabelerError> CipDigraph::node_edges(uint32_t node) {
  BV_TRY(expand(node));
  // Callers sort and erase in the list they get; a copy keeps the node's own order, with the
  // parent edge first.
  return nodes_[node].edges;
}

// Climbs from the new root along incoming edges and reverses them, so all edges lead away from it.
// For 0→1→4 and new root 4 the result is 4→1→0; side branches already point the right way.
std::expected<void, CipLabelerError> CipDigraph::change_root(uint32_t new_root) {
  std::deque<uint32_t> queue{new_root};
  std::vector<uint32_t> reversed;
  while (!queue.empty()) {
    const uint32_t n = queue.front();
    queue.pop_front();
    BV_TRY(expand(n));
    for (uint32_t e : nodes_[n].edges) {
      if (edges_[e].end == n) {
        reversed.push_back(e);
        queue.push_back(edges_[e].begin);
      }
    }
  }
  // Reversal waits until the walk is over: an edge swapped during it would count as incoming at
  // its other end and send the walk back.
  for (uint32_t e : reversed) std::swap(edges_[e].begin, edges_[e].end);
  current_root_ = new_root;
  return {};
}

std::expected<void, CipLabelerError> CipDigraph::set_rule6_reference(std::optional<uint32_t> atom) {
  // The check comes before the assignment, so a bad index leaves the former reference in place.
  // The value is an atom index, not a node index, and nullopt clears it.
  if (atom) BV_TRY(view_->check_atom(*atom));
  rule6_reference_ = atom;
  return {};
}

}  // namespace brevantis::cip
