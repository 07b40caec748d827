#include "rings/ring_families.hpp"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/topology.hpp"
#include "ringdecomposer/compute.hpp"
#include "rings/rdl_state.hpp"
#include "rings/ring_graph_rows.hpp"
#include "rings/rings_sssr.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::rings {

namespace {

constexpr uint32_t kNoEdge = UINT32_MAX;

// The working lists of listing a component's cycles.
struct ListingScratch {
  rings::rdl_state::RelevantCycles cycles;
  IndexList atoms;
  // Two free slots (kNoEdge) per local node between cycles.
  std::vector<uint32_t> incident;
  // Each atom's local node, for the atoms of the component listed.
  std::vector<uint32_t> local_of;
  // One cycle's walk: its nodes and the edge leaving each.
  std::vector<uint32_t> ring;
  std::vector<uint32_t> steps;
};

// Appends the cycle given by its local edges as the ring of its local nodes
// in standard form (from its smallest node towards the smaller of that
// node's ring neighbours) to `nodes`, and the edge from each node to the
// next to `edges`. `s.incident` holds two free slots (kNoEdge) per local node
// and is left so. False, with nothing appended, when the edges are not one
// simple cycle.
bool append_local_ring(std::span<const ringdecomposer::RingEdge> local_edges, std::span<const size_t> cycle,
                       ListingScratch& s, std::vector<uint32_t>& nodes, std::vector<uint32_t>& edges) {
  const size_t n = cycle.size();
  uint32_t* const slots = s.incident.data();
  bool simple = n >= 3;
  for (size_t i = 0; i < n; ++i) {
    const auto e = static_cast<uint32_t>(cycle[i]);
    for (const size_t end : {local_edges[e].from, local_edges[e].to}) {
      uint32_t* const at = slots + 2 * end;
      if (at[0] == kNoEdge) {
        at[0] = e;
      } else if (at[1] == kNoEdge) {
        at[1] = e;
      } else {
        simple = false;
      }
    }
  }
  // The walk from the first edge: every node has two cycle edges, and the
  // one not arrived by leads on.
  std::vector<uint32_t>& ring = s.ring;
  std::vector<uint32_t>& steps = s.steps;
  ring.clear();
  steps.clear();
  if (simple) {
    const ringdecomposer::RingEdge& first = local_edges[cycle[0]];
    ring.push_back(static_cast<uint32_t>(first.from));
    size_t last = first.to;
    uint32_t arrived_by = static_cast<uint32_t>(cycle[0]);
    steps.push_back(arrived_by);
    while (true) {
      const uint32_t* const at = slots + 2 * last;
      if (at[1] == kNoEdge) {
        simple = false;
        break;
      }
      const uint32_t on = at[0] == arrived_by ? at[1] : at[0];
      const ringdecomposer::RingEdge& edge = local_edges[on];
      const size_t next = edge.from == last ? edge.to : edge.from;
      ring.push_back(static_cast<uint32_t>(last));
      steps.push_back(on);
      if (next == ring[0]) {
        simple = ring.size() == n;
        break;
      }
      if (ring.size() == n) {
        simple = false;
        break;
      }
      arrived_by = on;
      last = next;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const ringdecomposer::RingEdge& e = local_edges[cycle[i]];
    slots[2 * e.from] = slots[2 * e.from + 1] = kNoEdge;
    slots[2 * e.to] = slots[2 * e.to + 1] = kNoEdge;
  }
  if (!simple) return false;
  // ring[k] and ring[k + 1] are joined by steps[k]; the last step closes.
  size_t low = 0;
  for (size_t k = 1; k < n; ++k) {
    if (ring[k] < ring[low]) low = k;
  }
  const uint32_t after = ring[low + 1 == n ? 0 : low + 1];
  const uint32_t before = ring[low == 0 ? n - 1 : low - 1];
  if (before < after) {
    for (size_t k = 0; k < n; ++k) {
      const size_t at = low >= k ? low - k : low + n - k;
      nodes.push_back(ring[at]);
      edges.push_back(steps[at == 0 ? n - 1 : at - 1]);
    }
  } else {
    for (size_t k = 0; k < n; ++k) {
      const size_t at = low + k < n ? low + k : low + k - n;
      nodes.push_back(ring[at]);
      edges.push_back(steps[at]);
    }
  }
  return true;
}

// Lists the relevant cycles of a component whose results the decomposer
// remembers, as rings of local nodes, for the next molecules with the same
// ring system.
void list_remembered_cycles(const ringdecomposer::RingComponent& component,
                            ringdecomposer::ComponentMemo::Entry& remembered) {
  size_t highest = 0;
  for (size_t atom : component.original_nodes) highest = std::max(highest, atom);
  ScratchLease<ListingScratch> lease(std::max(highest + 1, 2 * component.original_nodes.size()));
  ListingScratch& s = lease.get();
  std::vector<uint32_t>& local_of = s.local_of;
  std::vector<uint32_t>& incident = s.incident;
  IndexList& atoms = s.atoms;
  if (local_of.size() <= highest) local_of.resize(highest + 1);
  for (size_t i = 0; i < component.original_nodes.size(); ++i)
    local_of[component.original_nodes[i]] = static_cast<uint32_t>(i);
  if (incident.size() < 2 * component.original_nodes.size())
    incident.resize(2 * component.original_nodes.size(), kNoEdge);
  remembered.cycle_starts.assign(1, 0);
  remembered.cycle_nodes.clear();
  remembered.cycle_edges.clear();
  // Room for every cycle at the component's full size, so that the lists
  // are allocated once; bounded, for systems with very many cycles.
  const double bounded = std::min(remembered.relevant_cycles, 256.0);
  const size_t cycle_count = bounded > 0.0 ? static_cast<size_t>(bounded) : 0;
  const size_t room = cycle_count * component.original_nodes.size();
  remembered.cycle_starts.reserve(cycle_count + 1);
  remembered.cycle_nodes.reserve(room);
  remembered.cycle_edges.reserve(room);
  const std::span<const ringdecomposer::RingEdge> local_edges = component.graph().edges();
  for (const auto& urf : component.urfs()) {
    s.cycles.restart(component, urf);
    std::span<const size_t> local_cycle;
    while (s.cycles.next_local(local_cycle)) {
      if (!append_local_ring(local_edges, local_cycle, s, remembered.cycle_nodes, remembered.cycle_edges)) {
        // Not one simple cycle (never seen): the ring as the atom walk
        // gives it.
        rings::rdl_state::component_cycle_atoms(component, local_cycle, atoms);
        // Kept in standard form over the local numbers: for a component
        // whose atoms ascend with their local numbers it is the atoms'
        // standard form.
        for (size_t& atom : atoms) atom = local_of[atom];
        rings::rdl_state::orient_ring(atoms);
        const size_t first = remembered.cycle_nodes.size();
        for (size_t node : atoms) remembered.cycle_nodes.push_back(static_cast<uint32_t>(node));
        const size_t n = atoms.size();
        for (size_t k = 0; k < n; ++k) {
          const uint32_t a = remembered.cycle_nodes[first + k];
          const uint32_t b = remembered.cycle_nodes[first + (k + 1 == n ? 0 : k + 1)];
          const std::optional<size_t> edge = component.graph().find_edge(a, b);
          // Consecutive atoms of a cycle are joined by one of its edges.
          if (!edge) fatal("ring families: cycle step is not an edge of its component");
          remembered.cycle_edges.push_back(static_cast<uint32_t>(*edge));
        }
      }
      remembered.cycle_starts.push_back(static_cast<uint32_t>(remembered.cycle_nodes.size()));
    }
  }
  remembered.cycles_listed = true;
}

// The walk state of storing the relevant cycles: one cycle's atoms.
struct WalkScratch {
  rings::rdl_state::RelevantCycles cycles;
  IndexList atoms;
};

using MemoEntry = ringdecomposer::ComponentMemo::Entry;

// Adds the remembered rings of a component whose atoms ascend with their
// local nodes: atoms and bonds are the local ones mapped, in their order.
void add_remembered_in_local_order(const ringdecomposer::RingComponent& component,
                                   const MemoEntry& remembered, RingInfo::RingBatch& batch) {
  const std::span<const uint32_t> starts = remembered.cycle_starts;
  const uint32_t* const nodes = remembered.cycle_nodes.data();
  const uint32_t* const edges = remembered.cycle_edges.data();
  const uint32_t* const original_nodes = component.original_nodes.data();
  const uint32_t* const original_edges = component.original_edges.data();
  for (size_t c = 0; c + 1 < starts.size(); ++c) {
    const size_t first = starts[c];
    const size_t n = starts[c + 1] - first;
    const RingInfo::RingBatch::RingRows ring = batch.add_for_writing(n);
    RingIndex* const ring_atoms = ring.atoms.data();
    RingIndex* const ring_bonds = ring.bonds.data();
    for (size_t i = 0; i < n; ++i) {
      ring_atoms[i] = original_nodes[nodes[first + i]];
      ring_bonds[i] = original_edges[edges[first + i]];
    }
  }
}

// Adds the remembered rings of a component with their bonds, each turned to
// its standard form over the atoms as orient_ring turns an atom list.
void add_remembered_reoriented(const ringdecomposer::RingComponent& component, const MemoEntry& remembered,
                               RingInfo::RingBatch& batch) {
  const std::span<const uint32_t> starts = remembered.cycle_starts;
  const uint32_t* const nodes = remembered.cycle_nodes.data();
  const uint32_t* const edges = remembered.cycle_edges.data();
  const uint32_t* const original_nodes = component.original_nodes.data();
  const uint32_t* const original_edges = component.original_edges.data();
  for (size_t c = 0; c + 1 < starts.size(); ++c) {
    const size_t first = starts[c];
    const size_t n = starts[c + 1] - first;
    size_t low = 0;
    for (size_t k = 1; k < n; ++k) {
      if (original_nodes[nodes[first + k]] < original_nodes[nodes[first + low]]) low = k;
    }
    const size_t after = original_nodes[nodes[first + (low + 1 == n ? 0 : low + 1)]];
    const size_t before = original_nodes[nodes[first + (low == 0 ? n - 1 : low - 1)]];
    const RingInfo::RingBatch::RingRows ring = batch.add_for_writing(n);
    RingIndex* const ring_atoms = ring.atoms.data();
    RingIndex* const ring_bonds = ring.bonds.data();
    if (n > 2 && before < after) {
      // Backwards from the smallest atom: atom k is k steps behind it, and
      // the bond from atom k to atom k + 1 is the one ending k steps behind
      // it.
      for (size_t k = 0; k < n; ++k) {
        const size_t at = low >= k ? low - k : low + n - k;
        ring_atoms[k] = original_nodes[nodes[first + at]];
        ring_bonds[k] = original_edges[edges[first + (at == 0 ? n - 1 : at - 1)]];
      }
    } else {
      for (size_t k = 0; k < n; ++k) {
        const size_t at = low + k < n ? low + k : low + k - n;
        ring_atoms[k] = original_nodes[nodes[first + at]];
        ring_bonds[k] = original_edges[edges[first + at]];
      }
    }
  }
}

// Stores atom rings with the bonds joining their consecutive atoms, found
// in the view's rows.
template <class Rows>
struct AtomRingStore {
  const Rows& rows;
  RingInfo::RingBatch& batch;

  // Writes the ring in `atoms` straight into the ring lists; a missing bond
  // takes the ring back, leaving the lists as they were.
  std::expected<void, RingFindingError> store(std::span<const size_t> atoms) const {
    const size_t n = atoms.size();
    const RingInfo::RingBatch::RingRows ring = batch.add_for_writing(n);
    for (size_t k = 0; k < n; ++k) {
      const size_t a = atoms[k];
      const size_t b = atoms[k + 1 == n ? 0 : k + 1];
      const std::optional<size_t> bond = rings::detail::find_bond(rows, a, b);
      if (!bond) {
        batch.withdraw_last();
        return std::unexpected(RingFindingError::ExpectedBondNotFound{AtomId(a), AtomId(b)});
      }
      ring.atoms[k] = a;
      ring.bonds[k] = *bond;
    }
    return {};
  }
};

// Adds the remembered rings of a component by their atoms, each oriented and
// its bonds looked up.
template <class Rows>
std::expected<void, RingFindingError> add_remembered_by_atoms(const ringdecomposer::RingComponent& component,
                                                              const MemoEntry& remembered,
                                                              const AtomRingStore<Rows>& out,
                                                              IndexList& atoms) {
  const std::span<const uint32_t> starts = remembered.cycle_starts;
  const uint32_t* const nodes = remembered.cycle_nodes.data();
  for (size_t c = 0; c + 1 < starts.size(); ++c) {
    atoms.clear();
    for (size_t k = starts[c]; k < starts[c + 1]; ++k) atoms.push_back(component.original_nodes[nodes[k]]);
    rings::rdl_state::orient_ring(atoms);
    BV_TRY(out.store(atoms));
  }
  return {};
}

// Adds every relevant cycle of a component as the walk of its families
// gives it.
template <class Rows>
std::expected<void, RingFindingError> add_walked_cycles(const ringdecomposer::RingComponent& component,
                                                        const AtomRingStore<Rows>& out, WalkScratch& s) {
  for (const auto& urf : component.urfs()) {
    s.cycles.restart(component, urf);
    std::span<const size_t> local_cycle;
    while (s.cycles.next_local(local_cycle)) {
      rings::rdl_state::component_cycle_atoms(component, local_cycle, s.atoms);
      BV_TRY(out.store(s.atoms));
    }
  }
  return {};
}

// Adds the relevant cycles of one component: from the lists the decomposer
// remembers for its ring system when they match its core, else walked.
template <class Rows>
std::expected<void, RingFindingError> add_component_rings(const ringdecomposer::RingComponent& component,
                                                          MemoEntry* remembered, bool edges_are_bonds,
                                                          const AtomRingStore<Rows>& out, WalkScratch& s) {
  if (!remembered || remembered->core != component.core) return add_walked_cycles(component, out, s);
  if (!remembered->cycles_listed) list_remembered_cycles(component, *remembered);
  if (!edges_are_bonds) return add_remembered_by_atoms(component, *remembered, out, s.atoms);
  if (component.nodes_ascend) {
    add_remembered_in_local_order(component, *remembered, out.batch);
  } else {
    add_remembered_reoriented(component, *remembered, out.batch);
  }
  return {};
}

// Room in the ring lists for the rings about to be added, so that each is
// allocated once. Where every family is one ring (the count equals the
// families), the rings are the families' own atoms, and the room is exact
// however many there are: lists doubling as they grow would hold up to
// twice a large ring-rich molecule's rings, and copy them again when the
// record is trimmed. Otherwise the count is only a hint, so bounded, and
// the entries are those of the families.
void reserve_ring_lists(RingInfo& info) {
  if (!info.relevant_cycle_count || *info.relevant_cycle_count == 0) return;
  const size_t families = info.atom_ring_families.size();
  const size_t family_entries = info.atom_ring_families.values_from(0).size();
  const bool one_ring_each = *info.relevant_cycle_count == families;
  const size_t expected = one_ring_each ? families : std::min<size_t>(*info.relevant_cycle_count, 4096);
  const size_t entries = one_ring_each ? family_entries : std::min<size_t>(family_entries, 4096 * 16);
  info.atom_rings.reserve(info.atom_rings.size() + expected, info.atom_rings.values_from(0).size() + entries);
  info.bond_rings.reserve(info.bond_rings.size() + expected, info.bond_rings.values_from(0).size() + entries);
}

}  // namespace

std::expected<void, RingFindingError> find_ring_families(const RingGraphView& view, RingInfo& info,
                                                         bool reset_families, bool include_dative) {
  if (info.initialized) info.reset(reset_families);
  info.initialized = true;
  info.find_type = RingFindType::SymmetrizedSssr;
  // A decomposition computed here may reuse the cycle lists the decomposer
  // remembers for its components; one restored from elsewhere is walked.
  const bool computed_here = !info.decomposition;
  bool edges_are_bonds = false;
  // One membership row per atom and bond of the graph, also where a kept
  // decomposition is walked again: rows grown ring by ring would end at the
  // last atom that lies in a ring.
  info.resize_members(view.atom_count, view.bond_count());
  if (computed_here) BV_TRY(ensure_ring_decomposition(view, info, include_dative, false, edges_are_bonds));
  // Keep the decomposition alive while its cycles are stored.
  const std::shared_ptr<const ringdecomposer::KeptDecomposition> decomposition = info.decomposition;
  return detail::with_rows(view, [&](const auto& rows) -> std::expected<void, RingFindingError> {
    ScratchLease<WalkScratch> lease(view.atom_count);
    reserve_ring_lists(info);
    // The rings enter the membership rows together when this ends.
    RingInfo::RingBatch batch(info);
    const AtomRingStore<std::decay_t<decltype(rows)>> out{rows, batch};
    const std::span<MemoEntry* const> memo =
        computed_here ? ringdecomposer::remembered_components() : std::span<MemoEntry* const>();
    for (size_t k = 0; k < decomposition->components.size(); ++k) {
      BV_TRY(add_component_rings(decomposition->components[k], k < memo.size() ? memo[k] : nullptr,
                                 edges_are_bonds, out, lease.get()));
    }
    return {};
  });
}

std::expected<RingInfo, RingFindingError> ring_info_with_families(const model::TopologyBlock& topology,
                                                                  bool include_dative) {
  // A blank record: perception sizes and fills it from scratch.
  RingInfo info;
  BV_TRY(find_ring_families(RingGraphView::of_topology(topology), info, true, include_dative));
  return info;
}

std::expected<RingInfo, RingFindingError> ring_info_with_families_raw(size_t atom_count,
                                                                      std::span<const model::Bond> bonds,
                                                                      size_t bond_count,
                                                                      const model::Adjacency& adjacency) {
  (void)bond_count;  // the view counts the bonds itself
  RingInfo info;
  BV_TRY(find_ring_families(RingGraphView::of_molecule(atom_count, bonds, adjacency), info, true, false));
  return info;
}

namespace {

// The working lists of the bridgehead test, kept per thread: the atom's ring
// bonds, a mark per bond of the record (left clear), the rings through the
// atom's ring bonds and which of those share two bonds with another.
struct BridgeheadScratch {
  std::vector<size_t> marked;
  std::vector<uint8_t> is_marked;
  std::vector<size_t> candidates;
  std::vector<uint8_t> flagged;
};

}  // namespace

bool is_bridgehead_atom(const model::TopologyBlock& topology, size_t atom, const RingInfo& info) {
  if (!info.initialized || atom >= topology.atoms().size()) return false;
  const auto row = topology.adjacency().neighbors(atom);
  if (row.size() <= 2) return false;
  ScratchLease<BridgeheadScratch> lease(info.bond_members.size());
  BridgeheadScratch& s = lease.get();
  s.marked.clear();
  for (const auto& entry : row) {
    const size_t bond = rings::detail::entry_bond(entry);
    if (bond < info.bond_members.size() && !info.bond_members[bond].empty()) s.marked.push_back(bond);
  }
  if (s.marked.size() < 3) return false;
  // A ring is a candidate when it holds one of the marked bonds: the rows
  // of those bonds in the membership table, merged into ring order, rather
  // than every ring of the molecule read against them.
  s.candidates.clear();
  for (size_t bond : s.marked) {
    const auto rings_of_bond = info.bond_members[bond];
    s.candidates.insert(s.candidates.end(), rings_of_bond.begin(), rings_of_bond.end());
  }
  std::ranges::sort(s.candidates);
  s.candidates.erase(std::ranges::unique(s.candidates).begin(), s.candidates.end());
  const size_t marks = info.bond_members.size();
  if (s.is_marked.size() < marks) s.is_marked.resize(marks, 0);
  // The entries of ring a whose bond ring b holds, read against b's bonds
  // marked (and cleared again) rather than searched for one by one.
  const auto shared_bonds = [&](size_t a, size_t b) {
    for (size_t bond : info.bond_rings[b]) {
      if (bond < marks) s.is_marked[bond] = 1;
    }
    size_t shared = 0;
    for (size_t bond : info.bond_rings[a]) {
      // A bond past the rows (a record made by hand) has no mark.
      shared += bond < marks ? s.is_marked[bond] != 0
                             : std::ranges::find(info.bond_rings[b], bond) != info.bond_rings[b].end();
    }
    for (size_t bond : info.bond_rings[b]) {
      if (bond < marks) s.is_marked[bond] = 0;
    }
    return shared;
  };
  // Every candidate must share at least two bonds with another one; the
  // candidates are settled in ring order, each once the later ones are
  // compared with it.
  const size_t n = s.candidates.size();
  s.flagged.assign(n, 0);
  for (size_t j = 0; j < n; ++j) {
    for (size_t l = j + 1; l < n; ++l) {
      if (shared_bonds(s.candidates[j], s.candidates[l]) >= 2) {
        s.flagged[j] = 1;
        s.flagged[l] = 1;
      }
    }
    if (s.flagged[j] == 0) return false;
  }
  return true;
}

}  // namespace brevantis::rings

namespace brevantis::rings {

namespace {

bool same_memberships(const IndexTable& persisted, const MemberRows& rows) {
  if (persisted.size() != rows.size()) return false;
  IndexList a;
  IndexList b;
  for (size_t i = 0; i < rows.size(); ++i) {
    a = persisted[i];
    b.assign(rows[i].begin(), rows[i].end());
    std::ranges::sort(a);
    std::ranges::sort(b);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

bool RingInfo::describes_families(const ringdecomposer::RingDecomposition& state) const {
  if (!initialized) return false;
  const size_t nodes = state.graph.node_count();
  if (nodes < atom_members.size() || nodes < 1) return false;
  if (rings::rdl_state::relevant_cycle_count_u32(state.relevant_cycle_count) != relevant_cycle_count) {
    return false;
  }
  if (state.urfs.size() != atom_ring_families.size()) return false;
  for (size_t f = 0; f < state.urfs.size(); ++f) {
    if (!std::ranges::equal(state.urfs[f].nodes, atom_ring_families[f])) return false;
  }
  return true;
}

bool RingInfo::describes_families(const ringdecomposer::KeptDecomposition& kept) const {
  // A kept decomposition's families were installed from it, or checked
  // against it, by the record that took it; other records share it
  // without them (a smallest-ring record keeps no count), and the counts
  // tell those apart.
  if (!initialized) return false;
  if (kept.node_count < atom_members.size() || kept.node_count < 1) return false;
  if (rings::rdl_state::relevant_cycle_count_u32(kept.relevant_cycle_count) != relevant_cycle_count) {
    return false;
  }
  return kept.family_count == atom_ring_families.size();
}

std::expected<void, std::string_view> RingInfo::apply_persisted_state(
    std::optional<IndexTable> atom_memberships, std::optional<IndexTable> bond_memberships,
    std::optional<ringdecomposer::RingDecomposition> state, uint32_t left_out_orders) {
  constexpr std::string_view kMemberships = "persisted ring memberships do not match ring rows";
  constexpr std::string_view kState = "persisted RDL state does not match ring-family results";
  if (atom_memberships && !same_memberships(*atom_memberships, atom_members))
    return std::unexpected(kMemberships);
  if (bond_memberships && !same_memberships(*bond_memberships, bond_members))
    return std::unexpected(kMemberships);
  std::shared_ptr<const ringdecomposer::KeptDecomposition> kept;
  if (state) {
    if (!describes_families(*state)) return std::unexpected(kState);
    auto converted = rings::rdl_state::to_ring_decomposition(std::move(*state), left_out_orders);
    if (!converted) return std::unexpected(kState);
    kept = std::move(*converted);
  }
  if (atom_memberships) atom_members = std::move(*atom_memberships);
  if (bond_memberships) bond_members = std::move(*bond_memberships);
  if (kept) decomposition = std::move(kept);
  return {};
}

}  // namespace brevantis::rings
